/*
 * Keeps one set of option values for the whole program and hands them out through plain functions.
 * All of them live in a single object that State() builds on first use, so a caller never meets
 * them before their defaults are in place. Scalars are copied in and out, while the multiplayer
 * options and live settings go out as references that callers change directly. Nothing here locks
 * or checks ranges, apart from the level name's length.
 */
#include "world/game_options.h"

#include <cstring>

namespace kov::world {
namespace {

struct GameOptionsState {
    char currentLevelName[kCurrentLevelNameSize] = {};
    int32_t bonusMode = kBonusModeNone;
    std::array<int32_t, kMultiplayerGameOptionCount> multiplayerOptions = {1, 1, 1, 1, 1};
    bool inGameMenuOpen = false;
    int32_t debugOption = 0;
    ProfileSettings live;
    std::array<int32_t, 256> fontWidths = {};

    GameOptionsState() { std::strcpy(currentLevelName, kInitialLevelName); }
};

GameOptionsState& State() {
    // Built on the first call, so it also works for callers that run during static initialisation.
    static GameOptionsState state;
    return state;
}

}  // namespace

const char* CurrentLevelName() {
    return State().currentLevelName;
}

bool SetCurrentLevelName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    // The terminator needs a byte too: with 32 bytes, 31 characters fit and 32 are refused.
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

int32_t DebugOption() {
    return State().debugOption;
}
void SetDebugOption(int32_t debug) {
    State().debugOption = debug;
}

std::array<int32_t, kMultiplayerGameOptionCount>& MultiplayerGameOptions() {
    return State().multiplayerOptions;
}

ProfileSettings& LiveProfileSettings() {
    return State().live;
}

int32_t GammaOption() {
    return State().live.Gamma;
}

bool IsInGameMenuOpen() {
    return State().inGameMenuOpen;
}
void OpenInGameMenu() {
    State().inGameMenuOpen = true;
}
void CloseInGameMenu() {
    State().inGameMenuOpen = false;
}

const std::array<int32_t, 256>& MenuFontWidths() {
    return State().fontWidths;
}
void SetMenuFontWidth(unsigned char character, int32_t width) {
    // The unsigned index spans 0..255, exactly the array's entries.
    State().fontWidths[character] = width;
}
void ResetMenuFontWidths() {
    State().fontWidths.fill(0);
}

void ResetGameOptions() {
    // The name buffer is kept in place: the environment-name table points at it.
    GameOptionsState& s = State();
    std::strcpy(s.currentLevelName, kInitialLevelName);
    s.bonusMode = kBonusModeNone;
    s.multiplayerOptions = {1, 1, 1, 1, 1};
    s.inGameMenuOpen = false;
    s.debugOption = 0;
}

void ResetLiveProfileSettings() {
    State().live = ProfileSettings{};
}

}  // namespace kov::world
