// The level objects', effects' and particles' services the world core calls for display blocks, near
// and far, and the hierarchical models (bleeding, sparks). Until they exist each is a least form
// that writes its name to the service call log and keeps only the state its callers read.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// Returns a special-effect block to its pool when its display block is destroyed.
void DeallocateSfxBlock(void* effect);

// ---- Particles and effects ----

inline constexpr int32_t kMaxParticles = 5000;
inline constexpr int32_t kMaxBloodParticles = 500;

// A particle of a kind; refused beyond 5000, and for kinds 0 to 3 beyond 500 of them.
void MakeParticle(const shell::Vector3& position, const shell::Vector3& velocity, int32_t kind);
// Particles of kinds 0 to 3 alive.
int32_t NumBloodParticles();
// Particles made (not refused) since the last reset, for tests.
int32_t CountParticlesMade();
// Sparks in a cone along the orientation's forward axis, and a flash.
void MakeSparkShower(const shell::Matrix3& orientation, const shell::Vector3& position);
int32_t CountSparkShowers();

// Destroys the debris and fragments and forgets the counts, for tests.
void ResetObjectsWorldServices();

}  // namespace kov::objects
