#include "npc/marine_services.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "level/level_environment.h"
#include "npc/marine_data.h"
#include "npc/marine_squad.h"
#include "npc/far_locations.h"
#include "objects/corpse_services.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

struct ServicesState {
    std::unordered_map<const AIModule*, int32_t> squadScent;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

AIModule* OwnAIModule(const StrategyBlock* b) {
    return b->ContainingModule != nullptr ? b->ContainingModule->AIModulePtr : nullptr;
}

void SetYaw(StrategyBlock* b, int32_t yaw) {
    world::DYNBLOCK* d = b->DynPtr;
    d->OrientEuler.y = yaw & 4095;
    shell::CreateEulerMatrix(d->OrientEuler, d->OrientMat);
    shell::TransposeMatrix(d->OrientMat);
}

// Breadth-first over the adjacency lists: the first step from start toward target, within maxDepth.
AIModule* PathStep(AIModule* start, AIModule* target, int32_t maxDepth) {
    if (start == nullptr || target == nullptr) return nullptr;
    if (start == target) return start;
    std::unordered_map<AIModule*, AIModule*> firstStep;
    std::vector<AIModule*> frontier{start};
    firstStep[start] = nullptr;
    for (int32_t depth = 0; depth < maxDepth && !frontier.empty(); ++depth) {
        std::vector<AIModule*> next;
        for (AIModule* a : frontier) {
            if (a->Adjacency == nullptr) continue;
            for (AIModule** n = a->Adjacency; *n != nullptr; ++n) {
                if (firstStep.count(*n)) continue;
                firstStep[*n] = a == start ? *n : firstStep[a];
                if (*n == target) return firstStep[*n];
                next.push_back(*n);
            }
        }
        frontier = std::move(next);
    }
    return nullptr;
}

}  // namespace

void InitialiseWaypointManager(WaypointManager* manager) {
    *manager = WaypointManager{};
}

void ResetWaypointManager(StrategyBlock*) {}

namespace {
struct Box {
    int32_t x0, x1, z0, z1;
};
Box BoxOf(const world::Module* m) {
    return {m->Position.x + m->MinX, m->Position.x + m->MaxX, m->Position.z + m->MinZ, m->Position.z + m->MaxZ};
}
bool Touch(const Box& a, const Box& b) {
    return a.x0 <= b.x1 + 2 && b.x0 <= a.x1 + 2 && a.z0 <= b.z1 + 2 && b.z0 <= a.z1 + 2;
}
// Where to head for a point in another module: the middle of the opening into the touching module whose
// middle lies nearest the point (straight lines cut corners into walls otherwise).
Vector3 WayToward(const StrategyBlock* npc, const Vector3& target) {
    const world::Module* here = npc->ContainingModule;
    if (here == nullptr || world::IsPointInModule(here, target)) return target;
    const Box h = BoxOf(here);
    const world::Module* best = nullptr;
    int32_t bestDistance = 0x7fffffff;
    world::Module** list = world::CurrentModuleList();
    for (int32_t i = 0; list != nullptr && i < world::NumCurrentModules(); ++i) {
        const world::Module* m = list[i];
        if (m == nullptr || m == here || m->Type != world::kModuleTypeModule || !Touch(h, BoxOf(m))) continue;
        const Box b = BoxOf(m);
        const Vector3 middle{(b.x0 + b.x1) / 2, target.y, (b.z0 + b.z1) / 2};
        const int32_t d = world::IsPointInModule(m, target) ? -1 : PointDistance(middle, target);
        if (d < bestDistance) {
            bestDistance = d;
            best = m;
        }
    }
    if (best == nullptr) return target;
    const Box b = BoxOf(best);
    const int32_t x0 = std::max(h.x0, b.x0), x1 = std::min(h.x1, b.x1), z0 = std::max(h.z0, b.z0), z1 = std::min(h.z1, b.z1);
    return {(x0 + x1) / 2, target.y, (z0 + z1) / 2};
}
}  // namespace

