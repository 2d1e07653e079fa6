/*
 * Holds one friendly-fire switch for the whole process, created on first use; friendly fire stays
 * on until the setter is called with true.
 */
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


bool IsFriendlyFireOff() {
    return Settings().friendlyFireOff;
}

void SetFriendlyFireOff(bool off) {
    Settings().friendlyFireOff = off;
}

}  // namespace kov::net
