// What the Vrask NPC and the generators use of the marine NPC and of the network game not yet built.
// Least forms under their final names: each stands until its own subsystem is built.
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

// The generator that made a marine NPC, or null.
world::StrategyBlock* MarineGenerator(const world::StrategyBlock* marine);
void AlertMarineToVrask(world::StrategyBlock* marine, world::StrategyBlock* vrask);

}  // namespace kov::npc
