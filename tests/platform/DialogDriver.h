#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QLineEdit;
class QPushButton;

// What a user does in Qt's own file dialog, done through its real widgets.
namespace dialogdriver {

QLineEdit* NameEdit(QFileDialog& dialog);
void TypeName(QFileDialog& dialog, const QString& name);
// The Open or Save button.
QPushButton* ConfirmButton(QFileDialog& dialog);
// Clicks the Open or Save button.
void Confirm(QFileDialog& dialog);
// The names the file list shows once the dialog's folder has been read.
QStringList ListedNames(QFileDialog& dialog);
// Clicks the file's row in the list; false when it is not listed.
bool ClickFile(QFileDialog& dialog, const QString& name);
// Double-clicks the file's row in the list; false when it is not listed.
bool DoubleClickFile(QFileDialog& dialog, const QString& name);

} // namespace dialogdriver
