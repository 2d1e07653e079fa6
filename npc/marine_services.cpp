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

}  // namespace kov::npc

namespace kov::npc {

}  // namespace kov::npc

namespace kov::npc {

void GetGeneratorPath(const world::StrategyBlock*, int32_t& pathIndex, int32_t& pathPosition) {
    pathIndex = -1;
    pathPosition = -1;
}

}  // namespace kov::npc
