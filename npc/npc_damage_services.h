// What the damage dispatch calls of the NPC kinds: each kind's damage hook and whether a target is
// dead. Least forms until the NPC kinds exist: the hooks write their names to the service call log, and
// a target is dead when it has no health left.
#pragma once

#include <cstdint>

#include "player/damage_hook.h"
#include "shell/core/maths.h"

namespace kov::npc {

KOV_DAMAGE_HOOK(VraskIsDamaged);
KOV_DAMAGE_HOOK(QueenIsDamaged);
KOV_DAMAGE_HOOK(FaceklemthIsDamaged);
KOV_DAMAGE_HOOK(ZharkrinIsDamaged);
KOV_DAMAGE_HOOK(KurvanthIsDamaged);
KOV_DAMAGE_HOOK(MarineIsDamaged);
KOV_DAMAGE_HOOK(AutoGunIsDamaged);
KOV_DAMAGE_HOOK(SentinelIsDamaged);

// Whether the block is no longer a target: null, or no health left.
bool IsTargetDead(const world::StrategyBlock* block);

}  // namespace kov::npc
