// The Vrask player's attacks (claws, tail, jaws) and the two melee strike routines the cudgel, the
// armblade and the staff use as well; the head bite that feeds the Vrask.
#pragma once

#include <cstdint>

#include "player/weapon_templates.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

// Pushes and strikes what lies ahead within the range; the number struck. One creature (kinds 1, 4, 7,
// 9, 10, 19) takes the strike; later creatures are pushed and counted but not struck.
int32_t MeleeAttackAround(const DamageProfile* profile, int32_t multiplier, int32_t range);
// The same within the 90-degree cone ahead.
int32_t MeleeAttackInCone(const DamageProfile* profile, int32_t multiplier, int32_t range);
void SetClawSwingTime(int32_t time);
world::DisplayBlock* FindTailTarget();
world::DisplayBlock* FindBiteTarget();
world::HModelSection* IsBiteTargetInReach();
void AimTailAtTarget(int32_t xDelta, int32_t yDelta);
int32_t SprayBloodFromCorpsesAhead();
void GainHealthFromBite();
void GainFromHeadBite(world::StrategyBlock* victim, int32_t victimKind);

}  // namespace kov::player
