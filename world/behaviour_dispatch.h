// The central switches on a strategy block's behaviour kind: create, resolve links, per frame,
// request, state, spawn and destroy. Each forwards to the hook the kind's owner registered
// (world/behaviour_kinds.h); a kind without that hook does nothing, answers 0 or keeps only its kind.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct DisplayBlock;
struct MapBlock;
struct StrategyBlock;

// The player's block made from a level's built-in map block: shape 0, then the player's set-up.
void InitialisePlayerStrategyBlock(StrategyBlock* block);
// Sets the kind, gives the kinds that need one a static dynamics block, and runs the kind's creator
// with the level record's set-up data.
void InitialiseBehaviour(StrategyBlock* block, int32_t kind, void* setupData);
// Once the level's blocks exist and after a load: names kept in behaviour data become blocks.
void ResolveStrategyBlockLinks();
// Clears the lift's level-change request, then runs every active block once; blocks created during
// the pass run in it too.
void RunAllBehaviours();
void RunBehaviour(StrategyBlock* block);
// Bit 0 of the request is on or off, the bits above it the parameter. Dropped for null and for a
// destroyed-but-kept block.
void RequestBehaviourState(StrategyBlock* block, int32_t request, StrategyBlock* sender);
int32_t GetBehaviourState(StrategyBlock* block);
// A new display block at the point bound to a new block of the kind, or null at the pool limits or
// when either block cannot be made; the caller completes the strategy block through the SBptr.
DisplayBlock* SpawnObjectOfKind(int32_t kind, const shell::Vector3& point);
// The result of DeallocateStrategyBlock, after the kind's tear-down and the common releases.
int32_t DestroyStrategyBlock(StrategyBlock* block);

// Sets the reference's shape by name; a name that is not loaded leaves it unchanged.
void SetShapeReferenceByName(MapBlock* reference, const char* name);
// The shape table's look-up by name (-1 when absent), registered by the level loader; without one no
// shape is loaded.
void RegisterShapeNumberFinder(int32_t (*finder)(const char* name));

}  // namespace kov::world
