/*
 * Records that a hit arrived; the four arguments are ignored and health stays unchanged here.
 */
#include "player/player_hurt_services.h"

#include "shell/core/call_log.h"

namespace kov::player {

void PlayerIsDamaged(world::StrategyBlock*, const DamageProfile*, int32_t, const shell::Vector3*) {
    shell::LogServiceCall("PlayerIsDamaged");
}

}  // namespace kov::player
