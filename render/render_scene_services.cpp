#include "render/render_scene_services.h"

#include "shell/core/call_log.h"

namespace kov::render {

// The lit shading is the only one until the variants exist.
void SelectPolygonShadingFunction() {}

void DrawObjectWaterSurface(world::Module*) {}

}  // namespace kov::render
