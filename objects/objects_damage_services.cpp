#include "objects/objects_damage_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

DamageEffectCounts& Counts() {
    static DamageEffectCounts counts;
    return counts;
}

}  // namespace


void SprayParticlesFromPoint(const shell::Vector3&, int32_t, const shell::Vector3&, int32_t count, int32_t) {
    shell::LogServiceCall("SprayParticlesFromPoint");
    ++Counts().sprays;
    Counts().sprayedParticles += count;
}

void MakeExplosion(const shell::Vector3&, int32_t type) {
    shell::LogServiceCall("MakeExplosion");
    ++Counts().explosions;
    Counts().lastExplosionType = type;
}

void MakeBlastFlash(const shell::Vector3&) {
    shell::LogServiceCall("MakeBlastFlash");
    ++Counts().blastFlashes;
}

void MakeRicochetSparks(const shell::Vector3&) {
    shell::LogServiceCall("MakeRicochetSparks");
    ++Counts().ricochets;
}

const DamageEffectCounts& DamageEffects() {
    return Counts();
}

void ResetDamageEffects() {
    Counts() = DamageEffectCounts{};
}

}  // namespace kov::objects
