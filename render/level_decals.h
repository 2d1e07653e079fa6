// The level-decal table: the permanent marks a level's author placed, filled when the level loads and
// read when it is saved. Least form of the decal system's table (drawing is not here yet).
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

inline constexpr int32_t kMaxLevelDecals = 1024;

struct LevelDecal {
    int32_t Kind = 0;
    shell::Vector3 Corners[4];
    // The module's number: its place in the module pointer list (the loader's module index + 1).
    int32_t ModuleNumber = 0;
    int32_t Extra = 0;
};

// The next free entry, counted in; null when the table is full.
LevelDecal* AllocateLevelDecal();
void RemoveLastLevelDecal();
int32_t NumLevelDecals();
LevelDecal* GetLevelDecal(int32_t index);
void ClearLevelDecals();

}  // namespace kov::render
