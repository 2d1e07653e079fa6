#include "net/net_pickup_services.h"

#include "shell/core/call_log.h"

namespace kov::net {

void AddNetMsg_LocalObjectDestroyed(world::StrategyBlock*) {
    shell::LogServiceCall("AddNetMsg_LocalObjectDestroyed");
}

void AddNetMsg_LocalObjectDestroyed_Request(world::StrategyBlock*) {
    shell::LogServiceCall("AddNetMsg_LocalObjectDestroyed_Request");
}

void AddNetMsg_ObjectPickedUp(const world::StrategyBlock*) {
    shell::LogServiceCall("AddNetMsg_ObjectPickedUp");
}

bool GetGhostPickupItem(const world::StrategyBlock*, int32_t&, int32_t&) {
    return false;
}

void ClearGhostPickupItem(world::StrategyBlock*) {}

void AddNetMsg_CreateWeapon(const world::StrategyBlock*, const shell::Vector3&, int32_t) {
    shell::LogServiceCall("AddNetMsg_CreateWeapon");
}

}  // namespace kov::net
