// What the damage dispatch calls of the level objects and effects: the objects' damage hooks, the
// blood sprays, explosions and ricochet sparks. Least forms until those objects exist: each writes its
// name to the service call log, and the effects are counted for tests.
#pragma once

#include <cstdint>

#include "player/damage_hook.h"
#include "shell/core/maths.h"

namespace kov::objects {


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
