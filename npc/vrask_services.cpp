#include "npc/vrask_services.h"

#include <array>
#include <vector>

#include "npc/npc_damage_services.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"

namespace kov::npc {

using world::AIModule;
using world::StrategyBlock;

namespace {

AIModule* AIModuleOf(const StrategyBlock* block) {
    return block != nullptr && block->ContainingModule != nullptr ? block->ContainingModule->AIModulePtr : nullptr;
}

// The first step from one AI module toward another along the adjacency graph, breadth first.
AIModule* StepToward(AIModule* from, AIModule* to) {
    if (from == nullptr || to == nullptr) return nullptr;
    if (from == to) return from;
    const int32_t count = world::NumAIModules();
    auto slot = [count](const AIModule* m) { return m->Number >= 0 && m->Number < count ? m->Number : -1; };
    if (slot(from) < 0) return nullptr;
    std::vector<AIModule*> firstStep(static_cast<size_t>(count), nullptr);
    std::vector<bool> seen(static_cast<size_t>(count), false);
    std::vector<AIModule*> queue{from};
    seen[static_cast<size_t>(slot(from))] = true;
    for (size_t head = 0; head < queue.size(); ++head) {
        AIModule* m = queue[head];
        for (AIModule** next = m->Adjacency; next != nullptr && *next != nullptr; ++next) {
            const int32_t s = slot(*next);
            if (s < 0 || seen[static_cast<size_t>(s)]) continue;
            seen[static_cast<size_t>(s)] = true;
            firstStep[static_cast<size_t>(s)] = m == from ? *next : firstStep[static_cast<size_t>(slot(m))];
            if (*next == to) return firstStep[static_cast<size_t>(s)];
            queue.push_back(*next);
        }
    }
    return nullptr;
}

AIModule* PlayerAIModule() {
    return AIModuleOf(player::PlayerStrategyBlock());
}

}  // namespace

int32_t IsTargetWaypointNear(StrategyBlock*) {
    return 1;
}

void GetNPCTargetPoint(StrategyBlock*, StrategyBlock* target, shell::Vector3& point, int32_t* crawlHint, int32_t) {
    if (crawlHint != nullptr) *crawlHint = 0;
    if (target != nullptr && target->DynPtr != nullptr) point = target->DynPtr->Position;
}

AIModule* FindModulePathStep(AIModule* from, AIModule* to, int32_t, int32_t, int32_t) {
    return StepToward(from, to);
}
AIModule* ChooseModuleByTargetScent(StrategyBlock* npc, int32_t) {
    return StepToward(AIModuleOf(npc), PlayerAIModule());
}
AIModule* ChooseModuleByPheromone(StrategyBlock* npc) {
    return ChooseModuleByTargetScent(npc, 1);
}
// Without scent maps the least-scented neighbour is the one farthest from the player.
AIModule* ChooseModuleByLeastScent(StrategyBlock* npc) {
    AIModule* here = AIModuleOf(npc);
    StrategyBlock* player = player::PlayerStrategyBlock();
    if (here == nullptr || here->Adjacency == nullptr || player == nullptr || player->DynPtr == nullptr) return nullptr;
    AIModule* best = nullptr;
    int32_t bestDistance = -1;
    for (AIModule** m = here->Adjacency; *m != nullptr; ++m) {
        const int32_t d = shell::ApproximateDistance3d((*m)->Position, player->DynPtr->Position);
        if (d > bestDistance) bestDistance = d, best = *m;
    }
    return best;
}
AIModule* ChooseModuleByScent(StrategyBlock* npc) {
    return ChooseModuleByTargetScent(npc, 1);
}
AIModule* FindNearVraskModuleStep(StrategyBlock* npc, MovementMonitor*) {
    return ChooseModuleByLeastScent(npc);
}

int32_t FarNPCStepToModule(StrategyBlock* npc, AIModule* module) {
    if (npc != nullptr && npc->DynPtr != nullptr && module != nullptr && module->ModuleList != nullptr &&
        module->ModuleList[0] != nullptr) {
        world::Module* m = module->ModuleList[0];
        const shell::Vector3 at{m->Position.x, m->Position.y + m->MaxY - 1, m->Position.z};
        npc->DynPtr->Position = at;
        npc->DynPtr->PrevPosition = at;
        npc->ContainingModule = world::FindModuleContainingPoint(at, m);
    }
    return ((shell::FastRandom() & 15) | 48) << 11;
}

const ModuleEntryPoint* FindModuleEntryPoint(AIModule* a, AIModule* b) {
    static ModuleEntryPoint entry;
    if (a == nullptr || b == nullptr) return nullptr;
    entry.Position = {(b->Position.x - a->Position.x) / 2, 0, (b->Position.z - a->Position.z) / 2};
    entry.FromIndex = b->Number;
    entry.Flags = 0;
    return &entry;
}

StrategyBlock* MarineGenerator(const StrategyBlock*) {
    return nullptr;
}
void AlertMarineToVrask(StrategyBlock*, StrategyBlock*) {
    shell::LogServiceCall("AlertMarineToVrask");
}

}  // namespace kov::npc
