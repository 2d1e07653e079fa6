#include "objects/objects_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

struct ObjectsState {
    int32_t liftLevelChangeRequested = 0;
};

ObjectsState& State() {
    static ObjectsState state;
    return state;
}

}  // namespace

void CreateLevelFloatingObjects() {
    shell::LogServiceCall("CreateLevelFloatingObjects");
}

int32_t LiftLevelChangeRequested() {
    return State().liftLevelChangeRequested;
}
void SetLiftLevelChangeRequested(int32_t requested) {
    State().liftLevelChangeRequested = requested;
}

void ChangeEnvironmentByLift() {
    shell::LogServiceCall("ChangeEnvironmentByLift");
}

void ResetObjectsServices() {
    State() = ObjectsState{};
}

}  // namespace kov::objects
