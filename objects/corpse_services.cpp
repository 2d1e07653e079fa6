/*
 * Finds what a dying NPC leaves to its corpse by asking the marine, Kurvanth, Zharkrin, Sentinel
 * and Vrask code in turn, then a table keyed by block address that the test setter fills. The
 * first to answer wins. The remaining calls only log their name or return a fixed value.
 */
#include "objects/corpse_services.h"

#include <unordered_map>

#include "npc/kurvanth_npc.h"
#include "npc/marine_damage.h"
#include "npc/sentinel_bot.h"
#include "npc/vrask_npc.h"
#include "npc/zharkrin_npc.h"
#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

std::unordered_map<const world::StrategyBlock*, NPCRemains>& Remains() {
    static std::unordered_map<const world::StrategyBlock*, NPCRemains> remains;
    return remains;
}

}  // namespace

bool GetNPCRemains(world::StrategyBlock* block, NPCRemains& out) {
    if (npc::GetMarineRemains(block, out)) return true;
    if (npc::GetKurvanthRemains(block, out)) return true;
    if (npc::GetZharkrinRemains(block, out)) return true;
    if (npc::GetSentinelRemains(block, out)) return true;
    // This query is handed single fields, so the rest keep what the caller's record held; callers
    // pass a fresh one.
    if (npc::GetVraskRemains(block, out.Model, out.GibValue, out.BodyKind, out.State, out.Sounds)) return true;
    const auto it = Remains().find(block);
    if (it == Remains().end()) return false;
    out = it->second;
    return true;
}

void ReleaseNPCRemains(world::StrategyBlock* block) {
    // Only the table entry goes; a block without one is no error.
    Remains().erase(block);
}

void SetNPCRemainsForTesting(const world::StrategyBlock* block, const NPCRemains& remains) {
    Remains()[block] = remains;
}

void ClearNPCRemainsForTesting() {
    Remains().clear();
}

void PlayVraskPainScream(const shell::Vector3&) {
    shell::LogServiceCall("PlayVraskPainScream");
}

bool SpearCarriesSyntheticMark(const world::StrategyBlock*) {
    return false;
}


int32_t GhostedBodyKind(const world::StrategyBlock*) {
    shell::LogServiceCall("GhostedBodyKind");
    return 0;
}

}  // namespace kov::objects
