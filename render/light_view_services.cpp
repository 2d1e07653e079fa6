#include "render/light_view_services.h"

#include "shell/core/call_log.h"

namespace kov::render {
namespace {

struct LightViewState {
    int32_t visionMode = 0;
    int32_t mirrorLineX = -298;
    bool mirrorLight = false;
    shell::EulerAngles shake;
};

LightViewState& State() {
    static LightViewState state;
    return state;
}

}  // namespace

int32_t VisionMode() {
    return State().visionMode;
}
void SetVisionMode(int32_t mode) {
    shell::LogServiceCall("SetVisionMode");
    State().visionMode = mode;
}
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
