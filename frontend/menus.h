// The menus' services that other subsystems call. What the menus choose and others read (the level name,
// the bonus mode, the options) is in world/game_options.h.
//
// The menu pages themselves are not built yet: RunMainMenus starts the one level named on the command
// line with "-n" and then ends the program, and the in-game menu is a state that only OpenInGameMenu and
// CloseInGameMenu change.
#pragma once

#include <cstdint>

namespace kov::frontend {


// ---- Between games ----

// Makes the next menu entry play the start-up logos again.
void ResetStartupLogosShown();

// The window procedure's typed characters, for the menus' text fields (codes 32 and above are kept).
void AddTypedMenuCharacter(char character);

// Runs the menus until a game is to start (true) or the program is to end (false). For now: true when a
// pending load of a save names a level to start (ApplySelectedSaveSlot), else true once when the command
// line names a level with "-n" (the newest stored profile, or a fresh "DeadMeat", is then made current and
// applied), false thereafter and when it names none.
bool RunMainMenus();

// ---- During a game ----

// Whether the in-game menu (world/game_options.h) is open after this frame's input, drawing it when open.
bool UpdateInGameMenu();

// Every game frame: clears the player's frame flag word.
void ClearPlayerFrameFlags();

// The player's profile (frontend/user_profiles.h); null until the profile page chooses one.
struct UserProfile;
UserProfile* CurrentUserProfile();
// Turns the profile's newly opened environment marks into opened ones; nothing without a profile.
void ConfirmNewEnvironmentUnlocks(UserProfile* profile);

// Back to the state at program start, with the game options (world/game_options.h) but not the font
// widths, for tests.
void ResetMenus();

}  // namespace kov::frontend
