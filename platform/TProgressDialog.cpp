/*
 * Shows a WorkProgress that the caller owns and that must outlive the window. The window reads
 * stage and share from it each time ShowProgress is called, and writes back only a cancel request.
 * The Cancel button, reject and closing all lead to AskToStop, and none of them hides the window;
 * that is left to its owner.
 */
#include "platform/TProgressDialog.h"

#include "base/Messages.h"
#include "base/WorkProgress.h"

#include "platform/TApplication.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {

std::function<void(TProgressDialog&)>& Hook() {
    static std::function<void(TProgressDialog&)> hook;
    return hook;
}

std::chrono::milliseconds& DelayBeforeOpening() {
    static std::chrono::milliseconds delay(1000);
    return delay;
}

constexpr int kSteps = 1000;

} // namespace

TProgressDialog::TProgressDialog(QWidget* owner, WorkProgress& progress)
    : QProgressDialog(owner), progress_(progress) {
    setObjectName(QStringLiteral("ProgressDialog"));
    if (const TApplication* application = TApplication::Instance())
        setWindowTitle(application->Title());
    setWindowModality(Qt::ApplicationModal);
    // Reaching the maximum would otherwise reset and hide the window while its owner still uses
    // it.
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setRange(0, kSteps);
    setCancelButtonText(QStringLiteral("Cancel"));
    // QProgressDialog hides itself on Cancel; this one stays until the work
    // has stopped, so that nothing else can start while it winds down.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    connect(this, &QProgressDialog::canceled, this, &TProgressDialog::AskToStop);
    ShowProgress();
}

void TProgressDialog::ShowProgress() {
    const QString stage = QString::fromStdString(
        progress_.Cancelled() ? std::string(messages::kStageCancelling) : progress_.Stage());
    if (labelText() != stage)
        setLabelText(stage);
    // A share of 0.5 gives 500, and 0.9996 is cut to 999, so the bar is full only at 1. On a modal
    // dialog setValue may handle pending events, so a Cancel click can run AskToStop from within
    // this call.
    setValue(static_cast<int>(progress_.Done() * kSteps));
}

void TProgressDialog::Open() {
    show();
    if (Hook())
        Hook()(*this);
}

void TProgressDialog::SetHook(std::function<void(TProgressDialog&)> hook) {
    Hook() = std::move(hook);
}

std::chrono::milliseconds TProgressDialog::Delay() {
    return DelayBeforeOpening();
}

void TProgressDialog::SetDelay(std::chrono::milliseconds delay) {
    DelayBeforeOpening() = delay;
}

// The base method is not called, as it would hide the window.
void TProgressDialog::reject() {
    AskToStop();
}

void TProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    AskToStop();
}

// Cancels before refreshing, so that ShowProgress already finds Cancelled() true and shows the
// cancelling text. It can run again after the button is disabled, through Escape or the close box.
void TProgressDialog::AskToStop() {
    progress_.Cancel();
    if (QPushButton* button = findChild<QPushButton*>())
        button->setEnabled(false);
    ShowProgress();
}
