// Test-only setters of the NPC code's least forms.
#pragma once

#include <cstdint>
#include <span>

#include "npc/far_locations.h"

namespace kov::npc {

// What the NPC records say of a block until the NPC kinds keep them; null name: the kind's default.
struct NpcBodyFactsForTesting {
    bool android = false;
    int32_t vraskBodyKind = 0;
    const char* hitLocationName = nullptr;
};
void SetNpcBodyFactsForTesting(const world::StrategyBlock* block, const NpcBodyFactsForTesting& facts);
void ClearNpcBodyFactsForTesting();

}  // namespace kov::npc
