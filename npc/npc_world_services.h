// The NPC code's services the world core calls: a Zharkrin NPC's laser sight.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

#include "player/player_sight_services.h"

namespace kov::world {
struct Module;
struct StrategyBlock;
}

namespace kov::npc {

// A Zharkrin NPC's laser sight as its behaviour leaves it each frame: on or off, the point it aims at
// when it has one, else where its three dots fall.
struct ZharkrinNpcSight {
    bool On = false;
    bool HasTarget = false;
    shell::Vector3 Target;
    player::ZharkrinSightRecord Dots;
};
// The sight of a Zharkrin NPC's block; null for any other block. Least form until the NPC behaviours
// exist: no NPC has one unless a test gives it.
const ZharkrinNpcSight* ZharkrinNpcSightOf(const world::StrategyBlock* block);

}  // namespace kov::npc
