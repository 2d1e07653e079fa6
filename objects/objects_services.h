// The level objects' services that the game flow calls.
#pragma once

#include <cstdint>

namespace kov::objects {

// Forgets the objects' level-wide state (the lifts' control records), for tests.
void ResetObjectsServices();

}  // namespace kov::objects
