#include "objects/objects_world_services.h"

#include "objects/debris.h"
#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

// Every particle counts as alive until the reset: the least form has no particle movement.
struct EffectState {
    int32_t particles = 0;
    int32_t bloodParticles = 0;
    int32_t sparkShowers = 0;
};

EffectState& State() {
    static EffectState state;
    return state;
}

}  // namespace

void DeallocateSfxBlock(void*) {
    shell::LogServiceCall("DeallocateSfxBlock");
}

void MakeParticle(const shell::Vector3& /*position*/, const shell::Vector3& /*velocity*/, int32_t kind) {
    shell::LogServiceCall("MakeParticle");
    EffectState& s = State();
    const bool blood = kind >= 0 && kind <= 3;
    if (s.particles >= kMaxParticles || (blood && s.bloodParticles >= kMaxBloodParticles)) return;
    ++s.particles;
    if (blood) ++s.bloodParticles;
}

int32_t NumBloodParticles() {
    return State().bloodParticles;
}

int32_t CountParticlesMade() {
    return State().particles;
}

void MakeSparkShower(const shell::Matrix3& /*orientation*/, const shell::Vector3& /*position*/) {
    shell::LogServiceCall("MakeSparkShower");
    ++State().sparkShowers;
}

int32_t CountSparkShowers() {
    return State().sparkShowers;
}

void ResetObjectsWorldServices() {
    DestroyAllDebris();
    State() = EffectState{};
}

}  // namespace kov::objects
