// The player's status, HUD, message log and end-of-level statistics screen as the game flow calls
// them. Least forms: the services write their names to the service call log. The status record is
// player_status.h, the player's life player_lifecycle.h.
#pragma once

#include <cstdint>

#include "player/player_status.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// The acoustics of the module that contains the player: false while there is none.
bool GetPlayerModuleReverb(int32_t& preset, float& mix);

// The start kit the level's game settings give ("KOVENVIR"): flag bits 0 to 5, the amount of one item
// and a second flag word (bit 0), read when the player is set up.
struct StartKitSettings {
    int32_t Flags = 0;
    int32_t Amount = 0;
    int32_t SecondFlags = 0;
};
StartKitSettings& GetStartKitSettings();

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
