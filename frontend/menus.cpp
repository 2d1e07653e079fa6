#include "frontend/menus.h"

#include <array>
#include <cstring>

#include "frontend/level_names.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "player/key_config.h"
#include "player/player_status.h"
#include "render/image_loader.h"
#include "render/images.h"
#include "shell/core/call_log.h"
#include "shell/win_main.h"
#include "world/game_options.h"
#include "world/world_services.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

struct MenuState {
    bool commandLineGameStarted = false;
    int32_t loadStartedFor = world::kNoPendingSlot;  // the load slot the last game was started for
};

MenuState& State() {
    static MenuState state;
    return state;
}

// The profile page's first entry and the main menu's, until the pages are built: the newest stored
// profile, else a fresh one under the name an empty typed name gets; its settings become the live
// ones and it is stored.
void ChooseStartingProfile() {
    if (CurrentUserProfile()) return;
    CreateUserProfile();
    const bool stored = UserProfileCount() > 1;
    UserProfile* profile = UserProfileAt(stored ? 1 : 0);
    if (!profile) return;
    if (!stored) {
        std::memset(profile->Name, 0, sizeof profile->Name);
        std::strncpy(profile->Name, world::kDefaultNetworkName, sizeof profile->Name - 1);
    }
    SetCurrentUserProfile(profile);
    ApplyProfileSettings();
    // A missing profile folder leaves the profile unstored; its saves still carry its name.
    SaveUserProfile(profile);
}

}  // namespace


void ResetStartupLogosShown() {
    shell::LogServiceCall("ResetStartupLogosShown");
}

void AddTypedMenuCharacter(char) {
    shell::LogServiceCall("AddTypedMenuCharacter");
}

bool RunMainMenus() {
    shell::LogServiceCall("RunMainMenus");
    // A fresh profile's keys are the default tables, which the key file may replace.
    player::LoadDefaultKeyConfig();
    MenuState& s = State();
    // A game started for a load that ended with the same load still pending never carried it out (no
    // player came, the frame limit came first): it is not started again.
    if (s.loadStartedFor != world::kNoPendingSlot && world::PendingLoadSlot() == s.loadStartedFor)
        world::SetPendingLoadSlot(world::kNoPendingSlot);
    s.loadStartedFor = world::kNoPendingSlot;
    // A load of another level's save ended the last game: its level starts now.
    if (ApplySelectedSaveSlot()) {
        s.loadStartedFor = world::PendingLoadSlot();
        return true;
    }
    if (s.commandLineGameStarted) return false;
    if (!shell::ReadCommandLine(shell::GameCommandLine()).levelName) return false;
    s.commandLineGameStarted = true;
    ChooseStartingProfile();
    // The level that starts is the species' current episode level, so its saves say which level they are.
    const int32_t species = world::GameState().Species;
    if (const int32_t n = FindEpisodeLevel(species, world::CurrentLevelName()); n >= 0)
        CurrentSpeciesLevelIndex()[static_cast<size_t>(species)] = n;
    return true;
}

bool UpdateInGameMenu() {
    shell::LogServiceCall("UpdateInGameMenu");
    return world::IsInGameMenuOpen();
}

void ClearPlayerFrameFlags() {
    shell::LogServiceCall("ClearPlayerFrameFlags");
    player::GetPlayerStatus().ObjectFlags = 0;
}

void ResetMenus() {
    State() = MenuState{};
    world::ResetGameOptions();
}

}  // namespace kov::frontend
