// The game's options and shared state: what the menus and the player's profile choose and every subsystem
// reads (the level to play, the bonus mode, the live profile settings with the gamma and the detail
// levels, the in-game menu flag, the multiplayer game options, the small menu font's widths). It stands
// below the renderer, the world, sound and the level loader, so that they read it without the menus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kov::world {

// ---- The level to play ----

// The current level's name: at most 31 characters. Entry 0 of the environment-name table points at it,
// so the pointer stays the same for the program.
inline constexpr size_t kCurrentLevelNameSize = 32;
inline constexpr const char* kInitialLevelName = "zharbit6";
const char* CurrentLevelName();
// False, with the name unchanged, when it does not fit: a cut name would load another level.
bool SetCurrentLevelName(const char* name);

// The bonus game mode chosen in the menus; 22 none.
inline constexpr int32_t kBonusModeNone = 22;
int32_t BonusMode();
void SetBonusMode(int32_t mode);

// 1 when the program was started with "-debug": the debug menus, variables and saves.
int32_t DebugOption();
void SetDebugOption(int32_t debug);

// The five on/off options of the multiplayer game settings that a network game's start kit follows.
inline constexpr int kMultiplayerGameOptionCount = 5;
std::array<int32_t, kMultiplayerGameOptionCount>& MultiplayerGameOptions();

// ---- The live settings a profile carries ----

inline constexpr int kKeyColumnCount = 6;
inline constexpr int kKeyColumnSize = 32;
inline constexpr const char* kDefaultNetworkName = "DeadMeat";

// The settings the game uses, which the player's profile carries (frontend/user_profiles.h).
struct ProfileSettings {
    int32_t Gamma = 128;
    int32_t CDVolume = 127;
    int32_t EffectsVolume = 127;
    int32_t Option496 = 128;
    int32_t Option500 = 1;
    int32_t Option502 = 1;
    int32_t AutoWeaponChange = 1;
    int32_t FurtherDetail[4] = {};
    int32_t DetailSettings[6] = {};
    uint8_t KeyColumns[kKeyColumnCount][kKeyColumnSize] = {};
    int32_t MouseOptions[6] = {};
    int32_t JoystickOptions[13] = {};
    std::string NetworkName = kDefaultNetworkName;
};
ProfileSettings& LiveProfileSettings();

// The gamma setting of the options, 0..255; 128 leaves colours unchanged. It is the live profile
// setting, so that a game starts at the profile's.
int32_t GammaOption();

// ---- During a game ----

// Whether the in-game menu is open.
bool IsInGameMenuOpen();
void OpenInGameMenu();
void CloseInGameMenu();

// ---- The small menu font ----

// Pixel width of each character in the small menu font, indexed by the character as an unsigned byte;
// 0 until the menus measure their font's glyphs.
const std::array<int32_t, 256>& MenuFontWidths();
// Records one glyph's measured width.
void SetMenuFontWidth(unsigned char character, int32_t width);
// Every width back to 0.
void ResetMenuFontWidths();

// Level name, bonus mode, multiplayer options and the in-game menu flag back to program start, for tests
// (the live settings go back with the profiles, the font widths on their own).
void ResetGameOptions();
// The live settings back to their defaults.
void ResetLiveProfileSettings();

}  // namespace kov::world
