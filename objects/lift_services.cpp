#include "objects/lift_services.h"

#include "objects/track_controller.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"

namespace kov::objects {
namespace {

struct LiftServicesState {
    int32_t netMessages = 0;
    render::ScreenTint tint;
};

LiftServicesState& State() {
    static LiftServicesState state;
    return state;
}

}  // namespace


void ResetLiftServices() {
    State() = LiftServicesState{};
}

}  // namespace kov::objects

namespace kov::net {
void AddNetMsg_PlatformLiftState(world::StrategyBlock*) {
    ++objects::State().netMessages;
}
void AddNetMsg_RequestPlatformLiftActivate(world::StrategyBlock*) {
    ++objects::State().netMessages;
}
int32_t PlatformLiftMessagesWritten() {
    return objects::State().netMessages;
}
}  // namespace kov::net

namespace kov::render {
ScreenTint& GetScreenTint() {
    return objects::State().tint;
}
}  // namespace kov::render
