#pragma once

#include "shell/Unit1.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A box that the window showed, as the user would have seen it.
struct ShownBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    std::string resultPaneWhileShown;
};

// A real main window, shown and active on the offscreen platform, with every
// message box recorded instead of waiting for a click.
class FormTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string Fixture(const char* name) const;
    std::string TestData(const char* name) const;
    QString TempPath(const QString& name) const;
    void WriteFile(const QString& path, const std::string& bytes) const;
    // For a file name that is not UTF-8, which a QString cannot carry.
    void WriteFile(const std::string& path, const std::string& bytes) const;
    std::string ReadFile(const QString& path) const;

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
    QTemporaryDir temp;
};

std::string Utf8ToCp932(const char* utf8);

// A path as the window takes it: the bytes of the file name.
std::string PathBytes(const QString& path);

// Japanese is typed through an input method, which hands the widget whole
// committed strings.
void TypeThroughInputMethod(QWidget* widget, const QString& text);
