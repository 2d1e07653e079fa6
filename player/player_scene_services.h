// What the frame's drawing asks of the player's body. Least form until the mirror image exists: it
// writes its name to the service call log.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// The player's reflection in a mirror level.
void DrawPlayersMirrorImage();

}  // namespace kov::player
