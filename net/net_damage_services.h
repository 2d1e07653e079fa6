// What the damage dispatch calls of the network game: a ghost's damage goes to its owner, and blasts
// are told to the peers. Least forms until the ghosts and the message writers exist: they write their
// names to the service call log.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {
struct DamageProfile;
}

namespace kov::net {

// Whether the game's setting that turns friendly fire off is on.
bool IsFriendlyFireOff();
void SetFriendlyFireOff(bool off);

}  // namespace kov::net
