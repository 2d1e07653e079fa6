// What the damage dispatch calls of the level objects: their damage hooks and the sections blown off a
// model. Least forms until those objects exist: each writes its name to the service call log, and the
// blown-off sections are counted for tests.
#pragma once

#include <cstdint>

#include "player/damage_hook.h"
#include "shell/core/maths.h"

namespace kov::objects {

KOV_DAMAGE_HOOK(TrackObjectIsDamaged);
KOV_DAMAGE_HOOK(CorpseIsDamaged);
KOV_DAMAGE_HOOK(PlacedLightIsDamaged);
KOV_DAMAGE_HOOK(BreakableObjectIsDamaged);

// What a corpse (kind 57), model debris (23) or spear (32) remembers of the body it came from: its
// former kind (-1 unknown), its synthetic mark, and (corpses) the hit-location row it names or null.
int32_t CorpseFormerKind(const world::StrategyBlock* block);
bool CarriesSyntheticMark(const world::StrategyBlock* block);
const char* CorpseHitLocationName(const world::StrategyBlock* block);
// Until the corpses and debris keep them, tests set what a block remembers; Reset forgets them all.
void SetRememberedBodyForTesting(const world::StrategyBlock* block, int32_t formerKind, bool synthetic,
                                 const char* hitLocationName);

// A section whose health ran out under a profile that blows its children off: they fly from the point.
void BlowOffSectionChildren(world::StrategyBlock* block, world::HModelSection* section,
                            const shell::Vector3& point, int32_t* woundFlags);

// Effects asked for since the last reset, for tests.
struct DamageEffectCounts {
    int32_t blownOff = 0;
};
const DamageEffectCounts& DamageEffects();
void ResetDamageEffects();

}  // namespace kov::objects
