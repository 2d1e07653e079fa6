// Where far NPCs may stand, and the module queries the NPC code shares. At level start a few standing
// points (on a floor, with head room, clear of walls) are found for each AI module from its modules'
// shapes; far NPCs are put on them when they jump between AI modules. The entry points between AI
// modules are built by the level loader; they are read here.
#pragma once

#include <cstdint>
#include <span>

#include "level/module_load.h"
#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// The far locations of one AI module: points relative to the AI module's position.
struct FarModuleLocs {
    int32_t Count = 0;
    shell::Vector3* Locations = nullptr;
};

// At most this many far locations a module gives its AI module.
inline constexpr int32_t kFarLocationsPerModule = 5;
// Bit 0 of an entry point's flags: a restricted passage.
inline constexpr int32_t kEntryPointRestricted = 0x1;
// Bit 31 of a module's flag word: low head room (crawl or crouch).
inline constexpr uint32_t kModuleLowHeadRoom = 0x80000000u;

// Level start and level change: the far locations of every AI module. On an allocation failure the
// out-of-memory flag is set and the table stays empty.
void InitialiseFarModuleLocs();
// Teardown: the far locations and their table go.
void KillFarModuleLocs();

// The far locations of the AI module with that number; empty when it has none.
std::span<const shell::Vector3> FarModuleLocationsOf(int32_t aiModuleNumber);

// 1 proximity door (kind 12), 2 lift door (13), 3 switch door (14), 0 anything else or no block.
int32_t GetModuleDoorKind(const world::Module* module);
// The door kind of the first module of the AI module's list that has a door; 0 without one or without
// a module list.
int32_t GetAIModuleDoorKind(const world::AIModule* aiModule);
// Whether objects may be in the module: its flag bit 0 is clear and it is not an end record.
bool IsContainerModule(const world::Module* module);
// 1 when the AI module exists and has a module list.
int32_t AIModuleHasModules(const world::AIModule* aiModule);
// The entries of its adjacency list, 0 without one.
int32_t CountAdjacentModules(const world::AIModule* aiModule);
// 1 when the AI module is linked into the graph (it has a neighbour).
int32_t HasModuleAdjacency(const world::AIModule* aiModule);
// The first entry point of a used when arriving from b, or null.
const level::AIModuleEntryPoint* FindModuleEntryPoint(const world::AIModule* a, const world::AIModule* b);
// 1 when the module-relative point lies within the module's extents widened by 50 (bounds included).
int32_t IsPointInModuleWithMargin(const world::Module* module, const shell::Vector3& point);
// Bit 31 of the flag word of the block's containing module.
int32_t IsInCrouchModule(const world::StrategyBlock* block);
// The AI module of the block's containing module, or null.
world::AIModule* ContainingAIModule(const world::StrategyBlock* block);

// ---- For tests ----

// The far locations of an AI module, copied; an empty span removes them.
void SetFarModuleLocationsForTesting(int32_t aiModuleNumber, std::span<const shell::Vector3> locations);
// The entry point of a for arrivals from b (a copy is kept); while any is set, the level's are not read.
void SetModuleEntryPointForTesting(const world::AIModule* a, const world::AIModule* b,
                                   const level::AIModuleEntryPoint& point);
// Forgets the test far locations and entry points.
void ClearFarModuleLocationsForTesting();

}  // namespace kov::npc
