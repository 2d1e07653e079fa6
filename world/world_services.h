// The world core's services that the shell and the game flow call: near and far, the visible modules,
// the dynamics step and the frame's save point (world/save_game.h does the saving and loading).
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
// The save point, once a frame after the deferred destruction pass: the pending save, else the pending
// load (world/save_game.h).
void SavePendingGame();
void LoadPendingGame();

}  // namespace kov::world
