// Particles against the world: a particle is a point travelling along its velocity for one frame. It
// stops 10 units short of the nearest landscape or object polygon on its path and slides on along the
// surface at half speed; damaging kinds act on the moving blocks whose boxes the path crosses. Shares
// the gathered-polygon list and geometry of the movers' collision and the movers of the last dynamics
// step.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {
struct Particle;
}

namespace kov::world {

// Particle kinds this code tells apart.
inline constexpr int32_t kParticleBlood = 1;
inline constexpr int32_t kParticleFlame = 13;
inline constexpr int32_t kParticleFlameKind18 = 18;
inline constexpr int32_t kParticleFlameKind38 = 38;
inline constexpr int32_t kParticleKind30 = 30;
inline constexpr int32_t kParticleKind34 = 34;

// Moves the particle one frame. 1 when its path ended on landscape (normalOut the surface normal and
// moduleIndex that module's index, or -1 for a door module), else 0 (moduleIndex -1 after hitting an
// object, unchanged when nothing was hit).
int32_t MoveParticleWithCollision(objects::Particle* particle, shell::Vector3* normalOut, int32_t* moduleIndex);
// Fills the shared gathered list with the polygons the particle's step could meet.
void GatherParticlePolygons(const objects::Particle& particle, const shell::Vector3& step);

}  // namespace kov::world
