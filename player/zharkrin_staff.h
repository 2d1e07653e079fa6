// The Zharkrin staff (weapon 17): a melee swing, and a throw that makes a free object (kind 71) which
// flies straight, hurts what it meets once, and sticks in a body section or in the scenery. A thrown
// staff lives 10 s at most and is taken back when the player comes near it once it has stuck.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::world {
struct HModelSection;
}

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;

struct ThrownStaffData {
    int32_t Kind = 71;
    int32_t Life = 0;  // 16.16 seconds
    world::SBHandle Owner;
    int32_t StuckInScenery = 0;
    world::SBHandle StuckIn;
    int32_t SectionIndex = -1;
    shell::Vector3 Offset;
    shell::Vector3 Direction;
    // What the staff struck last: a block without a model is struck once, not every frame it passes.
    world::SBName LastStruck;
};

// Within this distance of the player a stuck staff is taken back.
inline constexpr int32_t kStaffCollectRange = 1200;

void StaffIdle(PlayerStatus* status, PlayerWeaponSlot* slot);
void StaffSwing(PlayerStatus* status, PlayerWeaponSlot* slot);
void StaffThrow(PlayerStatus* status, PlayerWeaponSlot* slot);
void StaffRaising(PlayerStatus* status, PlayerWeaponSlot* slot);
void StaffLowering(PlayerStatus* status, PlayerWeaponSlot* slot);
int32_t FireAlwaysSucceeds(PlayerWeaponSlot* slot);
int32_t LaunchStaff(world::HModelSection* section, world::StrategyBlock* owner);
void StaffPickupBehaviour(world::StrategyBlock* block);
// The kind's hooks, once at start-up.
void RegisterStaffPickupKind();

}  // namespace kov::player
