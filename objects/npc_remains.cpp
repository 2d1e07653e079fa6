/*
 * Finds what a dying NPC leaves by asking the marine, Kurvanth, Zharkrin, Sentinel and Vrask code
 * in turn and stopping at the first that answers true. A map keyed by block pointer, which tests
 * fill, is asked last, so an NPC's own record wins over a test entry for the same block.
 */
#include "objects/npc_remains.h"

#include <unordered_map>

#include "npc/kurvanth_npc.h"
#include "npc/marine_damage.h"
#include "npc/sentinel_bot.h"
#include "npc/vrask_npc.h"
#include "npc/zharkrin_npc.h"

namespace kov::objects {
namespace {

std::unordered_map<const world::StrategyBlock*, NPCRemains>& RemainsForTesting() {
    static std::unordered_map<const world::StrategyBlock*, NPCRemains> remains;
    return remains;
}

}  // namespace

bool GetNPCRemains(world::StrategyBlock* block, NPCRemains& out) {
    if (npc::GetMarineRemains(block, out)) return true;
    if (npc::GetKurvanthRemains(block, out)) return true;
    if (npc::GetZharkrinRemains(block, out)) return true;
    if (npc::GetSentinelRemains(block, out)) return true;
    if (npc::GetVraskRemains(block, out.Model, out.GibValue, out.BodyKind, out.State, out.Sounds)) return true;
    const auto it = RemainsForTesting().find(block);
    if (it == RemainsForTesting().end()) return false;
    out = it->second;
    return true;
}

void ReleaseNPCRemains(world::StrategyBlock* block) {
    // Erasing a block that has no entry does nothing, so the caller need not check first.
    RemainsForTesting().erase(block);
}

void SetNPCRemainsForTesting(const world::StrategyBlock* block, const NPCRemains& remains) {
    RemainsForTesting()[block] = remains;
}

void ClearNPCRemainsForTesting() {
    RemainsForTesting().clear();
}

}  // namespace kov::objects
