// What the effects ask of subsystems not built yet: whether a corpse's death was electrical. It stands
// until its owner exists.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::objects {

// Stands until the corpses are built: no corpse's death row is electrical.
bool CorpseIsElectrical(const world::StrategyBlock* corpse);

void ResetEffectsServices();

}  // namespace kov::objects

