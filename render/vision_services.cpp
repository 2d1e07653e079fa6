/*
 * Keeps the mode and flash in one static record, both starting at 0; setters store the value as
 * given, and a reset puts a fresh record in place.
 */
#include "render/vision_services.h"

namespace kov::render {
namespace {

struct VisionState {
    int32_t mode = 0;
    int32_t flash = 0;
};

VisionState& State() {
    static VisionState state;
    return state;
}

}  // namespace

int32_t VisionMode() {
    return State().mode;
}

void SetVisionMode(int32_t mode) {
    State().mode = mode;
}

int32_t VisionFlash() {
    return State().flash;
}

void SetVisionFlash(int32_t flash) {
    State().flash = flash;
}

void ResetVisionServices() {
    State() = VisionState{};
}

}  // namespace kov::render
