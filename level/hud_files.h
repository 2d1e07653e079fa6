// The HUD model files of the player's species, loaded and converted for each game after the video mode
// is set, and unloaded with the game.
#pragma once

namespace kov::level {

struct RifHandle;

// The HUD model files of the player's species (per game, after the video mode is set).
void LoadHUDRifs();
// Every loaded HUD file unloaded; harmless when none is loaded.
void UnloadHUDRifs();
// The HUD file slots: main HUD, shotgun pickup, Vrask HUD, marine weapons, shotgun, Zharkrin HUD.
enum class HUDSlot { Main, ShotgunPickup, VraskHUD, MarineWeapons, Shotgun, ZharkrinHUD, Count };
RifHandle* HUDFile(HUDSlot slot);
// Empties the slots without unloading (the loader's reset unloads every handle), for tests.
void ForgetHUDFiles();

}  // namespace kov::level
