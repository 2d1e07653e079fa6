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

void NetGhostIsDamaged(world::StrategyBlock*, const player::DamageProfile*, int32_t, world::HModelSection*,
                       const shell::Vector3*) {
    shell::LogServiceCall("NetGhostIsDamaged");
}

void AddNetMsg_GhostHierarchyDamaged(world::StrategyBlock*, const player::DamageProfile*, int32_t, int32_t,
                                     const shell::Vector3*) {
    shell::LogServiceCall("AddNetMsg_GhostHierarchyDamaged");
}

int32_t GhostedKind(const world::StrategyBlock* ghost) {
    if (ghost == nullptr || ghost->BehaviourData == nullptr) return -1;
    return static_cast<const int32_t*>(ghost->BehaviourData)[2];
}

int32_t GhostedCorpseFormerKind(const world::StrategyBlock*) {
    return -1;
}

const char* GhostHitLocationName(const world::StrategyBlock*) {
    return nullptr;
}

bool IsFriendlyFireOff() {
    return Settings().friendlyFireOff;
}

void SetFriendlyFireOff(bool off) {
    Settings().friendlyFireOff = off;
}

}  // namespace kov::net
