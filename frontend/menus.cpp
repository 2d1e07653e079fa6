#include "frontend/menus.h"

#include <cstring>

#include "frontend/level_names.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/game_flow.h"
#include "shell/win_main.h"
#include "world/world_services.h"

namespace kov::frontend {
namespace {

std::array<int32_t, 256>& Widths() {
    static std::array<int32_t, 256> widths = {};
    return widths;
}

struct MenuState {
    char currentLevelName[kCurrentLevelNameSize] = {};
    bool commandLineGameStarted = false;
    int32_t loadStartedFor = world::kNoPendingSlot;  // the load slot the last game was started for
    bool inGameMenuOpen = false;
    int32_t bonusMode = kBonusModeNone;
    std::array<int32_t, kMultiplayerGameOptionCount> multiplayerOptions = {1, 1, 1, 1, 1};

    MenuState() { std::strcpy(currentLevelName, kInitialLevelName); }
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
        std::strncpy(profile->Name, kDefaultNetworkName, sizeof profile->Name - 1);
    }
    SetCurrentUserProfile(profile);
    ApplyProfileSettings();
    // A missing profile folder leaves the profile unstored; its saves still carry its name.
    SaveUserProfile(profile);
}

}  // namespace

const std::array<int32_t, 256>& MenuFontWidths() {
    return Widths();
}

void SetMenuFontWidth(unsigned char character, int32_t width) {
    Widths()[character] = width;
}

void ResetMenuFontWidths() {
    Widths().fill(0);
}

void ResetStartupLogosShown() {
    shell::LogServiceCall("ResetStartupLogosShown");
}

void BuildMultiplayerLevelLists() {
    shell::LogServiceCall("BuildMultiplayerLevelLists");
}

void AddTypedMenuCharacter(char) {
    shell::LogServiceCall("AddTypedMenuCharacter");
}

bool RunMainMenus() {
    shell::LogServiceCall("RunMainMenus");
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
    const int32_t species = shell::GameState().Species;
    if (const int32_t n = FindEpisodeLevel(species, CurrentLevelName()); n >= 0)
        CurrentSpeciesLevelIndex()[static_cast<size_t>(species)] = n;
    return true;
}

const char* CurrentLevelName() {
    return State().currentLevelName;
}

bool SetCurrentLevelName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length >= kCurrentLevelNameSize) return false;
    std::memcpy(State().currentLevelName, name, length + 1);
    return true;
}

int32_t BonusMode() {
    return State().bonusMode;
}
void SetBonusMode(int32_t mode) {
    State().bonusMode = mode;
}

int32_t GammaOption() {
    // The options' gamma is the live profile setting, so that a game starts at the profile's.
    return LiveProfileSettings().Gamma;
}

bool IsInGameMenuOpen() {
    return State().inGameMenuOpen;
}

bool UpdateInGameMenu() {
    shell::LogServiceCall("UpdateInGameMenu");
    return State().inGameMenuOpen;
}

void OpenInGameMenu() {
    State().inGameMenuOpen = true;
}
void CloseInGameMenu() {
    State().inGameMenuOpen = false;
}

void ClearPlayerFrameFlags() {
    shell::LogServiceCall("ClearPlayerFrameFlags");
    player::GetPlayerStatus().ObjectFlags = 0;
}

std::array<int32_t, kMultiplayerGameOptionCount>& MultiplayerGameOptions() {
    return State().multiplayerOptions;
}

void DrawMenuDescriptionLines(int32_t, int32_t) {
    shell::LogServiceCall("DrawMenuDescriptionLines");
}

void ResetMenus() {
    // The buffer is kept in place: the environment-name table points at it.
    MenuState& s = State();
    s.multiplayerOptions = {1, 1, 1, 1, 1};
    std::strcpy(s.currentLevelName, kInitialLevelName);
    s.commandLineGameStarted = false;
    s.loadStartedFor = world::kNoPendingSlot;
    s.inGameMenuOpen = false;
    s.bonusMode = kBonusModeNone;
}

}  // namespace kov::frontend
