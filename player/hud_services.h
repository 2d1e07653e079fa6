// What the HUD asks of the weapons' in-view model, the Vrask's bite, the faceklemth, the network
// game and the NPCs. Least forms until those subsystems are built, under their final
// names: each stands until its owner lands.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

// The weapons: the muzzle flash's display block (null: none).
world::DisplayBlock* MuzzleFlashDisplayBlock();
// The tracking gun's targeting setting (1: it aims itself).
int32_t TrackingGunTargetingSetting();

// Effects: the muzzle flash's particles.
void DrawMuzzleFlash(const shell::Matrix3& orientation, const shell::Vector3& position, int32_t type);
// The morph sequencer's screen fade back to none.
void ClearMorphScreenFade();
// The NPCs: a Vrask NPC lying dormant.
bool IsVraskNPCDormant(const world::StrategyBlock* block);

// The player-table slot of a DirectPlay id, or -1.
int32_t FindPlayerSlot(int32_t playerId);
// The network game's type 0..5 (0 before a network game is set up), its players, and the update
// settings the network overlay shows.
int32_t NetworkGameType();
int32_t NetworkPlayerCount();
int32_t NetworkSendsDecals();
int32_t NetworkMaxUpdatesPerSecond();
int32_t NetworkAllowsMinimalUpdates();
int32_t NetworkModVersion();

}  // namespace kov::player
