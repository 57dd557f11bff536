#include "base/WorkProgress.h"

#include <algorithm>

const char* WorkCancelled::what() const noexcept {
    return "cancelled";
}

void WorkProgress::BeginStage(std::string_view name, double from, double to) {
    const std::lock_guard lock(mutex_);
    stage_ = name;
    from_ = from;
    to_ = to;
    done_ = from;
}

void WorkProgress::SetStageDone(double done) {
    const std::lock_guard lock(mutex_);
    done_ = from_ + (to_ - from_) * std::clamp(done, 0.0, 1.0);
}

std::string WorkProgress::Stage() const {
    const std::lock_guard lock(mutex_);
    return stage_;
}

double WorkProgress::Done() const {
    return done_;
}

void WorkProgress::Cancel() {
    cancelled_ = true;
}

bool WorkProgress::Cancelled() const {
    return cancelled_;
}

void WorkProgress::CheckCancelled() const {
    if (cancelled_)
        throw WorkCancelled();
}
