// A clock that moves only when told: frame timing and timeouts become exact in tests.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace kov::platform {

class ManualClock final : public Clock {
public:
    // Sleeps remembered one by one; later ones are only counted, so a polling thread cannot fill memory.
    static constexpr size_t kMaxRecordedSleeps = 4096;

    explicit ManualClock(uint32_t start = 0) : now_(start) {}

    uint32_t Milliseconds() override;
    // Moves time on by milliseconds at once and records the call; never really waits.
    void Sleep(uint32_t milliseconds) override;

    void Set(uint32_t milliseconds);
    // Wraps at 2^32 like the system tick count.
    void Advance(uint32_t milliseconds);

    std::vector<uint32_t> Sleeps() const;
    size_t SleepCount() const;
    void ClearSleeps();

private:
    mutable std::mutex mutex_;
    uint32_t now_;
    std::vector<uint32_t> sleeps_;
    size_t sleepCount_ = 0;
};

}  // namespace kov::platform
