// What the marine uses of the NPC navigation: the waypoint manager, the NPC parameter table, the AI
// module graph and far moves, the scent maps. Least forms, each standing until the navigation code is
// built: straight-line movement, a breadth-first search over the adjacency lists, entry points on the
// shared face of two module boxes.
#pragma once

#include <cstdint>

#include "npc/ai_support.h"
#include "npc/npc_generators.h"
#include "npc/movement_monitor.h"
#include "npc/npc_animation_tables.h"
#include "npc/obstacle_avoidance.h"
#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct HModelController;
struct Module;
struct SectionTemplate;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// The 24-byte record.
struct WaypointManager {
    int32_t Words[6] = {};
};

void InitialiseWaypointManager(WaypointManager* manager);
void ResetWaypointManager(world::StrategyBlock* block);

void NPCNavigateToPoint(world::StrategyBlock* npc, shell::Vector3& direction, const shell::Vector3& target,
                        WaypointManager* manager);
void GetNPCTargetPoint(world::StrategyBlock* npc, world::StrategyBlock* target, shell::Vector3& point,
                       int32_t& flag, int32_t allowRestricted);


// The AI module graph.


}  // namespace kov::npc


namespace kov::npc {
// The patrol path a generator gives the NPCs it makes: -1 and -1 when none.
void GetGeneratorPath(const world::StrategyBlock* generator, int32_t& pathIndex, int32_t& pathPosition);
}  // namespace kov::npc
