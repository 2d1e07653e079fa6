// NPC generators (behaviour kind 21): invisible level objects that now and then make a marine or a Vrask
// where the player cannot see it, while the level is not crowded; and the global part run once a frame
// that raises the spawn rate over time and drives the far Vrasks' retreat phase.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::level {
struct GeneratorSetup;
}
namespace kov::world {
struct Module;
struct StrategyBlock;
}

namespace kov::npc {

inline constexpr int32_t kGeneratorWeights = 15;
inline constexpr int32_t kGeneratorSaveSize = 36;
inline constexpr int32_t kGlobalGeneratorSaveSize = 24;
inline constexpr int32_t kMaxOwnRate = 25500;

struct GeneratorData {
    int32_t Weights[kGeneratorWeights] = {};
    int32_t TotalWeight = 1;
    int32_t PathNumber = -1;
    int32_t PathStart = -1;
    shell::Vector3 Position;
    int32_t Countdown = 0;
    int32_t Active = 0;
    int32_t Rate = 1;
    int32_t RateStep = 0;
    int32_t RateTimer = 0;
    int32_t OwnLimit = 0;
    int32_t GeneratorFlags = 0;
    world::Module* Module = nullptr;
};
inline constexpr int32_t kGeneratorOwnRate = 0x1;
inline constexpr int32_t kGeneratorOwnLimit = 0x2;

// The global state as tests and the far Vrasks read it.
struct GlobalGeneratorState {
    int32_t PopulationLimit = 25;
    int32_t GlobalRate = 4;
    int32_t GlobalRateStep = 2;
    int32_t RetreatPeriod = 60 << 16;
    int32_t RetreatPhase = 0;
    int32_t PhaseTimer = 0;
    int32_t GlobalRateTimer = 60 << 16;
    int32_t GeneratorCount = 0;
    int32_t BodyUsed[3] = {};
};
const GlobalGeneratorState& GeneratorState();
// The level settings back to their defaults and the state cleared, for tests.
void ResetGenerators();

GeneratorData* GetGeneratorData(const world::StrategyBlock* block);
const shell::Vector3* GeneratorPosition(const world::StrategyBlock* generator);
// The patrol path a generator gives the marines it makes: its path number and first point, -1 and -1
// when it has none (or the block is no generator).
void GetGeneratorPath(const world::StrategyBlock* generator, int32_t& pathIndex, int32_t& pathPosition);

void* InitialiseGeneratorBehaviour(const level::GeneratorSetup* setup, world::StrategyBlock* block);
void GeneratorBehaviour(world::StrategyBlock* block);
void InitialiseGenerators();
void UpdateGenerators();
void SetGlobalGeneratorData(int32_t generatedKind, int32_t largestAlive, int32_t perMinute,
                            int32_t increasePerMinute, int32_t wavePeriod);
int32_t CountNearNPCs();
int32_t CountGeneratedNPCs();
int32_t CountGeneratorNPCs(const world::StrategyBlock* generator);
void GiveGeneratorASpawn();
int32_t VraskRetreatPhase();

void SaveGeneratorBehaviour(world::StrategyBlock* block);
void LoadGeneratorBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckGeneratorSave(std::span<const uint8_t> saveBlock);
void SaveGlobalGeneratorState();
void LoadGlobalGeneratorState(std::span<const uint8_t> block);
const char* CheckGlobalGeneratorState(std::span<const uint8_t> block);

void RegisterGeneratorKind();

}  // namespace kov::npc
