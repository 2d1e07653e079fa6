// Test-only views of the player code's least forms.
#pragma once

#include <cstdint>
#include <vector>

#include "player/player_damage.h"

namespace kov::player {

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
// Forgets the calls and the igniter.
void ResetPlayerDamage();

}  // namespace kov::player
