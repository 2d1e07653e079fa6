// Morph sequencers (kind 50): a scripted transport chamber bound to a module. When the player stands still
// near the middle of the chamber, alone and with its door shut, the chamber's shape morphs through four
// frame shapes, the screen fades to black, the player is moved to a fixed offset from the chamber and
// turned, the screen fades back in, and the chamber morphs back to its first shape.
#pragma once

#include <cstdint>

#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::world {
struct EnginePolygon;
struct MorphController;
struct TxAnimBlock;
}  // namespace kov::world

namespace kov::objects {

// What the level gives a sequencer.
struct MorphSequencerSetup {
    int32_t Shapes[4] = {-1, -1, -1, -1};  // S0..S3
    world::SBName Name;
    world::ModuleReference ModuleName;
    world::SBName DoorName;  // a switch door, or the null name
};

// Where the player is put, from the chamber's position (y grows downwards: 1472 lower).
inline constexpr shell::Vector3 kMorphSequencerOffset{-900, 1472, 0};
inline constexpr int32_t kMorphSequencerFacing = 1024;
// The player is near within this horizontal distance squared of the chamber's middle.
inline constexpr int64_t kMorphSequencerReach = 200000;
inline constexpr int32_t kMorphSequencerBlackTime = 8 << 16;
inline constexpr int32_t kMorphSequencerClearTime = 4 << 16;

struct MorphSequencerData {
    int32_t Kind = 50;
    world::TxAnimBlock* TxAnims = nullptr;
    world::MorphController* Morph = nullptr;
    int32_t State = 0;
    int32_t Shapes[4] = {-1, -1, -1, -1};
    int32_t HoldTimer = 0;  // 16.16 s
    // S3's polygon data while it shows S0's.
    int32_t SavedPolygonCount = 0;
    world::EnginePolygon** SavedPolygons = nullptr;
    int32_t Borrowed = 0;
    world::SBName DoorName;
    world::StrategyBlock* Door = nullptr;
};

MorphSequencerData* InitialiseMorphSequencerBehaviour(const MorphSequencerSetup* setup, world::StrategyBlock* block);
void MorphSequencerBehaviour(world::StrategyBlock* block);

void RegisterMorphSequencerKind();

// The sequencer's screen fade back to none, as the HUD's set-up leaves it.
void ClearMorphScreenFade();

}  // namespace kov::objects
