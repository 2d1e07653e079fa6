// Damage as the world core deals it: the damage profiles it names and the entry point every hit goes
// through. Least form until the damage code exists: the profiles hold their documented amounts, and
// CauseDamageToObject writes its name to the service call log and keeps each call for tests.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// Six damage amounts of different kinds (the fourth is fire) with a flag word; a 20-byte row of the
// weapon data.
struct DamageProfile {
    int16_t Amounts[6] = {};
    uint32_t Flags = 0;
    int32_t Id = 0;
};

// The profile of falls (id 65): one unit of the third amount.
const DamageProfile& FallingDamageProfile();
// The profile of an ammunition id at a difficulty (0..3): id 64 ten units of the second amount, id -1
// one unit of the fifth, id 26 ten units of the sixth, id 3 twenty-five units of fire. Other ids give an
// empty profile.
const DamageProfile& AmmunitionDamageProfile(int32_t ammunitionId, int32_t difficulty);

// Applies the profile times the 16.16 multiplier to the block and runs its kind's damage hook; the
// direction of the hit may be null.
void CauseDamageToObject(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                         const shell::Vector3* direction);

// The network identifier of the player who last set the local player on fire.
int32_t PlayerIgniter();
void SetPlayerIgniter(int32_t id);

}  // namespace kov::player
