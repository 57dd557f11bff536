#pragma once

#include <QProgressDialog>

#include <chrono>
#include <functional>

class WorkProgress;

// The progress window of long work: the stage, the share done as a
// percentage, and Cancel, which asks the work to stop and leaves the window
// open, saying so, until it has. Escape and the close box are Cancel too.
// Modal to the whole program, so that no other command starts meanwhile.
class TProgressDialog : public QProgressDialog {
    Q_OBJECT
  public:
    TProgressDialog(QWidget* owner, WorkProgress& progress);

    // Shows where the work has got to.
    void ShowProgress();
    // Opens the window. While a hook is set, the hook is handed the window
    // right after, so that a test can read it and press its buttons.
    void Open();

    static void SetHook(std::function<void(TProgressDialog&)> hook);
    // How long work runs before the window opens: a second unless changed.
    static std::chrono::milliseconds Delay();
    static void SetDelay(std::chrono::milliseconds delay);

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void AskToStop();

    WorkProgress& progress_;
};
