#include "net/net_damage_services.h"

#include "shell/core/call_log.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

struct DamageSettings {
    bool friendlyFireOff = false;
};

DamageSettings& Settings() {
    static DamageSettings settings;
    return settings;
}

}  // namespace

void AddNetMsg_LocalObjectDamaged(world::StrategyBlock*, const player::DamageProfile*, int32_t, int32_t, int32_t,
                                  int32_t, const shell::Vector3*) {
    shell::LogServiceCall("AddNetMsg_LocalObjectDamaged");
}
void AddNetMsg_LocalObjectOnFire(world::StrategyBlock*) {
    shell::LogServiceCall("AddNetMsg_LocalObjectOnFire");
}

void AddNetMsg_GhostHierarchyDamaged(world::StrategyBlock*, const player::DamageProfile*, int32_t, int32_t,
                                     const shell::Vector3*) {
    shell::LogServiceCall("AddNetMsg_GhostHierarchyDamaged");
}


bool IsFriendlyFireOff() {
    return Settings().friendlyFireOff;
}

void SetFriendlyFireOff(bool off) {
    Settings().friendlyFireOff = off;
}

}  // namespace kov::net
