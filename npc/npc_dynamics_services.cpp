/*
 * Reads the crouch word from a Zharkrin's or Vrask's own record, and keeps the igniting player's
 * identifier in a map beside the blocks.
 */
#include "npc/npc_dynamics_services.h"

#include <map>

#include "npc/vrask_npc.h"
#include "npc/zharkrin_data.h"
#include "shell/core/call_log.h"

namespace kov::npc {
namespace {

std::map<const world::StrategyBlock*, int32_t>& Igniters() {
    static std::map<const world::StrategyBlock*, int32_t> igniters;
    return igniters;
}

}  // namespace

// A block with neither record counts as not crouched.
bool IsNPCCrouched(const world::StrategyBlock* block) {
    if (const ZharkrinData* z = GetZharkrinData(block)) return z->Crouched != 0;
    const VraskData* v = GetVraskData(block);
    return v != nullptr && v->Crouched != 0;
}

void SetVraskIgniter(world::StrategyBlock* block, int32_t playerId) {
    shell::LogServiceCall("SetVraskIgniter");
    Igniters()[block] = playerId;
}

// 0 also means no entry, so a stored 0 looks like a block never set.
int32_t VraskIgniter(const world::StrategyBlock* block) {
    const auto it = Igniters().find(block);
    return it != Igniters().end() ? it->second : 0;
}

void ResetNPCDynamicsServices() {
    Igniters().clear();
}

}  // namespace kov::npc
