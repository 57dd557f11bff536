#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

// The user gave up a long piece of work before it changed anything.
class WorkCancelled : public std::exception {
  public:
    const char* what() const noexcept override;
};

// Where a long piece of work has got to, shared between the thread that does
// it and the one that shows it: the stage it is in, how much of the whole is
// done, and whether the user asked it to stop.
class WorkProgress {
  public:
    // A stage, named for the user (UTF-8), that takes the work from the share
    // `from` of the whole to the share `to` (0 to 1).
    void BeginStage(std::string_view name, double from, double to);
    // How much of the current stage is done, 0 to 1.
    void SetStageDone(double done);
    std::string Stage() const;
    // How much of the whole is done, 0 to 1.
    double Done() const;

    void Cancel();
    bool Cancelled() const;
    // Throws WorkCancelled once Cancel has been called: work calls it where it
    // can stop with nothing changed.
    void CheckCancelled() const;

  private:
    mutable std::mutex mutex_;
    std::string stage_;
    double from_ = 0;
    double to_ = 0;
    std::atomic<double> done_{0};
    std::atomic<bool> cancelled_{false};
};
