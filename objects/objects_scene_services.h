// What the frame's drawing asks of the effect system: the particles drawn between the deferred
// translucent polygons, and an object's fire and sparks after its shape. Least forms until the particle
// system exists: they draw nothing.
#pragma once

#include <cstdint>

namespace kov::world {
struct DisplayBlock;
}

namespace kov::objects {

// The pending particles deeper than the key (view z); 0x80000001 draws every one left.
void DrawParticlesBehindDepth(uint32_t depthKey);
// The fire and sparks of a burning or sparking block.
void EmitObjectFireAndSparks(world::DisplayBlock* block);

}  // namespace kov::objects
