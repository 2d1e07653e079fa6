// What the water surfaces and the rain use of the particle system: the height of the water at a point,
// the ripples objects make in a surface, and the rain over a module or the level. Until the particle
// system is built these are least forms: still water, and each call written to the service call log.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct Module;
}

namespace kov::objects {

// The box of one water surface: x and z ranges and the surface's height.
struct WaterSurfaceBox {
    int32_t MinX = 0, MaxX = 0;
    int32_t MinZ = 0, MaxZ = 0;
    int32_t Height = 0;
};

// The height of the surface at a point, clamped to +-256.
int32_t GetWaterHeight(const shell::Vector3& point);
// Tests give the still water a surface of their own; null is still water again.
void SetWaterHeightForTesting(int32_t (*height)(const shell::Vector3& point));
// Every moving object inside the box is marked in water and ripples the surface.
void MakeObjectsRippleWater(const WaterSurfaceBox& box);
void UpdateRainOnWaterSurface(const world::Module* module, int32_t waterHeight, int32_t dropStartHeight, int32_t count);
void UpdateAndDrawRain(int32_t count);

}  // namespace kov::objects
