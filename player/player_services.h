// The player's values the game flow reads and sets: the burst count, the module's acoustics, the start
// kit and the level description's fade. The HUD is player/hud.h, the status record player_status.h,
// the player's life player_lifecycle.h.
#pragma once

#include <cstdint>

#include "player/player_status.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// Rounds fired in the weapon's current burst, -1 when it is not firing. Until the weapon state machine
// keeps it, whoever fires sets it.
int32_t PlayerWeaponBurstCount();
void SetPlayerWeaponBurstCount(int32_t count);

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

// Forgets the status, for tests.
void ResetPlayerServices();

}  // namespace kov::player
