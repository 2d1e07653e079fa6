/*
 * Holds the game-time phase in a function-local static and passes it through unchanged: the setter
 * stores any value without reducing it to one turn.
 */
#include "render/vision_mode_services.h"

#include "shell/core/call_log.h"

namespace kov::render {
namespace {

struct VisionServicesState {
    int32_t phase = 0;
};

VisionServicesState& State() {
    static VisionServicesState state;
    return state;
}

}  // namespace

int32_t GameTimePhase() {
    return State().phase;
}
void SetGameTimePhase(int32_t phase) {
    shell::LogServiceCall("SetGameTimePhase");
    State().phase = phase;
}
void ResetVisionModeServices() {
    State() = VisionServicesState{};
}

}  // namespace kov::render
