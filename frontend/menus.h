// The menus' services that other subsystems call. What the menus choose and others read (the level name,
// the bonus mode, the options) is in world/game_options.h.
//
// RunMainMenus runs the front end (frontend/menu_framework.h) between games; a level named on the
// command line with "-n" starts at once instead, and the program ends after it.
#pragma once

#include <cstdint>

#include "frontend/menu_framework.h"
#include "frontend/startup_logos.h"

namespace kov::frontend {


// ---- Between games ----


// Runs the menus until a game is to start (true) or the program is to end (false): true at once when a
// pending load of a save names a level to start (ApplySelectedSaveSlot); true once when the command line
// names a level with "-n" (the newest stored profile, or a fresh "DeadMeat", is then made current and
// applied) and false after that game; else the front end's loop, with the logos the first time.
bool RunMainMenus();

// ---- During a game ----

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
