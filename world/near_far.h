// Near and far: a strategy block is near while it has a display block (it is drawn and runs its
// detailed behaviour) and far while it has none. For the kinds whose presence follows the view, each
// frame after the visible modules are chosen every managed block is made near when its containing
// module is visible and far when it is not, through its kind's make-near and make-far hooks. Also the
// search for the module that contains a point, which keeps managed blocks inside the level's rooms.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct AIModule;
struct DisplayBlock;
struct Module;
struct StrategyBlock;

// A point this far outside a module still counts for the loose search.
inline constexpr int32_t kModuleLooseMargin = 50;

// Level start, level change and load: which blocks follow visibility and where they are, then one pass.
void SetUpNearFarBlocks();
// Every managed active block, in active-table order (the count read again after each block).
void UpdateNearFarBlocks();
// The same pass without its entry in the service call log, for the callers that run it inside their own.
void RunNearFarPass();
void UpdateNearFarState(StrategyBlock* block);

// The generic make-near and make-far hooks: a display block of the block's shape at its dynamics
// position, or null; the display block destroyed.
DisplayBlock* MakeObjectNear(StrategyBlock* block);
void MakeObjectFar(StrategyBlock* block);

// For a block that has left every module: 1 when it is back in one (or its kind keeps itself), 0 when
// it could not be placed (a block with no module at all is then flagged for destruction).
int32_t KeepBlockInsideModule(StrategyBlock* block);
void MoveBlockToFarLocation(StrategyBlock* block, AIModule* aiModule);

// The container module that holds the point: the hint and the modules its list names first, then the
// whole list, then the same search widened by kModuleLooseMargin; null when none.
Module* FindModuleContainingPoint(const shell::Vector3& point, Module* hint);
Module* FindModuleContainingPointLoosely(const shell::Vector3& point, Module* hint);
// The point lies within the module's extents, bounds included.
int32_t IsPointInModule(const Module* module, const shell::Vector3& point);
int32_t IsPointNearModule(const Module* module, const shell::Vector3& point);

}  // namespace kov::world
