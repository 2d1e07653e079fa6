/*
 * Holds one attacker id in a function-local static, built on first use and put back to 0 by the
 * reset; the other two queries return a constant 0.
 */
#include "objects/placed_object_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

struct ServicesState {
    int32_t lastAttacker = 0;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

}  // namespace

void SetLastAttackerId(int32_t id) {
    State().lastAttacker = id;
}

int32_t LastAttackerId() {
    return State().lastAttacker;
}

int32_t LocalPlayerNetworkId() {
    return 0;
}

int32_t BreakableLightsOption() {
    return 0;
}

void ResetPlacedObjectServices() {
    State() = ServicesState{};
}

}  // namespace kov::objects
