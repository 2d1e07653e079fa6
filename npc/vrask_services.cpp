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

void InitialiseMovementMonitor(MovementMonitor* monitor) {
    if (monitor != nullptr) *monitor = MovementMonitor{};
}
void InitialiseWanderData(WanderData* wander) {
    if (wander != nullptr) *wander = WanderData{};
}
void InitialiseObstacleAvoidance(StrategyBlock* npc, ObstacleAvoidance* record) {
    if (record == nullptr) return;
    *record = ObstacleAvoidance{};
    record->BreakAmmo = npc != nullptr && (npc->Kind == 4 || npc->Kind == 6) ? 55 : 25;
}
void InitialiseWaypointManager(WaypointManager* manager) {
    if (manager != nullptr) *manager = WaypointManager{};
}
void ResetWaypointManager(StrategyBlock*) {}
int32_t IsTargetWaypointNear(StrategyBlock*) {
    return 1;
}

int32_t CheckTargetValid(StrategyBlock* target, const chunks::SBName& name) {
    if (target == nullptr || !target->InUse || !(target->Name == name)) return 0;
    return IsTargetDead(target) ? 0 : 1;
}

int32_t NPCTurnTowards(StrategyBlock* npc, const shell::Vector3& direction, int32_t turnRate, const shell::Vector3*) {
    if (npc == nullptr || npc->DynPtr == nullptr || (direction.x == 0 && direction.z == 0)) return 1;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    const int32_t want = shell::ArcTan(direction.x, direction.z) & 4095;
    int32_t delta = ((want - dyn.OrientEuler.y + 2048) & 4095) - 2048;
    const int32_t step = shell::MultiplyFixed(turnRate, shell::FrameTime());
    const bool faces = delta >= -step && delta <= step;
    if (!faces) delta = delta > 0 ? step : -step;
    dyn.OrientEuler.y = (dyn.OrientEuler.y + delta) & 4095;
    shell::CreateEulerMatrix(dyn.OrientEuler, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    return faces ? 1 : 0;
}

void NPCMoveTowards(StrategyBlock* npc, const shell::Vector3& direction, int32_t speed) {
    if (npc == nullptr || npc->DynPtr == nullptr) return;
    npc->DynPtr->LinVelocity = {shell::MultiplyFixed(direction.x, speed), shell::MultiplyFixed(direction.y, speed),
                                shell::MultiplyFixed(direction.z, speed)};
    NPCTurnTowards(npc, direction, 4096, nullptr);
}

void NPCNavigateToPoint(StrategyBlock* npc, shell::Vector3& direction, const shell::Vector3& point, WaypointManager*) {
    direction = {};
    if (npc == nullptr || npc->DynPtr == nullptr) return;
    direction = {point.x - npc->DynPtr->Position.x, 0, point.z - npc->DynPtr->Position.z};
    if (direction.x != 0 || direction.z != 0) shell::Normalise(direction);
}

void FindSameKindObstruction(StrategyBlock*, int32_t*, int32_t* flags, StrategyBlock** breakable) {
    if (flags != nullptr) *flags &= ~0xf;
    if (breakable != nullptr) *breakable = nullptr;
}
int32_t DetectMovementReversal(MovementMonitor*, const shell::Vector3&, const shell::Vector3&) {
    return 0;
}
void ChooseSidestepDirection(StrategyBlock*, shell::Vector3& direction, int32_t) {
    direction = {};
}
void ChooseWanderTarget(StrategyBlock* npc, WanderData* wander, MovementMonitor*, int32_t) {
    AIModule* here = AIModuleOf(npc);
    if (wander == nullptr) return;
    if (here == nullptr) {
        wander->ModuleIndex = -1;
        return;
    }
    wander->ModuleIndex = here->Number;
    wander->Point = here->Position;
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
AIModule* ChooseModuleAhead(StrategyBlock* npc, AIModule* excluded, int32_t) {
    AIModule* here = AIModuleOf(npc);
    if (here == nullptr || here->Adjacency == nullptr) return nullptr;
    int32_t count = 0;
    for (AIModule** m = here->Adjacency; *m != nullptr; ++m)
        if (*m != excluded) ++count;
    if (count == 0) return nullptr;
    int32_t pick = shell::FastRandom() % count;
    for (AIModule** m = here->Adjacency; *m != nullptr; ++m)
        if (*m != excluded && pick-- == 0) return *m;
    return nullptr;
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
    entry.From = b;
    entry.Flags = 0;
    return &entry;
}

int32_t GetModuleDoorKind(const world::Module* module) {
    const StrategyBlock* door = module != nullptr ? world::GetModuleBoundBlock(module) : nullptr;
    return door != nullptr && door->Kind == 12 ? 1 : 0;
}

const AttackSequenceRow* GetVraskAttackSequence(world::HModelController*, int32_t, int32_t) {
    static const AttackSequenceRow kClaw{1, 1, 1 << 14, -1, {35, 35, 36}, 0};
    return &kClaw;
}
const AttackSequenceRow* FindAttackSequenceByCode(int32_t code) {
    const AttackSequenceRow* row = GetVraskAttackSequence(nullptr, 0, 0);
    return code == row->Code ? row : nullptr;
}
const objects::DeathSequenceRow* GetVraskDeathSequence(world::HModelController*, const world::SectionTemplate*,
                                                       int32_t, int32_t, int32_t, const int32_t*, int32_t, int32_t,
                                                       int32_t) {
    return nullptr;
}

void CreateGeneratedMarine(StrategyBlock*, int32_t) {
    shell::LogServiceCall("CreateGeneratedMarine");
}
StrategyBlock* MarineGenerator(const StrategyBlock*) {
    return nullptr;
}
void AlertMarineToVrask(StrategyBlock*, StrategyBlock*) {
    shell::LogServiceCall("AlertMarineToVrask");
}
void AddNetMsg_SpotVraskSound(int32_t, int32_t, int32_t, const shell::Vector3&) {
    shell::LogServiceCall("AddNetMsg_SpotVraskSound");
}
void AddNetMsg_VraskAISequenceChange(StrategyBlock*, int32_t, int32_t, int32_t, int32_t) {
    shell::LogServiceCall("AddNetMsg_VraskAISequenceChange");
}

}  // namespace kov::npc
