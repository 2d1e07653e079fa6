// What the player's keys start that other parts of the player own: the Sentinel's owner. Least form until
// it exists: it writes its name to the service call log.
#pragma once

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

void ToggleSentinelOwnership(world::StrategyBlock* sentinel);

}  // namespace kov::player
