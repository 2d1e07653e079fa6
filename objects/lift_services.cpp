/*
 * Holds one screen tint record for the whole program, created on first use and handed out by
 * reference.
 */
#include "objects/lift_services.h"

#include "objects/track_controller.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"

namespace kov::objects {
namespace {

struct LiftServicesState {
    render::ScreenTint tint;
};

LiftServicesState& State() {
    static LiftServicesState state;
    return state;
}

}  // namespace


void ResetLiftServices() {
    // Assigning defaults in place keeps references from GetScreenTint valid.
    State() = LiftServicesState{};
}

}  // namespace kov::objects


namespace kov::render {
ScreenTint& GetScreenTint() {
    return objects::State().tint;
}
}  // namespace kov::render
