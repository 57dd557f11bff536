#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The one place where wendrix-strip starts threads: jobs numbered in the
// order they are added run on a few threads, and the caller takes their
// results in that order, whatever order they finish in. It serves the inputs
// of a run and the pieces of one large text alike. With no threads a job runs
// on the caller's thread as it is added.
class OrderedWorkers {
  public:
    explicit OrderedWorkers(unsigned threads);
    // Waits for the jobs added, then ends the threads.
    ~OrderedWorkers();
    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

    // Adds a job and returns its number (0, 1, ... in the order of adding).
    // A job returns whether the caller must be woken for it at once when it
    // waits patiently (WaitPatiently): a job with something to say.
    std::size_t Add(std::function<bool()> job);

    // Whether job `number` is done, without waiting.
    bool IsDone(std::size_t number);
    // Waits until job `number` is done, running on the caller's thread those
    // up to it that no thread has taken yet. What a job threw is thrown here,
    // on the caller's thread.
    void Wait(std::size_t number);
    // Waits until job `number` is done and either it asked to wake the caller
    // or every job added is done, or until `patience` has passed; whether the
    // job is done (and what it threw is thrown). Waking for each small job would cost a switch
    // between cores a job, more than the job itself.
    bool WaitPatiently(std::size_t number, std::chrono::milliseconds patience);

  private:
    void Work();
    // Takes the next job and runs it, with the lock let go meanwhile.
    void RunNext(std::unique_lock<std::mutex>& lock);
    void ThrowFailure(std::size_t number);

    std::mutex mutex_;
    std::condition_variable jobAdded_;
    std::condition_variable jobDone_;
    std::vector<std::function<bool()>> jobs_;
    std::vector<char> done_;
    std::vector<std::exception_ptr> failures_;
    std::size_t nextToRun_ = 0;
    std::size_t doneCount_ = 0;
    bool wakeRequested_ = false;
    // The job the caller waits for without patience, if any.
    std::size_t awaited_ = static_cast<std::size_t>(-1);
    bool quit_ = false;
    std::vector<std::thread> threads_;
};
