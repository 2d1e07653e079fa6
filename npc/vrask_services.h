// What the Vrask NPC and the generators use of the shared AI code (targets, movement, obstacle records,
// attack and death tables, module search and far movement, waypoints) and of the marine NPC. Least forms
// under their final names: each stands until its own subsystem is built. The module searches step along
// the AI-module graph toward the player by breadth first search, so that far hunting works without scent.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "npc/ai_support.h"
#include "npc/ai_support_services.h"
#include "npc/marine_services.h"
#include "npc/marine_create.h"
#include "npc/marine_squad.h"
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


int32_t IsTargetWaypointNear(world::StrategyBlock* npc);

void GetNPCTargetPoint(world::StrategyBlock* npc, world::StrategyBlock* target, shell::Vector3& point,
                       int32_t* crawlHint, int32_t flags);

world::AIModule* FindModulePathStep(world::AIModule* from, world::AIModule* to, int32_t depth, int32_t a, int32_t b);
world::AIModule* ChooseModuleByTargetScent(world::StrategyBlock* npc, int32_t allowRestricted);
world::AIModule* ChooseModuleByPheromone(world::StrategyBlock* npc);
world::AIModule* ChooseModuleByLeastScent(world::StrategyBlock* npc);
world::AIModule* ChooseModuleByScent(world::StrategyBlock* npc);
world::AIModule* FindNearVraskModuleStep(world::StrategyBlock* npc, MovementMonitor* monitor);
int32_t FarNPCStepToModule(world::StrategyBlock* npc, world::AIModule* module);
const ModuleEntryPoint* FindModuleEntryPoint(world::AIModule* a, world::AIModule* b);


// The generator that made a marine NPC, or null.
world::StrategyBlock* MarineGenerator(const world::StrategyBlock* marine);
void AlertMarineToVrask(world::StrategyBlock* marine, world::StrategyBlock* vrask);
// Stands until the network game sends these.

}  // namespace kov::npc
