/*
 * Logs the request and nothing more; the block passed in is not read.
 */
#include "player/player_input_services.h"

#include "shell/core/call_log.h"

namespace kov::player {

void ToggleSentinelOwnership(world::StrategyBlock*) {
    shell::LogServiceCall("ToggleSentinelOwnership");
}

}  // namespace kov::player
