// What the player's keys start that other parts of the player own: the message history and the Sentinel's
// owner. Least forms until those parts exist: they write their names to the service
// call log.
#pragma once

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

void ShowMessageHistoryEntry();
void ToggleSentinelOwnership(world::StrategyBlock* sentinel);

}  // namespace kov::player
