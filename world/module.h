// Modules: the box-shaped volumes a level is cut into. Least form until the module code is built: the
// fields the strategy-block code reads and CreateModuleDisplayBlock, which behaviours also use on a
// temporary record to make a display block for themselves.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct DisplayBlock;
struct MapBlock;
struct StrategyBlock;

// Bits of Module::Flags.
inline constexpr uint32_t kModuleNotContainer = 0x1;
inline constexpr uint32_t kModuleDoorOpen = 0x4;  // also "see-through"; a new door starts closed
inline constexpr uint32_t kModuleNoDisplayBlock = 0x8;

struct Module {
    uint32_t Flags = 0;
    shell::Vector3 Position;
    // Extents relative to the position.
    int32_t MaxX = 0, MinX = 0, MaxY = 0, MinY = 0, MaxZ = 0, MinZ = 0;
    MapBlock* MapBlockPtr = nullptr;
    DisplayBlock* DisplayPtr = nullptr;
    StrategyBlock* BoundBlock = nullptr;
};

// Makes R's display block from its map block and binds it to R's strategy block; nothing when R is
// null, has no map block or the pool is empty. Sets the last display block made (null on failure).
void CreateModuleDisplayBlock(Module* module);
// Destroys R's display block, if any, and unbinds its strategy block.
void RemoveModuleDisplayBlock(Module* module);

}  // namespace kov::world
