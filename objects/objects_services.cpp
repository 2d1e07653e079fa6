#include "objects/objects_services.h"

#include "objects/projectiles.h"
#include "render/decals.h"
#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

struct ObjectsState {
    int32_t liftLevelChangeRequested = 0;
};

ObjectsState& State() {
    static ObjectsState state;
    return state;
}

}  // namespace

void InitialiseParticleSystem() {
    shell::LogServiceCall("InitialiseParticleSystem");
    render::InitialiseDecalSystem();
    ResetFlareCount();
}
void InitialiseSfxBlocks() {
    shell::LogServiceCall("InitialiseSfxBlocks");
}

int32_t LiftLevelChangeRequested() {
    return State().liftLevelChangeRequested;
}
void SetLiftLevelChangeRequested(int32_t requested) {
    State().liftLevelChangeRequested = requested;
}

void ChangeEnvironmentByLift() {
    shell::LogServiceCall("ChangeEnvironmentByLift");
}

void UpdateTimeScaleFromAction() {
    shell::LogServiceCall("UpdateTimeScaleFromAction");
}

void ResetObjectsServices() {
    State() = ObjectsState{};
}

}  // namespace kov::objects
