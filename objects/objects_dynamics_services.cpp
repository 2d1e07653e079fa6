/*
 * Keeps a count of trail segments asked for and a collision switch value in one shared state.
 * Adding a segment only logs and counts; the dynamics block passed in is not read.
 */
#include "objects/objects_dynamics_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

struct State {
    int32_t trailSegments = 0;
    uint32_t collisionSwitch = 0;
};

State& GetState() {
    static State state;
    return state;
}

}  // namespace

void AddVelocityTrailSegment(const world::DYNBLOCK*) {
    shell::LogServiceCall("AddVelocityTrailSegment");
    ++GetState().trailSegments;
}

int32_t CountTrailSegmentsAdded() {
    return GetState().trailSegments;
}

uint32_t ParticleCollisionSwitch() {
    return GetState().collisionSwitch;
}

void SetParticleCollisionSwitch(uint32_t value) {
    GetState().collisionSwitch = value;
}

void ResetObjectsDynamicsServices() {
    // Puts both the count and the switch back to 0.
    GetState() = State{};
}

}  // namespace kov::objects
