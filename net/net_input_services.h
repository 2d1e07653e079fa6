// What the player's operate action tells the network game. A least form until the message writers
// exist: it writes its name to the service call log.
#pragma once

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// A binary or link switch the player operates, told to the peers before it is operated here.
void AddNetMsg_LOSRequestBinarySwitch(world::StrategyBlock* block);

}  // namespace kov::net
