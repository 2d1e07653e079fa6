// What the damage dispatch calls of the NPC kinds: the Zharkrin's and the marine's damage hooks (the
// other kinds declare theirs in their own headers), and what the NPC records tell it.
#pragma once

#include <cstdint>

#include "player/damage_hook.h"
#include "shell/core/maths.h"

#include "npc/vrask_npc.h"

namespace kov::npc {

KOV_DAMAGE_HOOK(ZharkrinIsDamaged);
KOV_DAMAGE_HOOK(MarineIsDamaged);

// What the NPC records tell the damage and targeting code: whether a marine (kinds 9, 10) is an android
// (its weapon row's flag bit 4), a Vrask's body kind (0 vrask, 1 zharvrask, 2 sothrel), and the
// hit-location row a Zharkrin's or marine's weapon row names (null when it names none).
bool IsMarineAndroid(const world::StrategyBlock* block);
int32_t VraskBodyKind(const world::StrategyBlock* block);
const char* NpcHitLocationName(const world::StrategyBlock* block);

}  // namespace kov::npc
