/*
 * Builds each message box on the stack, sets its modality and passes it through one runner, which
 * either blocks in a nested event loop or calls the installed hook. The box is then destroyed on
 * return, so a hook must not keep the reference. The hook is shared by the whole program.
 */
#include "platform/MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace {

std::function<void(QMessageBox&)>& Hook() {
    static std::function<void(QMessageBox&)> hook;
    return hook;
}

void CentreOnScreen(QWidget& box) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A 400 by 200 box on a free area of 1920 by 1040 at the origin has centre (959, 519) and goes
    // to (759, 419).
    box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
}

// A message box stands in the middle of the screen, not over its owner, so it
// is found in the same place whichever window raised it.
// QMessageBox settles its final size only as it is shown, so it is centred
// again then.
class CentredMessageBox : public QMessageBox {
  public:
    CentredMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* parent,
                      StandardButtons buttons = Ok, StandardButton safeButton = Ok)
        : QMessageBox(icon, caption, text, buttons, parent) {
        // Without this Qt guesses the format, and text that looks like markup would be rendered as
        // such.
        setTextFormat(Qt::PlainText);
        setDefaultButton(safeButton);
        setEscapeButton(safeButton);
        ensurePolished();
        // Gives the box a size from its contents first, since centring reads its width and height.
        adjustSize();
        CentreOnScreen(*this);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CentreOnScreen(*this);
    }
};

void Run(QMessageBox& box) {
    if (Hook())
        Hook()(box);
    else
        box.exec();
}

} // namespace

void ShowInformationBox(QWidget* parent, const QString& caption, const QString& text) {
    CentredMessageBox box(QMessageBox::Information, caption, text, parent);
    // Window modality blocks only the parent's windows, so without a parent the whole application
    // is blocked instead.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    Run(box);
}

void ShowErrorBox(const QString& caption, const QString& text) {
    CentredMessageBox box(QMessageBox::Critical, caption, text, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    Run(box);
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
    CentredMessageBox box(QMessageBox::Question, caption, text, parent,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    Run(box);
    // If nothing was clicked, clickedButton() is null and differs from the Yes button, so the
    // answer is false.
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void SetMessageBoxHook(std::function<void(QMessageBox&)> hook) {
    Hook() = std::move(hook);
}
