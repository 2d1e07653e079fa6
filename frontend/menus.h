// The menus' services that other subsystems call or read.
//
// The menu pages themselves are not built yet: RunMainMenus starts the one level named on the command
// line with "-n" and then ends the program, and the in-game menu is a state that only OpenInGameMenu and
// CloseInGameMenu change. The small menu font's width table is real; the menus fill it when they measure
// their font's glyphs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kov::frontend {

// Pixel width of each character in the small menu font, indexed by the character as an unsigned byte;
// 0 until the font is measured.
const std::array<int32_t, 256>& MenuFontWidths();

// Records one glyph's measured width.
void SetMenuFontWidth(unsigned char character, int32_t width);

// Every width back to 0.
void ResetMenuFontWidths();

// Measures the small menu font from its loaded image (16 x 16 cells of 16 pixels from character 32): a
// glyph is as wide as its ink plus one pixel of gap, a space a third of a cell; a cell without ink has
// no width. An image without pixels leaves the table as it was.
void MeasureMenuFontWidths(int32_t image);

// ---- Between games ----

// Makes the next menu entry play the start-up logos again.
void ResetStartupLogosShown();
// Start-up: scans the custom level files and builds the multiplayer and co-operative level lists.
void BuildMultiplayerLevelLists();

// The window procedure's typed characters, for the menus' text fields (codes 32 and above are kept).
void AddTypedMenuCharacter(char character);

// Runs the menus until a game is to start (true) or the program is to end (false). For now: true when a
// pending load of a save names a level to start (ApplySelectedSaveSlot), else true once when the command
// line names a level with "-n" (the newest stored profile, or a fresh "DeadMeat", is then made current and
// applied), false thereafter and when it names none.
bool RunMainMenus();

// The menus' level-name buffer: a name of at most 31 characters. Entry 0 of the environment-name table
// points at it, so the pointer stays the same for the program.
inline constexpr size_t kCurrentLevelNameSize = 32;
inline constexpr const char* kInitialLevelName = "zharbit6";
const char* CurrentLevelName();
// False, with the name unchanged, when it does not fit: a cut name would load another level.
bool SetCurrentLevelName(const char* name);


// The bonus game mode chosen in the menus; 22 none.
inline constexpr int32_t kBonusModeNone = 22;
int32_t BonusMode();
void SetBonusMode(int32_t mode);

// The gamma setting of the options, 0..255; 128 leaves colours unchanged.
int32_t GammaOption();

// ---- During a game ----

// Whether the in-game menu is open.
bool IsInGameMenuOpen();
// Whether the in-game menu is open after this frame's input, drawing it when open.
bool UpdateInGameMenu();
void OpenInGameMenu();
void CloseInGameMenu();

// Level start and restart: clears every statistics counter and the play-time clock
// (frontend/statistics_counters.h).
void ResetLevelStatistics();
// Every game frame: clears the player's frame flag word.
void ClearPlayerFrameFlags();

// The player's profile (frontend/user_profiles.h); null until the profile page chooses one.
struct UserProfile;
UserProfile* CurrentUserProfile();
// Turns the profile's newly opened environment marks into opened ones; nothing without a profile.
void ConfirmNewEnvironmentUnlocks(UserProfile* profile);

// The five on/off options of the multiplayer game settings that a network game's start kit follows.
inline constexpr int kMultiplayerGameOptionCount = 5;
std::array<int32_t, kMultiplayerGameOptionCount>& MultiplayerGameOptions();

// The five-line description of the chosen level, drawn from y at the given strength (16.16, 1.0 full).
void DrawMenuDescriptionLines(int32_t y, int32_t strength);

// Back to the state at program start (the font widths excepted), for tests.
void ResetMenus();

}  // namespace kov::frontend
