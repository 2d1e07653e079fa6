// The player's and HUD's values and services that the console and the save stream reach: the settings
// behind console variables, the frag-table timer, the Zharkrin view zoom, and the save block of the
// weapon state. Least forms until the player subsystem exists: the values are
// kept for their readers, the savers write no block and the services write their names to the service
// call log.
#pragma once

#include <cstdint>
#include <span>

namespace kov::player {

// Player and HUD values behind the console.
struct PlayerSettings {
    int32_t MotionTrackerSpeed = 65536;   // 16.16, 1.0 normal
    int32_t MotionTrackerVolume = 65536;  // 16.16, 1.0 normal
    int32_t CrouchMode = 0;               // 0 hold down, 1 toggle
    int32_t AutoWeaponChange = 1;         // switch to newly gained weapons
};
PlayerSettings& GetPlayerSettings();

// While it runs (16.16 seconds) the HUD shows the score table.
int32_t FragTableTimer();
void SetFragTableTimer(int32_t time);

// The Zharkrin view's zoom factor and selected zoom level, kept in saved games.
struct ZharkrinZoom {
    float Factor = 1.0f;
    int32_t Level = 0;
};
ZharkrinZoom& GetZharkrinZoom();


// The values above back to their start, for tests.
void ResetPlayerGameServices();

}  // namespace kov::player
