// The renderer's services the frame and the shape drawing call that belong to the vertex shading
// variants and the water surfaces (the lights are in render/lights.h). Least forms until those exist:
// the shading stays the lit one, and the rest do nothing.
#pragma once

#include <cstdint>

#include "render/lights.h"

namespace kov::world {
struct DisplayBlock;
struct Module;
}  // namespace kov::world

namespace kov::render {

// The module's water surface, after the room and its objects.
void DrawObjectWaterSurface(world::Module* module);

}  // namespace kov::render
