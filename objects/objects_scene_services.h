// What the frame's drawing asks of the effect system: its per-frame pass, the particles drawn between the
// deferred translucent polygons, and an object's fire and sparks after its shape. Least forms until the
// particle system exists: they draw no particle.
#pragma once

#include <cstdint>

namespace kov::world {
struct DisplayBlock;
}

namespace kov::objects {

// The pending particles deeper than the key (view z); 0x80000001 draws every one left.
void DrawParticlesBehindDepth(uint32_t depthKey);
// The per-frame pass of the particle system, run first by the HUD: the decals, the level's water
// surfaces (and the mirror room's panes), then the frame's deferred translucent polygons by depth.
void HandleParticleSystem();
// The fire and sparks of a burning or sparking block.
void EmitObjectFireAndSparks(world::DisplayBlock* block);
// Flames and smoke from a block (the sections of characters in bonus mode 20).
void EmitObjectFlames(world::DisplayBlock* block);

}  // namespace kov::objects
