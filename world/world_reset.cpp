/*
 * Puts the world core back to its program-start state through each part's own reset; the kinds'
 * registered hooks stay, as ResetBehaviourKindHooks is not among the calls.
 */
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/module.h"
#include "world/save_game.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"
#include "world/world_test_seam.h"

namespace kov::world {

void ResetWorldServices() {
    ResetSaveGame();
    ResetStrategyBlocks();
    ResetDynamics();
    ResetDisplayBlockPools();
    ResetModules();
    ResetBehaviourDispatch();
    ResetProximityDoorOpenings();
}

}  // namespace kov::world
