#pragma once

#include "base/TextEncoding.h"
#include "base/WorkProgress.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QWidget;
class TProgressDialog;
class TRichEdit;

// A command's work on a large text, done so that the window goes on
// answering: it repaints and serves the clipboard throughout. Byte work runs
// on a worker thread while this thread handles the window's events; work on
// widgets runs here in slices with the events handled between them. Once the
// work has run for TProgressDialog::Delay(), the progress window opens with
// its stage and percentage. Until then input to the window waits, and the
// window is not closed nor dropped on, so the command still runs alone.
//
// Cancel makes the next check of the progress (WorkProgress::CheckCancelled,
// and the one between any two steps here) throw WorkCancelled, which the
// command lets through to the application object: the command ends there,
// and it has changed nothing if it changes its panes only at the end.
class LongWork {
  public:
    explicit LongWork(QWidget* owner);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    WorkProgress& Progress() { return progress_; }

    // Runs `work` on a worker thread, which may use only what is safe off the
    // window's thread (the standard library parts of the program), and waits
    // for it here; rethrows what it threw. `meanwhile`, when given, is
    // called here between events; it returns whether it has more to do at
    // once, rather than when an event comes (see Wake).
    void OnWorker(const std::function<void()>& work,
                  const std::function<bool()>& meanwhile = nullptr);
    // Called on any thread: lets the waiting OnWorker go round once more.
    void Wake();
    // Calls `step` here until it returns true; each call should take some
    // tens of milliseconds.
    void InSlices(const std::function<bool()>& step);
    // Closes the progress window, before a message box, say; it opens again
    // once the work goes on.
    void HideProgress();

  private:
    // Handles the events that have come, or with `wait`, waits for one.
    void LetEventsThrough(bool wait);

    QWidget* owner_;
    QObject wake_;
    WorkProgress progress_;
    QElapsedTimer clock_;
    std::unique_ptr<TProgressDialog> dialog_;
    std::unique_ptr<QObject> guard_;
};

// The pane's text as bytes, read here a slice at a time.
std::string ReadPaneText(LongWork& work, const TRichEdit& pane, double from, double to);
// Puts `bytes` into the pane in place of its text, laid in a slice at a time;
// the pane changes only at the end. Throws as TRichEdit::SetText does.
void SetPaneText(LongWork& work, TRichEdit& pane, std::string_view bytes, TextEncoding encoding,
                 double from, double to);
// Bytes handed over a piece at a time, as documents/SaveFile.h takes them.
using PaneBytes = std::function<void(const std::function<bool(std::string_view piece)>& write)>;
// Runs `work` on the worker thread with the pane's text as bytes it may ask
// for, more than once; they are read here, a slice at a time, as it takes them.
// Asking after Cancel throws WorkCancelled.
void OnWorkerWithPaneText(LongWork& work, const TRichEdit& pane, double from, double to,
                          const std::function<void(const PaneBytes& text)>& consume);
