/*
 * Keeps the table of environment names and answers the shell's calls for level set-up, restart and
 * teardown. Each of those calls first writes its name to the service call log, so the log shows
 * their order. A restart goes through InitialiseLevelObjects, and so leaves two entries.
 */
#include "level/level_services.h"

#include <array>

#include "player/player_services.h"
#include "render/display.h"
#include "shell/core/call_log.h"
#include "shell/frametime.h"
#include "shell/game_flow.h"

namespace kov::level {
namespace {

// The position in this list is the environment number, so the order matters: GEN1 is 0, MEDLAB 4
// and DM10 33. Too few names would still compile and leave null entries at the end.
constexpr std::array<const char*, kEnvironmentCount> kEnvironmentNames = {
    "GEN1",    "GEN2",    "GEN3", "GEN4", "MEDLAB",  "CMC1",     "CMC2",    "CMC3",   "CMC4",
    "CMC5",    "CMC6",    "SP1",  "SP2",  "SP3",     "RND1",     "RND2",    "RND3",   "RND4",
    "MPS01",   "MPS02",   "MPS3", "MPS4", "SURFACE", "ENTRANCE", "VERTIGO", "TOWERS", "INVASION",
    "SHAFTED", "RANCOUR", "DM6",  "DM7",  "DM8",     "DM9",      "DM10"};

struct LevelState {
    // A changeable copy, so entry 0 can be redirected while the constant table keeps its default.
    std::array<const char*, kEnvironmentCount> environmentNames = kEnvironmentNames;
};

LevelState& State() {
    static LevelState state;
    return state;
}

}  // namespace

// The span views the static table itself, so a later change of entry 0 shows through spans already
// handed out.
std::span<const char* const, kEnvironmentCount> EnvironmentNameTable() {
    return State().environmentNames;
}

void SetFirstEnvironmentName(const char* name) {
    // Only the pointer is stored, not the text; null brings the built-in name back.
    State().environmentNames[0] = name ? name : kEnvironmentNames[0];
}

void SetStartupDefaults() {
    shell::LogServiceCall("SetStartupDefaults");
    render::VideoSettings settings;
    settings.modeKind = shell::GameState().DefaultVideoMode;
    settings.windowed = 0;
    settings.further = {0, 1, 0, 0};
    render::SetVideoSettings(settings);
}

void LoadHUDRifs() {
    shell::LogServiceCall("LoadHUDRifs");
}
void UnloadHUDRifs() {
    shell::LogServiceCall("UnloadHUDRifs");
}
void LoadCurrentLevelRif() {
    shell::LogServiceCall("LoadCurrentLevelRif");
}
void WaitForKeyAfterLoading() {
    shell::LogServiceCall("WaitForKeyAfterLoading");
}

void InitialiseLevelObjects() {
    shell::LogServiceCall("InitialiseLevelObjects");
    // The empty world's one inhabitant.
    player::InitialisePlayer(player::PlayerStrategyBlock(), 1);
}

void CreateLevelStrategyBlocks() {
    shell::LogServiceCall("CreateLevelStrategyBlocks");
}
void AssignDecalsToModules() {
    shell::LogServiceCall("AssignDecalsToModules");
}

void RestartCurrentLevel() {
    shell::LogServiceCall("RestartCurrentLevel");
    InitialiseLevelObjects();
    shell::ResetFrameCounter();
}

int32_t Destroy_CurrentEnvironment() {
    shell::LogServiceCall("Destroy_CurrentEnvironment");
    return 0;
}

void EndNPCs() {
    shell::LogServiceCall("EndNPCs");
}

void ResetLevelServices() {
    State() = LevelState{};
}

}  // namespace kov::level
