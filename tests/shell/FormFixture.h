#pragma once

#include "shell/Unit1.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Typing.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A box that the window showed, as the user would have seen it.
struct ShownBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    std::string resultPaneWhileShown;
};

// A real main window, shown and active on the offscreen platform, with every
// message box recorded instead of waiting for a click; a box that asks is
// recorded among `questions` and answered with `answer`.
class FormTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString TempPath(const QString& name) const;

    // Types into the file dialog's name field and confirms, for the next
    // Open or Save command.
    void AnswerNextDialogWith(const QString& typedName, const QString& filterToSelect = {});
    void CancelNextDialog();

    // Runs a command as a button or menu item would, so that what it raises
    // reaches the error box.
    void Run(void (TForm1::*command)());
    void Run(const std::function<void()>& handler);

    std::unique_ptr<TForm1> form;
    std::vector<ShownBox> boxes;
    // The boxes that asked (Yes or No, such as the question before a save
    // replaces a file), apart from the others, and the button pressed in them.
    std::vector<ShownBox> questions;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QTemporaryDir temp;
};

// Files by the paths the window works with.
std::string ReadFile(const QString& path);
void WriteFile(const QString& path, std::string_view bytes);

std::string Utf8ToCp932(const char* utf8);

// A path as the window takes it: the bytes of the file name.
std::string PathBytes(const QString& path);
