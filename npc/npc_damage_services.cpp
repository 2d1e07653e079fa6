#include "npc/npc_damage_services.h"

#include "shell/core/call_log.h"
#include "world/strategy_block.h"

namespace kov::npc {

KOV_DAMAGE_HOOK_LEAST_FORM(VraskIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(QueenIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(FaceklemthIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(ZharkrinIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(KurvanthIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(MarineIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(AutoGunIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(SentinelIsDamaged)

bool IsTargetDead(const world::StrategyBlock* block) {
    return block == nullptr || block->Health <= 0;
}

}  // namespace kov::npc
