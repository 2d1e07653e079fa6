#include "world/module.h"

#include "world/display_block.h"
#include "world/strategy_block.h"

namespace kov::world {

void CreateModuleDisplayBlock(Module* module) {
    SetLastDisplayBlockMade(nullptr);
    if (module == nullptr) return;
    module->DisplayPtr = nullptr;
    if (module->MapBlockPtr == nullptr) return;
    DisplayBlock* block = AllocateDisplayBlock();
    if (block == nullptr) return;
    module->DisplayPtr = block;
    block->ObOwnerModule = module;
    if (StrategyBlock* sb = module->BoundBlock) {
        block->SBptr = sb;
        sb->DisplayPtr = block;
        block->ObMorphCtrl = sb->MorphCtrl;
    }
    const MapBlock& map = *module->MapBlockPtr;
    block->ObShapeIndex = map.ShapeIndex;
    block->ObWorld = map.Position;
    block->ObAngles = map.Angles;
    block->ObFlagsA = map.FlagsA | 0x20000;
    block->ObFlagsB = map.FlagsB;
    block->ObFlagsC = map.FlagsC;
    // Module blocks are never rotated, whatever their angles.
    block->ObMatrix = shell::Matrix3{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    SetLastDisplayBlockMade(block);
}

void RemoveModuleDisplayBlock(Module* module) {
    if (module == nullptr || module->DisplayPtr == nullptr) return;
    DestroyDisplayBlock(module->DisplayPtr);
    module->DisplayPtr = nullptr;
    if (module->BoundBlock != nullptr) module->BoundBlock->DisplayPtr = nullptr;
}

}  // namespace kov::world
