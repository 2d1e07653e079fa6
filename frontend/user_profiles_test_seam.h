// Test-only: the clock that stamps fresh profiles.
#pragma once

#include <cstdint>
#include <functional>

#include "frontend/user_profiles.h"

namespace kov::frontend {

using ProfileClock = std::function<ProfileTimeStamp()>;

// Null goes back to the system clock.
void SetProfileClockForTesting(ProfileClock clock);

}  // namespace kov::frontend
