#include "player/player_damage.h"

#include <vector>

#include "player/player_test_seam.h"
#include "shell/core/call_log.h"

namespace kov::player {
namespace {

DamageProfile MakeProfile(int32_t id, int amountIndex, int16_t amount, uint32_t flags) {
    DamageProfile p;
    p.Id = id;
    p.Amounts[amountIndex] = amount;
    p.Flags = flags;
    return p;
}

struct DamageState {
    std::vector<DamageCall> calls;
    int32_t igniter = 0;
};

DamageState& State() {
    static DamageState state;
    return state;
}

}  // namespace

const DamageProfile& FallingDamageProfile() {
    static const DamageProfile profile = MakeProfile(65, 2, 1, 0);
    return profile;
}

const DamageProfile& AmmunitionDamageProfile(int32_t ammunitionId, int32_t) {
    // The rows named here are the same at every difficulty.
    static const DamageProfile ammo64 = MakeProfile(64, 1, 10, 1024);
    static const DamageProfile ammoMinus1 = MakeProfile(-1, 4, 1, 1024);
    static const DamageProfile ammo26 = MakeProfile(26, 5, 10, 0);
    static const DamageProfile ammo3 = MakeProfile(3, 3, 25, 0);
    static const DamageProfile none;
    switch (ammunitionId) {
        case 64:
            return ammo64;
        case -1:
            return ammoMinus1;
        case 26:
            return ammo26;
        case 3:
            return ammo3;
        default:
            return none;
    }
}

void CauseDamageToObject(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                         const shell::Vector3* direction) {
    shell::LogServiceCall("CauseDamageToObject");
    DamageCall call;
    call.block = block;
    call.profileId = profile != nullptr ? profile->Id : 0;
    call.multiplier = multiplier;
    call.hasDirection = direction != nullptr;
    if (direction != nullptr) call.direction = *direction;
    State().calls.push_back(call);
}

int32_t PlayerIgniter() {
    return State().igniter;
}

void SetPlayerIgniter(int32_t id) {
    State().igniter = id;
}

std::vector<DamageCall> TakeDamageCalls() {
    std::vector<DamageCall> calls;
    calls.swap(State().calls);
    return calls;
}

void ResetPlayerDamage() {
    State() = DamageState{};
}

}  // namespace kov::player
