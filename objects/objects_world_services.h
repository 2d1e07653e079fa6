// The level objects' and effects' services the world core calls for display blocks and near and far.
// Until they exist each is a least form that writes its name to the service call log.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::objects {

// Returns a special-effect block to its pool when its display block is destroyed.
void DeallocateSfxBlock(void* effect);
// Whether a platform lift (kind 18) is moving (its state is 2 or 3); a moving lift stays drawn.
int32_t IsPlatformLiftMoving(const world::StrategyBlock* block);

}  // namespace kov::objects
