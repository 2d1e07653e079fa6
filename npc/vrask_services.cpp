/*
 * Gives two marine services in their least form: MarineGenerator answers null for every marine, so
 * callers find no generator, and AlertMarineToVrask only logs its name and changes neither block.
 */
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

StrategyBlock* MarineGenerator(const StrategyBlock*) {
    return nullptr;
}
void AlertMarineToVrask(StrategyBlock*, StrategyBlock*) {
    shell::LogServiceCall("AlertMarineToVrask");
}

}  // namespace kov::npc
