/*
 * Keeps a millisecond count that moves only through Sleep, Advance and Set, with one mutex over
 * the count and the sleep record so that threads can share the clock.
 */
#include "platform/headless/manual_clock.h"

#include <thread>

namespace kov::platform {

uint32_t ManualClock::Milliseconds() {
    std::lock_guard lock(mutex_);
    return now_;
}

// The lock ends before the yield, so a thread that runs next can use the clock at once.
void ManualClock::Sleep(uint32_t milliseconds) {
    {
        std::lock_guard lock(mutex_);
        now_ += milliseconds;
        ++sleepCount_;
        // Past the cap SleepCount keeps rising while Sleeps stays at 4096 entries.
        if (sleeps_.size() < kMaxRecordedSleeps) sleeps_.push_back(milliseconds);
    }
    // A thread that polls this clock still lets the others run.
    std::this_thread::yield();
}

void ManualClock::Set(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    now_ = milliseconds;
}

void ManualClock::Advance(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    now_ += milliseconds;
}

std::vector<uint32_t> ManualClock::Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

size_t ManualClock::SleepCount() const {
    std::lock_guard lock(mutex_);
    return sleepCount_;
}

void ManualClock::ClearSleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
    sleepCount_ = 0;
}

}  // namespace kov::platform
