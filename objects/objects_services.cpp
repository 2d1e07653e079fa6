#include "objects/objects_services.h"

#include "objects/lifts.h"
#include "objects/projectiles.h"
#include "render/decals.h"
#include "shell/core/call_log.h"

namespace kov::objects {

void InitialiseParticleSystem() {
    shell::LogServiceCall("InitialiseParticleSystem");
    render::InitialiseDecalSystem();
    ResetFlareCount();
}
void InitialiseSfxBlocks() {
    shell::LogServiceCall("InitialiseSfxBlocks");
}

void UpdateTimeScaleFromAction() {
    shell::LogServiceCall("UpdateTimeScaleFromAction");
}

void ResetObjectsServices() {
    ResetLifts();
}

}  // namespace kov::objects
