// What the damage dispatch calls of the level objects and effects: the objects' damage hooks, the
// blood sprays, explosions and ricochet sparks. Least forms until those objects exist: each writes its
// name to the service call log, and the effects are counted for tests.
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

namespace kov::objects {

// The objects' damage hooks: the struck block, the profile, the 16.16 multiplier, the wound flags, the
// section (or null), the direction in the block's frame (or null) and the debris made (or null).
#define KOV_OBJECT_DAMAGE_HOOK(name)                                                                         \
    void name(world::StrategyBlock* block, const player::DamageProfile* profile, int32_t multiplier,         \
              int32_t woundFlags, world::HModelSection* section, const shell::Vector3* direction,              \
              world::DisplayBlock* debris)
KOV_OBJECT_DAMAGE_HOOK(InanimateObjectIsDamaged);
KOV_OBJECT_DAMAGE_HOOK(TrackObjectIsDamaged);
KOV_OBJECT_DAMAGE_HOOK(CorpseIsDamaged);
KOV_OBJECT_DAMAGE_HOOK(PlacedLightIsDamaged);
KOV_OBJECT_DAMAGE_HOOK(BreakableObjectIsDamaged);

// Whether an inanimate object's level data keeps NPCs from breaking it.
bool IsInanimateObjectUnbreakableByNPCs(const world::StrategyBlock* block);

// count particles of the blood kind thrown from a sphere of the radius about the point, away from the
// source.
void SprayParticlesFromPoint(const shell::Vector3& point, int32_t radius, const shell::Vector3& source,
                             int32_t count, int32_t bloodType);
void MakeExplosion(const shell::Vector3& position, int32_t type);
void MakeBlastFlash(const shell::Vector3& position);
void MakeRicochetSparks(const shell::Vector3& position);

// Effects asked for since the last reset, for tests.
struct DamageEffectCounts {
    int32_t sprays = 0;
    int32_t sprayedParticles = 0;
    int32_t explosions = 0;
    int32_t lastExplosionType = -1;
    int32_t blastFlashes = 0;
    int32_t ricochets = 0;
};
const DamageEffectCounts& DamageEffects();
void ResetDamageEffects();

}  // namespace kov::objects
