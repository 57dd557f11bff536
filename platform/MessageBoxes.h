#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// Information box: information icon, the given caption, one OK button that
// Enter and Esc also press, centred on the screen, modal to its parent.
void ShowInformationBox(QWidget* parent, const QString& caption, const QString& text);

// Error box: error icon, caption, one OK; while it is up all the program's
// windows are disabled.
void ShowErrorBox(const QString& caption, const QString& text);

// Question box: question icon, the given caption, Yes and No. No is the
// default button and Esc presses it, so that only a deliberate Yes goes on.
// True when Yes was pressed.
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text);

// While a hook is set, every box is built as above and handed to the hook
// instead of being run, so a test can read and answer it (a box the hook
// leaves unanswered counts as its default button). nullptr clears it.
void SetMessageBoxHook(std::function<void(QMessageBox&)> hook);
