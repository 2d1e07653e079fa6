// Test-only setters of the NPC code's least forms.
#pragma once

#include <cstdint>
#include <span>

#include "npc/far_locations.h"
#include "npc/npc_world_services.h"

namespace kov::npc {

// The sight a block reports (copied); null takes it away.
void SetZharkrinNpcSightForTesting(const world::StrategyBlock* block, const ZharkrinNpcSight* sight);

// What the NPC records say of a block until the NPC kinds keep them; null name: the kind's default.
struct NpcBodyFactsForTesting {
    bool android = false;
    int32_t vraskBodyKind = 0;
    const char* hitLocationName = nullptr;
};
void SetNpcBodyFactsForTesting(const world::StrategyBlock* block, const NpcBodyFactsForTesting& facts);
void ClearNpcBodyFactsForTesting();

}  // namespace kov::npc
