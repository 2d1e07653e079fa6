// The particle system: blood, sparks, smoke, dust, flames, flechettes and the glowing trails of bolts, in
// one array of 5000 records with the live ones packed at the front. Makers anywhere in the game add
// particles through MakeParticle; HandleParticleSystem moves, colours, ages and (between the deferred
// translucent polygons) draws them once a frame, and runs the frame's other effect passes. Main thread
// only.
#pragma once

#include <cstdint>
#include <span>

#include "render/particle_kinds.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
}

namespace kov::objects {

inline constexpr int32_t kMaxParticles = 5000;
inline constexpr int32_t kMaxBloodParticles = 500;
inline constexpr int32_t kParticleRecordSize = 56;
inline constexpr int32_t kParticleSaveHeaderSize = 16;

// One particle. Its save record holds pending, kind, life, position, velocity, extra, colour and size, in
// that order; in memory the kind to the size are laid out as the renderer's draw record begins, so that
// handing a particle to the renderer is a block copy.
struct Particle {
    int32_t Pending = 0;     // 1 from the frame's update until it is drawn
    int32_t LifeTime = 0;    // 16.16 seconds left
    int32_t ParticleID = 0;  // the kind, 0..38
    shell::Vector3 Position;
    shell::Vector3 Offset;    // by kind: the streak's other end, wobble, angle and spin, or a flying flag
    uint32_t Colour = 0;      // 0xAARRGGBB
    int32_t Size = 0;
    shell::Vector3 Velocity;  // world units a second
    int32_t Parameter = 0;  // for kind 34 the damage multiplier, 16.16; not saved
};

// ---- The array ----

// The next free record (zeroed and counted live), or null when 5000 are alive.
Particle* TakeParticle();
// The last live record is copied over this one and the count drops.
void RemoveParticle(Particle* particle);
// A particle of a kind: refused for the kinds that are only draw descriptions, beyond 5000, and for
// kinds 0 to 3 beyond 500 of them (the 501st is still taken).
void MakeParticle(const shell::Vector3& position, const shell::Vector3& velocity, int32_t kind);
int32_t NumActiveParticles();
// Particles made (not refused) since the last reset, for tests.
int32_t CountParticlesMade();
// Particles of kinds 0 to 3 alive (the models stop bleeding at 500).
int32_t NumBloodParticles();
std::span<Particle> ActiveParticles();

// Bit 0 lets particles of kinds 0 to 2 collide with polygons.
uint32_t ParticleCollisionSwitch();
void SetParticleCollisionSwitch(uint32_t value);

// ---- The frame ----

// Level start: no particles, trails or explosions, the rain and ripples reset, the decals and the
// renderer's effect tables cleared, the sphere table built, no live flares.
void InitialiseParticleSystem();
// The per-frame pass, run first by the HUD: ripples, decals, the particles' update, the water, the
// deferred polygons with the particles between them, ageing, the object effects, trails and explosions.
void HandleParticleSystem();
// The pending particles deeper than the key (view z); 0x80000001 draws every one left.
void DrawParticlesBehindDepth(uint32_t depthKey);
// For the mirror room: the smoke mirrored, then the effect-only objects of the draw list.
void DrawSmokeAndEffectOnlyObjects();
// The first stage of one particle's frame (colour, size, movement before drawing); the whole of
// HandleParticleSystem's update step for the record.
void UpdateParticle(Particle& particle);
// The drawing (and drawing-time movement) of one pending particle; `view` is its position in view space
// when the caller has it.
void DrawPendingParticle(Particle& particle, const shell::Vector3* view = nullptr);
// The ageing step: every live particle loses the frame time, the spent ones removed.
void AgeParticles();

// ---- Save blocks ----

// Type 12: {12, 16 + 56 n, n, kinds 0..3 count}, then n records; nothing when no particle lives.
void SaveParticles();
// Replaces every particle. A block whose size is not 16 + 56 n, whose count is outside 1..5000 or that
// names a kind outside the table is ignored whole; the kinds-0..3 count is recounted from the records.
void LoadParticles(std::span<const uint8_t> block);

// Every particle, trail, explosion, rain drop, ripple and effect block as at program start, for tests.
void ResetParticleSystem();

}  // namespace kov::objects
