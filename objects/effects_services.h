// What the effects ask of subsystems not built yet: whether a corpse's death was electrical and the
// network message of a flechette burst. Each stands until its owner exists.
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

namespace kov::net {

// Stands until the network messages are built: tells the peers of a flechette burst and its seed.
void AddNetMsg_MakeFlechetteExplosion(const shell::Vector3& position, int32_t seed);
int32_t CountFlechetteMessages();

}  // namespace kov::net
