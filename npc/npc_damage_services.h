// What the damage dispatch calls of the NPC kinds: each kind's damage hook and whether a target is
// dead. Least forms until the NPC kinds exist: the hooks write their names to the service call log, and
// a target is dead when it has no health left.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {
struct DamageProfile;
}

namespace kov::npc {

// Every NPC damage hook takes the struck block, the profile, the 16.16 multiplier, the wound flags of a
// section hit, the section (or null), the hit's direction in the block's frame (or null) and the debris
// a severed section became (or null).
#define KOV_NPC_DAMAGE_HOOK(name)                                                                            \
    void name(world::StrategyBlock* block, const player::DamageProfile* profile, int32_t multiplier,         \
              int32_t woundFlags, world::HModelSection* section, const shell::Vector3* direction,              \
              world::DisplayBlock* debris)
KOV_NPC_DAMAGE_HOOK(VraskIsDamaged);
KOV_NPC_DAMAGE_HOOK(QueenIsDamaged);
KOV_NPC_DAMAGE_HOOK(FaceklemthIsDamaged);
KOV_NPC_DAMAGE_HOOK(ZharkrinIsDamaged);
KOV_NPC_DAMAGE_HOOK(KurvanthIsDamaged);
KOV_NPC_DAMAGE_HOOK(MarineIsDamaged);
KOV_NPC_DAMAGE_HOOK(AutoGunIsDamaged);
KOV_NPC_DAMAGE_HOOK(SentinelIsDamaged);

// Whether the block is no longer a target: null, or no health left.
bool IsTargetDead(const world::StrategyBlock* block);

}  // namespace kov::npc
