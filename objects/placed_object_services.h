// What the placed lights, sounds, particle generators, hooks, damage volumes and recharge points call
// of subsystems not built yet. Each least form stands until its subsystem is built, and keeps only the
// state its callers read.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {

// ---- The network game (until the game types are built) ----

// Who the next damage is charged to: 0 no player.
void SetLastAttackerId(int32_t id);
int32_t LastAttackerId();
int32_t LocalPlayerNetworkId();
// The network game's option that lets lights be shot out.
int32_t BreakableLightsOption();

// Forgets the state above, for tests.
void ResetPlacedObjectServices();

}  // namespace kov::objects
