// Test-only views of the player: its resets, the damage code and the grappling hook.
#pragma once

#include <cstdint>
#include <vector>

#include "player/damage_hook.h"
#include "player/player_damage.h"

namespace kov::player {

// The start kit, the level description's fade, the burst count, the status and the movement as at
// program start.
void ResetPlayerServices();
// The console's player settings, the frag-table timer and the Zharkrin zoom as at program start.
void ResetPlayerGameServices();

// One CauseDamageToObject call as it was made.
struct DamageCall {
    world::StrategyBlock* block = nullptr;
    int32_t profileId = 0;
    int32_t multiplier = 0;
    bool hasDirection = false;
    shell::Vector3 direction;
};

// The calls since the last take, oldest first; empties the record.
std::vector<DamageCall> TakeDamageCalls();
// Forgets the calls, the igniter and any replaced hook.
void ResetPlayerDamage();

// The kind's damage hook, for tests that make a hook kill or destroy blocks; null puts the real one back.
void ReplaceDamageHookForTest(int32_t kind, DamageHook hook);

// The HUD's lock of this frame and the last, as the targeting would leave them.
void SetAutoTargetsForTesting(world::DisplayBlock* target, world::DisplayBlock* previous);

// The grappling hook's record, to anchor it where a test wants.
struct GrapplingHookState;
GrapplingHookState& GrapplingHookStateForTesting();

}  // namespace kov::player
