#include "player/player_vision_services.h"

#include "shell/core/maths.h"

namespace kov::player {
namespace {

struct VisionServicesState {
    Vector2D autoTargetScreen;
};

VisionServicesState& State() {
    static VisionServicesState state;
    return state;
}

}  // namespace

void RotateVector2D(Vector2D& v, int32_t angle) {
    const int32_t c = shell::CosineTable[angle & shell::kAngleMask];
    const int32_t s = shell::SineTable[angle & shell::kAngleMask];
    const int32_t x = shell::MultiplyFixed(v.x, c) - shell::MultiplyFixed(v.y, s);
    const int32_t y = shell::MultiplyFixed(v.y, c) + shell::MultiplyFixed(v.x, s);
    v = {x, y};
}

Vector2D& AutoTargetScreen() {
    return State().autoTargetScreen;
}

void ResetPlayerVisionServices() {
    State() = VisionServicesState{};
}

}  // namespace kov::player
