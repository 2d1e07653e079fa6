// The renderer's services the frame and the shape drawing call that belong to the lights, the vertex
// shading variants and the water surfaces. Least forms until those exist: the shading stays the lit
// one, and the rest write their names to the service call log or do nothing.
#pragma once

#include <cstdint>

namespace kov::world {
struct DisplayBlock;
struct Module;
}  // namespace kov::world

namespace kov::render {

// DrawSky is the effect submitters' (render/effect_submitters.h).
// The frame's light effects: fire lights, every block's lights refreshed, the light elements stepped.
void UpdateLightEffects();
// The block's own attached lights follow it.
void UpdateDisplayBlockLights(world::DisplayBlock* block);
// The lights that reach the block, in its object space, for the vertex lighting.
void CollectLightsInRange(world::DisplayBlock* block);
// The module's water surface, after the room and its objects.
void DrawObjectWaterSurface(world::Module* module);

}  // namespace kov::render
