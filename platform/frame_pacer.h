// Holds a loop to one pass per frame period when nothing else does (a display that does not wait for
// its refresh), so that a frame loop with little to do gives the processor away instead of spinning.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kov::platform {

class FramePacer {
public:
    // Without a refresh rate to follow, frames are paced to this many a second.
    static constexpr int kDefaultFramesPerSecond = 60;

    // A period of 0 never waits.
    FramePacer(Clock& clock, uint32_t periodMilliseconds) : clock_(clock), period_(periodMilliseconds) {}

    // The period of a refresh rate in frames a second, rounded to the nearest millisecond; a rate of 0
    // or less (unknown) gives the default's.
    static uint32_t PeriodOfRate(int framesPerSecond);

    // Waits until one period has passed since the last pass was due. A pass that is already late waits
    // not at all and starts the count again from now, so a long frame is not followed by a burst of
    // short ones. The first pass never waits.
    void Wait();

    void SetPeriod(uint32_t periodMilliseconds) { period_ = periodMilliseconds; }
    uint32_t Period() const { return period_; }

private:
    Clock& clock_;
    uint32_t period_;
    bool started_ = false;
    uint32_t due_ = 0;  // clock reading the next pass is due at
};

}  // namespace kov::platform
