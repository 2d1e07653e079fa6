// The player's own reaction to damage: the hook the damage dispatch calls for the player kinds. Least
// form until the player's status code exists: it writes its name to the service call log.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

struct DamageProfile;

void PlayerIsDamaged(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                     const shell::Vector3* direction);

}  // namespace kov::player
