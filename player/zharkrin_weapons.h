// The Zharkrin player's weapons on the weapon state machine: armblade, pistol, speargun, shoulder cannon,
// disc and medkit. Several draw on the field charge instead of ammunition.
#pragma once

#include <cstdint>

#include "player/weapon_templates.h"
#include "shell/core/maths.h"
#include "world/hmodel.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;

// The field charge the pistol costs a shot (also the least it can be chosen with), and the caster's
// charge rules.
inline constexpr int32_t kZharkrinPistolShotCost = 120000;
inline constexpr int32_t kCasterRestingLevel = 10000;
inline constexpr int32_t kCasterChargePerUnit = 400000;
inline constexpr int32_t kCasterChargeTime = 150000;

int32_t FireZharkrinPistol(PlayerWeaponSlot* slot);
int32_t ChargeShoulderCannon(PlayerWeaponSlot* slot);
// The release: the working profile from the level, the bolt fired, the level back to resting.
void FireShoulderCannon(PlayerStatus* status, PlayerWeaponSlot* slot);
// The caster's profile at a charge level (16.16, 0..1.0): ammunition 49 scaled below 0.25, 49 plus a
// part of 50 above.
DamageProfile ShoulderCannonProfile(int32_t level);
int32_t FireSpeargun(PlayerWeaponSlot* slot);
void HandleSpeargunImpact(const shell::Vector3& hitPoint, world::StrategyBlock* target, int32_t ammoId,
                          const shell::Vector3& direction, int32_t multiplier, world::HModelSection* section);
// Turns the debris (or, with none, a new block at the point) into a spear along the direction, its record
// the spear kind's own (objects::SpearData), so the kind's hooks free the carried part; null when none
// was made.
world::StrategyBlock* MakeSpear(world::DisplayBlock* debris, const shell::Vector3& point, const shell::Vector3& direction);
void MakeSpearWallEffect(const shell::Vector3& point, const shell::Vector3& direction);
int32_t UseMedkitHeal(PlayerWeaponSlot* slot);
int32_t UseMedkitExtinguish(PlayerWeaponSlot* slot);
world::DisplayBlock* FindTrophyTarget();
int32_t CanTakeTrophy(const world::StrategyBlock* block);
void SelectDiscWeapon(PlayerStatus* status);
// The common Zharkrin idle: the idle sequence, the walk while moving, now and then a fidget.
void ZharkrinIdleWithWalk(PlayerStatus* status, PlayerWeaponSlot* slot);

}  // namespace kov::player
