#include "strip/OrderedWorkers.h"

OrderedWorkers::OrderedWorkers(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

OrderedWorkers::~OrderedWorkers() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    jobAdded_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::size_t OrderedWorkers::Add(std::function<bool()> job) {
    std::unique_lock lock(mutex_);
    const std::size_t number = jobs_.size();
    jobs_.push_back(std::move(job));
    done_.push_back(0);
    failures_.emplace_back();
    if (threads_.empty()) {
        lock.unlock();
        std::function<bool()> run = std::move(jobs_[number]);
        try {
            run();
        } catch (...) {
            failures_[number] = std::current_exception();
        }
        lock.lock();
        done_[number] = 1;
        ++doneCount_;
        ++nextToRun_;
        return number;
    }
    lock.unlock();
    jobAdded_.notify_one();
    return number;
}

bool OrderedWorkers::IsDone(std::size_t number) {
    const std::lock_guard lock(mutex_);
    return done_[number] != 0;
}

void OrderedWorkers::Wait(std::size_t number) {
    std::unique_lock lock(mutex_);
    // The caller would only wait: a job no thread has taken yet, up to the
    // one it waits for, is run here instead.
    while (done_[number] == 0 && nextToRun_ <= number && nextToRun_ < jobs_.size())
        RunNext(lock);
    awaited_ = number;
    jobDone_.wait(lock, [&] { return done_[number] != 0; });
    awaited_ = static_cast<std::size_t>(-1);
    ThrowFailure(number);
}

void OrderedWorkers::ThrowFailure(std::size_t number) {
    if (failures_[number]) {
        std::exception_ptr failure = std::move(failures_[number]);
        failures_[number] = nullptr;
        std::rethrow_exception(failure);
    }
}

bool OrderedWorkers::WaitPatiently(std::size_t number, std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    jobDone_.wait_for(lock, patience, [&] {
        return done_[number] != 0 && (wakeRequested_ || doneCount_ == jobs_.size());
    });
    wakeRequested_ = false;
    if (done_[number] == 0)
        return false;
    ThrowFailure(number);
    return true;
}

void OrderedWorkers::RunNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t number = nextToRun_++;
    std::function<bool()> job = std::move(jobs_[number]);
    lock.unlock();
    // An exception must not leave the thread, which would end the program;
    // running out of memory fails the one job.
    bool wake = true;
    std::exception_ptr failure;
    try {
        wake = job();
    } catch (...) {
        failure = std::current_exception();
    }
    job = nullptr;
    lock.lock();
    failures_[number] = std::move(failure);
    done_[number] = 1;
    ++doneCount_;
    wakeRequested_ = wakeRequested_ || wake;
    if (wake || number == awaited_ || doneCount_ == jobs_.size())
        jobDone_.notify_all();
}

void OrderedWorkers::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        jobAdded_.wait(lock, [&] { return quit_ || nextToRun_ < jobs_.size(); });
        if (nextToRun_ == jobs_.size())
            return;
        RunNext(lock);
    }
}
