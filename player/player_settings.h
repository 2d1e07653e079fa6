// The player's and HUD's values behind console variables.
#pragma once

#include <cstdint>

namespace kov::player {

struct PlayerSettings {
    int32_t MotionTrackerSpeed = 65536;   // 16.16, 1.0 normal
    int32_t MotionTrackerVolume = 65536;  // 16.16, 1.0 normal
    int32_t CrouchMode = 0;               // 0 hold down, 1 toggle
    int32_t AutoWeaponChange = 1;         // switch to newly gained weapons
};
PlayerSettings& GetPlayerSettings();

}  // namespace kov::player
