#include "objects/objects_services.h"

#include "objects/lifts.h"
#include "render/decals.h"
#include "shell/core/call_log.h"

namespace kov::objects {

void InitialiseParticleSystem() {
    shell::LogServiceCall("InitialiseParticleSystem");
    render::InitialiseDecalSystem();
}
void InitialiseSfxBlocks() {
    shell::LogServiceCall("InitialiseSfxBlocks");
}
void CreateLevelFloatingObjects() {
    shell::LogServiceCall("CreateLevelFloatingObjects");
}

void UpdateTimeScaleFromAction() {
    shell::LogServiceCall("UpdateTimeScaleFromAction");
}

void ResetObjectsServices() {
    ResetLifts();
}

}  // namespace kov::objects