void NPCNavigateToPoint(StrategyBlock* npc, Vector3& direction, const Vector3& point, WaypointManager*) {
    const Vector3 target = WayToward(npc, point);
    direction = {target.x - npc->DynPtr->Position.x, 0, target.z - npc->DynPtr->Position.z};
    if (direction.x != 0 || direction.z != 0) shell::Normalise(direction);
}

void GetNPCTargetPoint(StrategyBlock*, StrategyBlock* target, Vector3& point, int32_t& flag, int32_t) {
    GetTargetPosition(point, target);
    flag = 0;
}

int32_t ClassifyFarModuleEntry(StrategyBlock*, AIModule* target, int32_t) {
    const world::Module* first = target != nullptr && target->ModuleList != nullptr ? target->ModuleList[0] : nullptr;
    if (first == nullptr) return 0;
    const bool open = (first->Flags & world::kModuleDoorOpen) != 0;
    const int32_t door = GetModuleDoorKind(first);
    if (door == 1 && !open) return 1;
    if (door == 2 && !open) return 2;
    if (door == 3 && !open) return 3;
    return 9;
}

void MoveFarNPCToModule(StrategyBlock* npc, AIModule* target) {
    const world::Module* module = target != nullptr && target->ModuleList != nullptr ? target->ModuleList[0] : nullptr;
    if (module == nullptr || npc->DynPtr == nullptr) return;
    if (!FarModuleLocationsOf(target->Number).empty()) {
        world::MoveBlockToFarLocation(npc, target);
        return;
    }
    // Without far locations: the middle of the module's floor.
    const Vector3 at{module->Position.x + (module->MinX + module->MaxX) / 2, module->Position.y + module->MaxY - 1,
                     module->Position.z + (module->MinZ + module->MaxZ) / 2};
    npc->DynPtr->Position = npc->DynPtr->PrevPosition = at;
    npc->ContainingModule = world::FindModuleContainingPoint(at, nullptr);
}

void TurnFarNPCRandomly(StrategyBlock* npc) {
    if (npc->DynPtr != nullptr) SetYaw(npc, shell::FastRandom() & 4095);
}

AIModule* ChooseModuleAhead(StrategyBlock* npc, AIModule* excluded, int32_t) {
    AIModule* here = OwnAIModule(npc);
    if (here == nullptr || here->Adjacency == nullptr || npc->DynPtr == nullptr) return nullptr;
    const int32_t yaw = npc->DynPtr->OrientEuler.y;
    const Vector3 facing{world::SineOfAngle(yaw), 0, world::SineOfAngle((yaw + 1024) & 4095)};
    AIModule* best = nullptr;
    int32_t bestDot = -100000;
    for (AIModule** n = here->Adjacency; *n != nullptr; ++n) {
        if (*n == excluded) continue;
        Vector3 d{(*n)->Position.x - here->Position.x, 0, (*n)->Position.z - here->Position.z};
        if (d.x == 0 && d.z == 0) return *n;
        shell::Normalise(d);
        const int32_t dot = shell::DotProduct(d, facing);
        if (dot > bestDot) {
            bestDot = dot;
            best = *n;
        }
    }
    return best;
}

AIModule* ChooseModuleBySquadScent(StrategyBlock* npc) {
    // The scent spreads from the alert module; until the scent maps exist the nearest way there stands in.
    AIModule* alert = MarineSquad().AlertModule;
    AIModule* here = OwnAIModule(npc);
    if (alert == nullptr || here == nullptr || State().squadScent[alert] <= 0) return nullptr;
    return PathStep(here, alert, 16);
}

void ResetMarineServices() {
    State() = ServicesState{};
}

int32_t SquadPheromoneForTesting(const AIModule* module) {
    const auto it = State().squadScent.find(module);
    return it != State().squadScent.end() ? it->second : 0;
}

}  // namespace kov::npc

namespace kov::npc {

}  // namespace kov::npc

namespace kov::npc {

void GetGeneratorPath(const world::StrategyBlock*, int32_t& pathIndex, int32_t& pathPosition) {
    pathIndex = -1;
    pathPosition = -1;
}

}  // namespace kov::npc
