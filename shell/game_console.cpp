#include "shell/game_console.h"

#include "shell/core/maths.h"
#include "shell/frametime.h"
#include "shell/game_flow.h"

namespace kov::shell {
namespace {

struct GameConsoleState {
    uint32_t debugDisplayFlags = 0;
    int32_t soundPlayEnabled = 1;
};

GameConsoleState& State() {
    static GameConsoleState state;
    return state;
}

}  // namespace

void RegisterGameConsoleVariables() {
    SetGameSpeed(kFixedOne);
    SetLeanScale(GameState().Species == kSpeciesVrask ? 3 * kFixedOne : kFixedOne);
    State().soundPlayEnabled = 1;
}

void RegisterGameConsoleCommands() {
    State().debugDisplayFlags &= ~0x3FFu;
}

uint32_t DebugDisplayFlags() {
    return State().debugDisplayFlags;
}
void SetDebugDisplayFlags(uint32_t flags) {
    State().debugDisplayFlags = flags;
}

int32_t SoundPlayEnabled() {
    return State().soundPlayEnabled;
}
void SetSoundPlayEnabled(int32_t enabled) {
    State().soundPlayEnabled = enabled;
}

void ResetGameConsole() {
    State() = GameConsoleState{};
}

}  // namespace kov::shell
