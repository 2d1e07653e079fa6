// What the inventory asks of the Zharkrin's thrown disc (kind 34): where its "disk" section lies once it
// has come to rest, its hum, and the release of its model and record when it becomes a pickup.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::objects {

struct ThrownDiscRestingPlace {
    shell::Vector3 Position;
    shell::Matrix3 Orientation;
    int32_t ShapeIndex = -1;
};

// The place and shape of the disc's "disk" section; false when its model has none.
bool GetThrownDiscRestingPlace(const world::StrategyBlock* disc, ThrownDiscRestingPlace& place);
void StopThrownDiscHum(world::StrategyBlock* disc);
// Stops the hum, destroys the model and frees the disc's record; the block's data becomes null.
void ReleaseThrownDisc(world::StrategyBlock* disc);

}  // namespace kov::objects
