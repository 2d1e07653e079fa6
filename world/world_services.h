// The world core's services that the shell and the game flow call. The strategy blocks, the behaviour
// dispatch, module visibility and near and far are real (world/strategy_block.h,
// world/behaviour_dispatch.h, world/module.h, world/near_far.h); the dynamics step and the save point
// are least forms until they are built: each writes its name to the service call log, and the pending
// save and load requests are kept.
#pragma once

#include <cstdint>

#include "world/behaviour_dispatch.h"
#include "world/strategy_block.h"

namespace kov::world {

// Near and far: set up at level start, refreshed after the visible modules are computed.
void SetUpNearFarBlocks();
void UpdateNearFarBlocks();
void UpdateVisibleModules();

// The once-a-frame physics step.
void UpdateAllDynamics();

// Pending requests, -1 when none: the save slot and the load slot (0..7) to act on at the next save
// point of the frame.
inline constexpr int32_t kNoPendingSlot = -1;
int32_t PendingSaveSlot();
int32_t PendingLoadSlot();
void SetPendingSaveSlot(int32_t slot);
void SetPendingLoadSlot(int32_t slot);
// The save point: each carries out its pending request and clears it.
void SavePendingGame();
void LoadPendingGame();

// Forgets the world's state (the pools, the spawn shape reference and the state above), for tests; the
// kinds' registered hooks are kept.
void ResetWorldServices();

}  // namespace kov::world
