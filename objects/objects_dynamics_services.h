// What the dynamics and particle code reads of the particle system. Least forms until it exists: the
// particle record carries the fields read here, and trail segments are only counted.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
}

namespace kov::objects {

// Adds a trail segment behind a moving object.
void AddVelocityTrailSegment(const world::DYNBLOCK* block);
int32_t CountTrailSegmentsAdded();

// One particle, as far as its movement against the world reads it.
struct Particle {
    int32_t ParticleID = 0;  // the kind
    int32_t Parameter = 0;   // for kind 34 the damage multiplier, 16.16
    shell::Vector3 Position;
    shell::Vector3 Velocity;  // world units per second
};

// Bit 0 lets particles of kinds 0 to 2 collide with polygons.
uint32_t ParticleCollisionSwitch();
void SetParticleCollisionSwitch(uint32_t value);

// Forgets the state above, for tests.
void ResetObjectsDynamicsServices();

}  // namespace kov::objects
