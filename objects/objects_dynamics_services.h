// What the dynamics and particle code reads of the level objects and the particle system. Least forms
// until they exist: the fan's behaviour data and the particle record carry the fields read here, and
// trail segments are only counted.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
}

namespace kov::objects {

// The behaviour data of a fan (kind 55); its first word repeats the kind.
struct FanData {
    int32_t Kind = 55;
    shell::Vector3 Axis;   // unit, 16.16
    int32_t Strength = 0;  // 16.16; 0 when not running
};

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
