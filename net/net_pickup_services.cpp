/*
 * Reports no pickup item for a ghost, leaving both outputs untouched, and clears nothing.
 */
#include "net/net_pickup_services.h"

#include "shell/core/call_log.h"

namespace kov::net {

bool GetGhostPickupItem(const world::StrategyBlock*, int32_t&, int32_t&) {
    return false;
}

void ClearGhostPickupItem(world::StrategyBlock*) {}

}  // namespace kov::net
