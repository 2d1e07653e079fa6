/*
 * Keeps the console's player settings, the frag-table timer and the Zharkrin zoom in one static
 * record that is reached through accessors.
 */
#include "player/player_game_services.h"

#include "shell/core/call_log.h"

namespace kov::player {
namespace {

struct PlayerGameState {
    PlayerSettings settings;
    int32_t fragTableTimer = 0;
    ZharkrinZoom zoom;
};

// Built on the first call and never moved, so references from the getters stay valid.
PlayerGameState& State() {
    static PlayerGameState state;
    return state;
}

}  // namespace

PlayerSettings& GetPlayerSettings() {
    return State().settings;
}

int32_t FragTableTimer() {
    return State().fragTableTimer;
}
void SetFragTableTimer(int32_t time) {
    State().fragTableTimer = time;
}

ZharkrinZoom& GetZharkrinZoom() {
    return State().zoom;
}

void ResetPlayerGameServices() {
    State() = PlayerGameState{};
}

}  // namespace kov::player
