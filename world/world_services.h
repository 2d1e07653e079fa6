// The world core's services that the shell and the game flow call: strategy-block links, the behaviour
// pass, the destruction pass, near and far, module visibility, dynamics and the save point. Until the
// world core exists the world is empty: each service writes its name to the service call log, and the
// pending save and load requests are kept.
#pragma once

#include <cstdint>

namespace kov::world {

// Turns the names kept in behaviour data into block references, once the level's blocks exist.
void ResolveStrategyBlockLinks();
// Clears the lift's level-change request, then runs every active block's per-frame hook.
void RunAllBehaviours();
// The per-frame destruction pass: blocks flagged during the frame die here.
void ProcessFlaggedStrategyBlocks();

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

// Forgets the state above, for tests.
void ResetWorldServices();

}  // namespace kov::world
