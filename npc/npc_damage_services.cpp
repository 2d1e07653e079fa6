#include "npc/npc_damage_services.h"

#include "shell/core/call_log.h"
#include "world/strategy_block.h"

namespace kov::npc {

#define KOV_NPC_DAMAGE_LEAST_FORM(name) \
    KOV_NPC_DAMAGE_HOOK(name) {         \
        (void)block;                    \
        (void)profile;                  \
        (void)multiplier;               \
        (void)woundFlags;               \
        (void)section;                  \
        (void)direction;                \
        (void)debris;                   \
        shell::LogServiceCall(#name);   \
    }

KOV_NPC_DAMAGE_LEAST_FORM(VraskIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(QueenIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(FaceklemthIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(ZharkrinIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(KurvanthIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(MarineIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(AutoGunIsDamaged)
KOV_NPC_DAMAGE_LEAST_FORM(SentinelIsDamaged)

bool IsTargetDead(const world::StrategyBlock* block) {
    return block == nullptr || block->Health <= 0;
}

}  // namespace kov::npc
