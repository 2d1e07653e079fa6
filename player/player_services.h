// The player's status, HUD, message log and end-of-level statistics screen as the game flow calls
// them. Until the player subsystem exists the player's block is the one InitialisePlayer was last given
// and the services write their names to the service call log; the status record is player_status.h.
#pragma once

#include <cstdint>

#include "player/player_status.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// Makes the block the player's (status, start kit, camera, weapons); the player starts alive, and the
// saves left are set for the difficulty.
void InitialisePlayer(world::StrategyBlock* block, int32_t reason);
// End of a game: frees the per-weapon-slot lists of the status.
void DeInitialisePlayer();
// Per-frame status upkeep: pickups, timers, burning, the level countdown.
void UpdatePlayerStatus();

// The player's strategy block (the one InitialisePlayer was given, while it is an active player-kind
// block), its world position, its dynamics block's orientation and the acoustics of the module that
// contains it: null or false while there is none.
world::StrategyBlock* PlayerStrategyBlock();
bool GetPlayerWorldPosition(shell::Vector3& position);
shell::Matrix3* PlayerOrientationMatrix();
bool GetPlayerModuleReverb(int32_t& preset, float& mix);

// The start kit the level's game settings give ("KOVENVIR"): flag bits 0 to 5, the amount of one item
// and a second flag word (bit 0), read when the player is set up.
struct StartKitSettings {
    int32_t Flags = 0;
    int32_t Amount = 0;
    int32_t SecondFlags = 0;
};
StartKitSettings& GetStartKitSettings();

// The level's countdown: 16.16 seconds left, -1 while none runs; starting one while one runs changes
// nothing.
int32_t LevelCountdown();
void StartLevelCountdown(int32_t seconds);

// Set to 1.0 after loading: the HUD shows the level's description over the first frames of play.
int32_t LevelDescriptionFade();
void SetLevelDescriptionFade(int32_t fade);

// The per-species HUD: set up once the HUD files are loaded, re-centred on a restart.
void InitialiseHUD();
void RestartHUD();
void KillHUD();
void UpdateHUD();

// The on-screen message history.
void ResetMessageHistory();
void UpdateMessageHistory();

// Whether any entry of the just-pressed key table is set.
bool IsAnyKeyPressed();

// Every frame while the level-completed bit of the game flags is set: Escape just pressed asks for a
// restart (bit 1); otherwise any key just pressed ends the game (clears bit 0). Then draws the screen.
void DrawEndOfGameStatistics();

// Forgets the status, for tests.
void ResetPlayerServices();

}  // namespace kov::player
