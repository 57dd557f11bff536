#include "FormFixture.h"

#include "base/Cp932Codec.h"
#include "platform/MessageBoxes.h"
#include "platform/TApplication.h"
#include "platform/TRichEdit.h"
#include "platform/TextDialogs.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

void FormTest::SetUp() {
    ASSERT_TRUE(temp.isValid());
    form = std::make_unique<TForm1>();
    form->ShowAtStart();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    SetMessageBoxHook([this](QMessageBox& box) {
        const ShownBox shown{box.icon(), box.windowTitle(), box.text(), form->RichEdit2->Text()};
        if (box.buttons().size() < 2) {
            boxes.push_back(shown);
            return;
        }
        questions.push_back(shown);
        if (QAbstractButton* button = box.button(answer))
            button->click();
    });
}

void FormTest::TearDown() {
    SetMessageBoxHook(nullptr);
    TTextDialog::SetNextAnswer(nullptr);
    form.reset();
}

QString FormTest::TempPath(const QString& name) const {
    return temp.filePath(name);
}

void FormTest::AnswerNextDialogWith(const QString& typedName, const QString& filterToSelect) {
    TTextDialog::SetNextAnswer([typedName, filterToSelect](QFileDialog& dialog) {
        if (!filterToSelect.isEmpty())
            dialog.selectNameFilter(filterToSelect);
        auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        nameField->setText(typedName);
        static_cast<QDialog&>(dialog).accept();
    });
}

void FormTest::CancelNextDialog() {
    TTextDialog::SetNextAnswer([](QFileDialog& dialog) { dialog.reject(); });
}

void FormTest::Run(void (TForm1::*command)()) {
    TApplication::Instance()->RunHandler([&] { (form.get()->*command)(); });
}

void FormTest::Run(const std::function<void()>& handler) {
    TApplication::Instance()->RunHandler(handler);
}

std::string Utf8ToCp932(const char* utf8) {
    const QString text = QString::fromUtf8(utf8);
    return cp932::Encode(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<size_t>(text.size())));
}

std::string ReadFile(const QString& path) {
    return ReadFile(PathBytes(path));
}

void WriteFile(const QString& path, std::string_view bytes) {
    WriteFile(PathBytes(path), bytes);
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
