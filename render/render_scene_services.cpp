#include "render/render_scene_services.h"

#include "shell/core/call_log.h"

namespace kov::render {

void UpdateLightEffects() {
    shell::LogServiceCall("UpdateLightEffects");
}

void UpdateDisplayBlockLights(world::DisplayBlock*) {
    shell::LogServiceCall("UpdateDisplayBlockLights");
}

// No light list yet: the shading uses the points' own colours alone.
void CollectLightsInRange(world::DisplayBlock*) {}

void DrawObjectWaterSurface(world::Module*) {}

}  // namespace kov::render
