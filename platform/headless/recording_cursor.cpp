/*
 * Records cursor moves and Ctrl queries under one mutex and wakes waiting threads after each. The
 * two wait methods sleep on a shared condition variable and test their own counter, so a wake-up
 * for the other kind of call just sends them back to sleep.
 */
#include "platform/headless/recording_cursor.h"

namespace kov::platform {

void RecordingCursor::SetCursorPosition(int x, int y) {
    {
        std::lock_guard lock(mutex_);
        last_ = {x, y};
        if (positions_.size() < kKeptPositions) positions_.push_back(last_);
        ++positionCount_;
    }
    // Notified after the lock is released, so a woken thread need not block on the mutex straight
    // away.
    changed_.notify_all();
}

bool RecordingCursor::IsControlHeld() {
    bool held;
    {
        std::lock_guard lock(mutex_);
        ++controlQueries_;
        held = controlHeld_;
    }
    changed_.notify_all();
    return held;
}

void RecordingCursor::SetControlHeld(bool held) {
    std::lock_guard lock(mutex_);
    controlHeld_ = held;
}

size_t RecordingCursor::PositionCount() const {
    std::lock_guard lock(mutex_);
    return positionCount_;
}

size_t RecordingCursor::ControlQueries() const {
    std::lock_guard lock(mutex_);
    return controlQueries_;
}

std::vector<CursorPosition> RecordingCursor::Positions() const {
    std::lock_guard lock(mutex_);
    return positions_;
}

CursorPosition RecordingCursor::LastPosition() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void RecordingCursor::Clear() {
    std::lock_guard lock(mutex_);
    positions_.clear();
    // The set Ctrl state survives a Clear; the counters restart, so later waits count from here.
    last_ = {};
    positionCount_ = 0;
    controlQueries_ = 0;
}

bool RecordingCursor::WaitForPositions(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Tests the full count, not the kept list, so waiting for 300 positions can succeed.
    return changed_.wait_for(lock, timeout, [&] { return positionCount_ >= count; });
}

bool RecordingCursor::WaitForControlQueries(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return controlQueries_ >= count; });
}

}  // namespace kov::platform
