#include "platform/LongWork.h"

#include "platform/TProgressDialog.h"
#include "platform/TRichEdit.h"

#include "base/LargePages.h"
#include "base/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A slice of work here, between two looks at the window's events.
constexpr std::chrono::milliseconds kSlice(30);

// Keeps the window from closing and from taking drops while a command works
// on: neither is input that waits, and either would start another command or
// end the program under the running one.
class InterruptionGuard : public QObject {
  public:
    explicit InterruptionGuard(QWidget* window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            if (watched == window_) {
                event->ignore();
                return true;
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget != nullptr && widget->window() == window_) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

  private:
    QWidget* window_;
};

} // namespace

LongWork::LongWork(QWidget* owner)
    : owner_(owner),
      guard_(std::make_unique<InterruptionGuard>(owner != nullptr ? owner->window() : nullptr)) {
    clock_.start();
}

LongWork::~LongWork() = default;

void LongWork::OnWorker(const std::function<void()>& work, const std::function<bool()>& meanwhile) {
    progress_.CheckCancelled();
    std::atomic<bool> done = false;
    std::exception_ptr error;
    // The progress window is brought up to date on these ticks.
    QTimer tick;
    tick.start(50);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        Wake();
    });
    // Events first, so that a Cancel pressed at once comes before anything
    // is handed to the worker.
    for (bool more = false; !done;) {
        LetEventsThrough(!more);
        more = meanwhile && meanwhile();
    }
    worker.join();
    QCoreApplication::removePostedEvents(&wake_);
    if (error)
        std::rethrow_exception(error);
    progress_.CheckCancelled();
}

void LongWork::Wake() {
    QMetaObject::invokeMethod(
        &wake_, [] {}, Qt::QueuedConnection);
}

void LongWork::InSlices(const std::function<bool()>& step) {
    for (;;) {
        LetEventsThrough(false);
        progress_.CheckCancelled();
        if (step())
            return;
    }
}

void LongWork::HideProgress() {
    dialog_.reset();
    clock_.start();
}

void LongWork::LetEventsThrough(bool wait) {
    if (!dialog_ && clock_.elapsed() >= TProgressDialog::Delay().count()) {
        dialog_ = std::make_unique<TProgressDialog>(owner_, progress_);
        dialog_->Open();
    }
    if (dialog_)
        dialog_->ShowProgress();
    QEventLoop::ProcessEventsFlags flags =
        dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    if (wait)
        flags |= QEventLoop::WaitForMoreEvents;
    QCoreApplication::processEvents(flags);
}

std::string ReadPaneText(LongWork& work, const TRichEdit& pane, double from, double to) {
    WorkProgress& progress = work.Progress();
    progress.BeginStage(messages::kStageTakingSource, from, to);
    std::string bytes;
    ReserveWithLargePages(bytes, (pane.Encoding() == TextEncoding::Utf8 ? 3 : 2) *
                                     static_cast<std::size_t>(pane.document()->characterCount()));
    PaneTextReader reader(pane);
    std::string piece;
    work.InSlices([&] {
        const auto until = std::chrono::steady_clock::now() + kSlice;
        while (reader.Next(piece)) {
            bytes += piece;
            if (std::chrono::steady_clock::now() >= until) {
                progress.SetStageDone(reader.Done());
                return false;
            }
        }
        return true;
    });
    return bytes;
}

void SetPaneText(LongWork& work, TRichEdit& pane, std::string_view bytes, TextEncoding encoding,
                 double from, double to) {
    WorkProgress& progress = work.Progress();
    progress.BeginStage(messages::kStageShowing, from, to);
    std::optional<TRichEdit::TextPlan> plan;
    work.OnWorker([&] { plan = pane.PlanText(bytes, encoding); });
    std::unique_ptr<PaneText> text = pane.StartText(*plan);
    work.InSlices([&] {
        const bool done = text->Continue(kSlice);
        progress.SetStageDone(text->Done());
        return done;
    });
    pane.TakeText(std::move(text));
}

void OnWorkerWithPaneText(LongWork& work, const TRichEdit& pane, double from, double to,
                          const std::function<void(const PaneBytes& text)>& consume) {
    // Pieces go from here to the worker through a short queue, so that only
    // a few of them are held at a time.
    constexpr std::size_t kQueued = 32;
    struct Channel {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> pieces;
        bool wanted = false; // the worker asked for the text from its start
        bool ended = false;  // every piece of this pass is queued
        bool closed = false; // the worker wants no more pieces
    } channel;
    WorkProgress& progress = work.Progress();
    progress.BeginStage(messages::kStageSaving, from, to);
    std::optional<PaneTextReader> reader;

    const auto produce = [&] {
        std::unique_lock lock(channel.mutex);
        if (channel.closed)
            return false;
        if (channel.wanted) {
            channel.wanted = false;
            reader.emplace(pane);
        }
        if (!reader || channel.ended)
            return false;
        const auto until = std::chrono::steady_clock::now() + kSlice;
        std::string piece;
        while (channel.pieces.size() < kQueued && std::chrono::steady_clock::now() < until) {
            lock.unlock();
            const bool more = reader->Next(piece);
            lock.lock();
            if (!more) {
                channel.ended = true;
                break;
            }
            channel.pieces.push_back(std::move(piece));
        }
        progress.SetStageDone(reader->Done());
        channel.changed.notify_all();
        return !channel.ended && channel.pieces.size() < kQueued;
    };

    const PaneBytes text = [&](const std::function<bool(std::string_view piece)>& write) {
        {
            const std::lock_guard lock(channel.mutex);
            channel.pieces.clear();
            channel.ended = false;
            channel.wanted = true;
        }
        work.Wake();
        for (;;) {
            std::unique_lock lock(channel.mutex);
            channel.changed.wait(lock, [&] {
                return !channel.pieces.empty() || channel.ended || progress.Cancelled();
            });
            progress.CheckCancelled();
            if (channel.pieces.empty())
                return;
            std::string piece = std::move(channel.pieces.front());
            channel.pieces.pop_front();
            const bool low = channel.pieces.size() == kQueued / 2;
            lock.unlock();
            if (low)
                work.Wake();
            if (!write(piece))
                return;
        }
    };

    const auto closeChannel = [&] {
        const std::lock_guard lock(channel.mutex);
        channel.closed = true;
    };
    work.OnWorker(
        [&] {
            try {
                consume(text);
            } catch (...) {
                closeChannel();
                throw;
            }
            closeChannel();
        },
        [&] {
            // Cancel must reach a worker that waits for a piece.
            if (progress.Cancelled())
                channel.changed.notify_all();
            return produce();
        });
}
