/*
 * One static state holds the flags and the local id. The flags are handed out by reference, so
 * callers change bits in place and a reset shows through it.
 */
#include "net/net_dynamics_services.h"

namespace kov::net {
namespace {

struct State {
    uint32_t playerStateFlags = 0;
    int32_t localPlayerId = 0;
};

State& GetState() {
    static State state;
    return state;
}

}  // namespace

uint32_t& PlayerStateFlags() {
    return GetState().playerStateFlags;
}

int32_t LocalPlayerNetworkId() {
    return GetState().localPlayerId;
}

void SetLocalPlayerNetworkId(int32_t id) {
    GetState().localPlayerId = id;
}

void ResetNetDynamicsServices() {
    GetState() = State{};
}

}  // namespace kov::net
