// Damage: every hurt in the game passes through here. A profile times a 16.16 multiplier (whole hits in
// the integer part, a partial hit in the fraction) becomes health and armour loss on a block or a model
// section, after the immunities and the friendly-fire rule; then the struck kind's damage hook reacts.
// Area damage reaches every block in a radius that sees the blast; a weapon impact also pushes and
// spins what it strikes.
#pragma once

#include <cstdint>

#include "player/weapon_templates.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DamageBlock;
struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

// Bits of a damage block's resistance flags (the low byte of a strategy block's DamageFlags).
inline constexpr uint32_t kResistAmount6 = 0x01;
inline constexpr uint32_t kResistFire = 0x02;
inline constexpr uint32_t kResistAmount5 = 0x04;
inline constexpr uint32_t kResistPerfectArmour = 0x08;
inline constexpr uint32_t kResistAmount5Fourfold = 0x10;
inline constexpr uint32_t kResistFireScaleMask = 0x60;
inline constexpr uint32_t kResistFireDoubled = 0x40;
inline constexpr uint32_t kResistFireQuartered = 0x60;
inline constexpr uint32_t kResistIndestructible = 0x80;

// Blood types: the particle kind a hit sprays.
inline constexpr int32_t kBloodZharkrin = 0;
inline constexpr int32_t kBloodVrask = 1;
inline constexpr int32_t kBloodHuman = 2;
inline constexpr int32_t kBloodSynthetic = 3;
inline constexpr int32_t kBloodSparks = 20;
inline constexpr int32_t kBloodNone = 40;

// Within this distance of a blast a block is reached without a line of sight.
inline constexpr int32_t kAreaDamageCloseRange = 1000;

// The profile of falls (id 65): one unit of the third amount.
const DamageProfile& FallingDamageProfile();
// The profile that kills or breaks outright (id -1): 10000 of the third amount, taken at 1.0.
const DamageProfile& LethalDamageProfile();
// The profile of an ammunition id at a difficulty (0..3): the table's row for 0..62; id 64 (ten units of
// the second amount) and id -1 (one unit of the fifth) are the world's own hazards. Other ids give an
// empty profile.
const DamageProfile& AmmunitionDamageProfile(int32_t ammunitionId, int32_t difficulty);

// Health and armour loss only, on a damage block; nothing for the indestructible.
void ApplyDamageProfile(world::DamageBlock* damage, const DamageProfile* profile, int32_t multiplier);
// The same on a strategy block's own health and armour, with its resistance byte.
void ApplyDamageProfileToBlock(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier);

// Applies the profile times the 16.16 multiplier to the block and runs its kind's damage hook; the
// direction of the hit, in the block's frame, may be null.
void CauseDamageToObject(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                         const shell::Vector3* direction);
// Damages one section of the block's model (or its parent, when its damage goes there), then the block;
// the debris block made when the section was severed, else null.
world::DisplayBlock* CauseDamageToHModel(world::HModelController* controller, world::StrategyBlock* block,
                                         const DamageProfile* profile, int32_t multiplier,
                                         world::HModelSection* section, const shell::Vector3* direction,
                                         const shell::Vector3* hitPoint, int32_t forwarded);
// Damages every other block within the radius of the centre that the blast reaches, then makes the
// profile's explosion.
void CauseAreaDamage(world::StrategyBlock* source, const shell::Vector3& centre, int32_t radius,
                     const DamageProfile* profile, bool noFallOff);
// A round of the ammunition arriving at the hit point along the world direction, with the section hit
// (or null); the target may be null (scenery).
void HandleWeaponImpact(const shell::Vector3& hitPoint, world::StrategyBlock* target, int32_t ammoId,
                        const shell::Vector3& direction, int32_t multiplier, world::HModelSection* section);

// n rounds of the ammunition arriving where this frame's line of fire struck a display block; a hit on
// what counts adds n to the current slot's hit statistic. A line of fire that missed hits nothing.
void ApplyHitscanHit(int32_t ammoId, int32_t n);

// Whether the friendly-fire rule lets the profile hurt the local player: 0 refuses.
int32_t IsDamageAllowedByTeam(const DamageProfile* profile);
int32_t GetBloodTypeOfObject(const world::StrategyBlock* block);
// The vector in the block's own frame, normalised; zero without a dynamics block.
void WorldVectorToObjectSpace(const world::StrategyBlock* block, const shell::Vector3& v,
                              shell::Vector3& out);
int32_t CountsAsStatisticsHit(const world::StrategyBlock* block);

// The network identifier of the player who last set the local player on fire.
int32_t PlayerIgniter();
void SetPlayerIgniter(int32_t id);

}  // namespace kov::player
