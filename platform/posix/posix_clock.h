// The real clock: the monotonic system clock in milliseconds.
#pragma once

#include "platform/clock.h"

namespace kov::platform {

class SystemClock final : public Clock {
public:
    // CLOCK_MONOTONIC in milliseconds, cut to 32 bits so it wraps like the system tick count.
    uint32_t Milliseconds() override;
    void Sleep(uint32_t milliseconds) override;
};

}  // namespace kov::platform
