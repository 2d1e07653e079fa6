/*
 * Holds three per-frame values in one static record built at first use. ViewShakeAngles returns a
 * reference into that record, so a caller writes the shake in place and ResetLightViewServices
 * zeroes what the reference shows.
 */
#include "render/light_view_services.h"

namespace kov::render {
namespace {

struct LightViewState {
    int32_t mirrorLineX = -298;
    bool mirrorLight = false;
    shell::EulerAngles shake;
};

LightViewState& State() {
    static LightViewState state;
    return state;
}

}  // namespace

int32_t MirrorLineX() {
    return State().mirrorLineX;
}
void SetMirrorLineX(int32_t x) {
    State().mirrorLineX = x;
}
bool MirrorLightFlag() {
    return State().mirrorLight;
}
void SetMirrorLightFlag(bool on) {
    State().mirrorLight = on;
}
shell::EulerAngles& ViewShakeAngles() {
    return State().shake;
}
void ResetLightViewServices() {
    State() = LightViewState{};
}

}  // namespace kov::render
