/*
 * Reports no patrol path, -1 and -1, for every generator.
 */
#include "npc/marine_services.h"

namespace kov::npc {

void GetGeneratorPath(const world::StrategyBlock*, int32_t& pathIndex, int32_t& pathPosition) {
    pathIndex = -1;
    pathPosition = -1;
}

}  // namespace kov::npc
