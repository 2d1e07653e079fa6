// Display blocks: everything that is drawn. Least form until the display-block code is built: the pool
// of 750 records with its free stack and dense active list, and the fields the strategy-block code and
// the spawning code touch. Later work adds the remaining fields, map blocks, morphs and the polygon walk.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct StrategyBlock;
struct Module;

inline constexpr int kMaxDisplayBlocks = 750;

// The description a display block is made from; only its leading fields so far.
struct MapBlock {
    int32_t Type = 0;         // 1 the player's object, 4 ends an array
    int32_t ShapeIndex = -1;  // -1 none
    shell::Vector3 Position;
    shell::EulerAngles Angles;
    uint32_t FlagsA = 0;
    uint32_t FlagsB = 0;
    uint32_t FlagsC = 0;
};

struct DisplayBlock {
    int32_t ObShapeIndex = 0;
    shell::Vector3 ObWorld;
    shell::EulerAngles ObAngles;
    shell::Matrix3 ObMatrix;
    uint32_t ObFlagsA = 0;
    uint32_t ObFlagsB = 0;
    uint32_t ObFlagsC = 0;
    int32_t ObLightCount = 0;
    int32_t ObLightKinds[4] = {};  // the kinds of lights attached so far
    Module* ObOwnerModule = nullptr;
    void* ObMorphCtrl = nullptr;
    StrategyBlock* SBptr = nullptr;
    void* ObHModel = nullptr;
};

// All 750 blocks on the free stack, the active list empty (start-up, level teardown).
void InitialiseDisplayBlockPool();
// A zeroed block appended to the active list, or null when none is left.
DisplayBlock* AllocateDisplayBlock();
// 0, or -1 for null or a block not in the active list (which changes nothing).
int32_t DestroyDisplayBlock(DisplayBlock* block);
int32_t NumActiveDisplayBlocks();
DisplayBlock* ActiveDisplayBlock(int32_t index);

// The player's display block and the last display block made: two globals other code reads.
DisplayBlock* PlayerDisplayBlock();
void SetPlayerDisplayBlock(DisplayBlock* block);
DisplayBlock* LastDisplayBlockMade();
void SetLastDisplayBlockMade(DisplayBlock* block);

// A light of a kind attached to the block; the lighting code's own until it exists, which keeps only
// the kinds asked for (at most 4).
void AttachLightOfKind(DisplayBlock* block, int32_t kind);

}  // namespace kov::world
