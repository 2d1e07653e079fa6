#include "frontend/menus.h"

#include <cstring>

#include "shell/core/call_log.h"
#include "shell/win_main.h"

namespace kov::frontend {
namespace {

std::array<int32_t, 256>& Widths() {
    static std::array<int32_t, 256> widths = {};
    return widths;
}

struct MenuState {
    char currentLevelName[kCurrentLevelNameSize] = {};
    bool commandLineGameStarted = false;
    bool inGameMenuOpen = false;
    int32_t bonusMode = kBonusModeNone;
    int32_t gamma = 128;
    std::array<int32_t, kMultiplayerGameOptionCount> multiplayerOptions = {1, 1, 1, 1, 1};

    MenuState() { std::strcpy(currentLevelName, kInitialLevelName); }
};

MenuState& State() {
    static MenuState state;
    return state;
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
    if (s.commandLineGameStarted) return false;
    if (!shell::ReadCommandLine(shell::GameCommandLine()).levelName) return false;
    s.commandLineGameStarted = true;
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
    return State().gamma;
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
    s.inGameMenuOpen = false;
    s.bonusMode = kBonusModeNone;
    s.gamma = 128;
}

}  // namespace kov::frontend
