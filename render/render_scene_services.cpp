/*
 * Gives the water-surface call an empty body: it neither draws nor logs.
 */
#include "render/render_scene_services.h"

#include "shell/core/call_log.h"

namespace kov::render {


void DrawObjectWaterSurface(world::Module*) {}

}  // namespace kov::render
