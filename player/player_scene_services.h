// What the frame's drawing asks of the player's weapons and body. Least forms until the weapons exist:
// they write their names to the service call log.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// The weapon state machine and firing of the frame, after the frame's block list exists.
void UpdatePlayerWeapon();
// The player's reflection in a mirror level.
void DrawPlayersMirrorImage();

}  // namespace kov::player
