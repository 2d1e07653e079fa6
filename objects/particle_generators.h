// Particle generators (kind 67): an emitter of sparks, smoke or glowing particles at a point and
// direction, optionally riding on a parent object, with a track sound; switched on and off by requests.
// The parent is held by handle, so a parent destroyed meanwhile silences the generator instead of being
// read through a stale pointer.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::level {
struct ParticleGeneratorSetup;
}
namespace kov::world {
struct Module;
}

namespace kov::objects {

struct TrackSound;

// Generator types and the particle kinds they emit.
inline constexpr int32_t kGeneratorSparks = 0;
inline constexpr int32_t kGeneratorKind10 = 1;
inline constexpr int32_t kGeneratorSmoke = 2;
inline constexpr int32_t kGeneratorGlow = 3;
inline constexpr int32_t kSparkParticle = 20;
inline constexpr int32_t kSmokeParticle = 8;
inline constexpr int32_t kGlowParticle = 38;
inline constexpr int32_t kSparksPerBurst = 15;
// Emissions of one frame are capped: a tiny interval in the level data cannot stall the frame.
inline constexpr int32_t kMaxEmissionsPerFrame = 1000;
inline constexpr uint32_t kGeneratorActive = 0x1;
inline constexpr int32_t kParticleGeneratorSaveSize = 124;

struct ParticleGeneratorData {
    int32_t Kind = 67;
    shell::Vector3 Position;
    shell::Matrix3 Orientation;
    shell::Vector3 RelativePosition;
    shell::Matrix3 RelativeOrientation;
    int32_t Type = kGeneratorSparks;
    TrackSound* Sound = nullptr;
    world::SBHandle Parent;  // Block null: no parent
    world::Module* Module = nullptr;
    int32_t Timer = 0;     // 16.16 s
    int32_t Interval = 0;  // 16.16 s between emissions; 0 or less: one emission a frame
    int32_t Probability = 0;
    int32_t Speed = 0;
    uint32_t Flags = 0;
};

ParticleGeneratorData* InitialiseParticleGeneratorBehaviour(const level::ParticleGeneratorSetup* setup,
                                                            world::StrategyBlock* block);
void ParticleGeneratorBehaviour(world::StrategyBlock* block);
void HandleParticleGeneratorRequest(world::StrategyBlock* block, int32_t on, int32_t parameter,
                                    world::StrategyBlock* sender);
void SaveParticleGeneratorBehaviour(world::StrategyBlock* block);
int32_t LoadParticleGeneratorBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckParticleGeneratorSave(std::span<const uint8_t> saveBlock);
ParticleGeneratorData* GetParticleGeneratorData(const world::StrategyBlock* block);
void RegisterParticleGeneratorKind();

}  // namespace kov::objects
