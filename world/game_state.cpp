/*
 * Holds the game-wide record, flags byte and scales in one object, built with its defaults on
 * first use. Callers change the record through its reference and the rest through setters, which
 * store values unchecked.
 */
#include "world/game_state.h"

#include "shell/core/maths.h"

namespace kov::world {
namespace {

struct GameStateStore {
    GameStateRecord gameState;
    uint8_t gameFlags = 0;
    int32_t screenWidthScale = shell::kFixedOne;
    int32_t leanScale = shell::kFixedOne;
    int32_t pulseLevel = 64;
};

GameStateStore& State() {
    static GameStateStore state;
    return state;
}

}  // namespace

GameStateRecord& GameState() {
    return State().gameState;
}

uint8_t GameFlags() {
    return State().gameFlags;
}
void SetGameFlags(uint8_t flags) {
    State().gameFlags = flags;
}
void SetGameFlagBits(uint8_t bits) {
    State().gameFlags |= bits;
}
void ClearGameFlagBits(uint8_t bits) {
    State().gameFlags &= static_cast<uint8_t>(~bits);
}

int32_t ScreenWidthScale() {
    return State().screenWidthScale;
}
void SetScreenWidthScale(int32_t scale) {
    State().screenWidthScale = scale;
}
int32_t LeanScale() {
    return State().leanScale;
}
void SetLeanScale(int32_t scale) {
    State().leanScale = scale;
}
int32_t* LeanScaleWord() {
    return &State().leanScale;
}

int32_t PulseLevel() {
    return State().pulseLevel;
}
void SetPulseLevel(int32_t level) {
    State().pulseLevel = level;
}

void ResetGameState() {
    // Assigns into the existing object, so the reference from GameState() and the pointer from
    // LeanScaleWord() stay valid and read the defaults afterwards.
    State() = GameStateStore{};
}

}  // namespace kov::world
