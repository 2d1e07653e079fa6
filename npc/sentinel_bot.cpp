#include "npc/sentinel_bot.h"

#include "world/behaviour_kinds.h"

namespace kov::npc {

SentinelData* GetSentinelData(const world::StrategyBlock* block) {
    if (block == nullptr || block->Kind != static_cast<int32_t>(world::BehaviourKind::SentinelBot)) return nullptr;
    return static_cast<SentinelData*>(block->BehaviourData);
}

}  // namespace kov::npc
