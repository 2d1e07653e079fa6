// The NPC code's services the world core calls for modules and near and far: whether objects may be in
// a module, and the far locations where a far NPC may stand in each AI module. The far locations are a
// least form until the far-AI code exists: there are none unless a test provides them.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct Module;
struct StrategyBlock;
}

namespace kov::npc {

// Whether objects may be in the module: its flag bit 0 is clear and it is not an end record.
bool IsContainerModule(const world::Module* module);

// A place a far NPC may stand: an offset from the AI module's position, and two words of the far AI's.
struct FarModuleLocation {
    shell::Vector3 Offset;
    int32_t Words[2] = {};
};

// The far locations of the AI module with that number; empty when it has none.
std::span<const FarModuleLocation> FarModuleLocationsOf(int32_t aiModuleNumber);


}  // namespace kov::npc
