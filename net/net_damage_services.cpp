#include "net/net_damage_services.h"

#include "shell/core/call_log.h"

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

void AddNetMsg_MakeExplosion(const shell::Vector3&, int32_t) {
    shell::LogServiceCall("AddNetMsg_MakeExplosion");
}

bool IsFriendlyFireOff() {
    return Settings().friendlyFireOff;
}

void SetFriendlyFireOff(bool off) {
    Settings().friendlyFireOff = off;
}

}  // namespace kov::net
