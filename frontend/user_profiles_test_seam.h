// Test-only: the clock that stamps fresh profiles.
#pragma once

#include <cstdint>
#include <functional>

#include "frontend/user_profiles.h"

namespace kov::frontend {

struct ProfileTimeStamp {
    SystemTime Time;
    uint64_t FileTime = 0;
};
using ProfileClock = std::function<ProfileTimeStamp()>;

// The stamp of a moment given in milliseconds since 1970 (taken as local time).
ProfileTimeStamp MakeProfileTimeStamp(int64_t unixMilliseconds);
// Null goes back to the system clock.
void SetProfileClockForTesting(ProfileClock clock);

}  // namespace kov::frontend
