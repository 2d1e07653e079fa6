// The compiled-in particle kind table: texture rectangle, size, draw mode, alpha, colour per vision mode
// and drawing flags, one row per kind, and the particle as the renderer is handed it. The particle
// system creates with the table and the renderer draws with it.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

inline constexpr int32_t kParticleKindCount = 39;
inline constexpr int32_t kParticleVisionModes = 6;

// Bits of ParticleKindDescriptor::Flags.
inline constexpr uint8_t kParticleKindLit = 1;
inline constexpr uint8_t kParticleKindNearestDepth = 2;
inline constexpr uint8_t kParticleKindFarthestDepth = 4;

struct ParticleKindDescriptor {
    int32_t TextureRect[4] = {};  // left u, top v, right u, bottom v; 16.16 texels of the particle image
    int32_t Size = 0;
    int32_t DrawMode = 0;  // the translucency mode it is drawn with (1, 2 or 4)
    uint8_t Alpha = 0;
    uint8_t Red[kParticleVisionModes] = {};
    uint8_t Green[kParticleVisionModes] = {};
    uint8_t Blue[kParticleVisionModes] = {};
    uint8_t Flags = 0;
};

// The row of a kind; null outside 0..kParticleKindCount-1.
const ParticleKindDescriptor* GetParticleKindDescriptor(int32_t kind);

// A particle as the renderer draws it.
struct ParticleDrawRecord {
    int32_t ParticleKind = 0;
    shell::Vector3 Position;
    shell::Vector3 Offset;  // kind 25: the other end of the line
    uint32_t Colour = 0;
    int32_t Size = 0;
    int32_t StartAngle = 0;  // spinning kinds: the angle at phase 0 and the turn per unit of phase (16.16)
    int32_t SpinSpeed = 0;
};

}  // namespace kov::render
