// A marine's reaction to damage, its death and corpse, the witnesses of a death, and its voice.
#pragma once

#include <cstdint>

#include "player/damage_hook.h"

namespace kov::objects {
struct MarineWeaponRow;
struct NPCRemains;
}  // namespace kov::objects

namespace kov::npc {

// Voice categories.
enum MarineVoice : int32_t {
    kVoiceShout = 0,
    kVoiceRetreat = 1,
    kVoicePain = 2,
    kVoiceDeath = 3,
    kVoiceSpotted = 4,
    kVoiceDeathChest = 5,
    kVoiceBurning = 6,
    kVoiceDeathFifth = 7,
    kVoiceUnarmedDanger = 8,
    kVoiceHitSixth = 9,
    kVoiceGesture = 12,
};

void PlayMarineVoiceCategory(world::StrategyBlock* block, int32_t category);
void StopMarineVoice(world::StrategyBlock* block);

KOV_DAMAGE_HOOK(MarineIsDamaged);
KOV_DAMAGE_HOOK(MarineDies);
void AlertMarinesToCorpse(world::StrategyBlock* corpse);

// What a dying marine leaves its corpse; false for a block that is no marine.
bool GetMarineRemains(world::StrategyBlock* block, objects::NPCRemains& out);
// The corpse's view of a weapon row, or null for an id no row has.
const objects::MarineWeaponRow* MarineCorpseWeaponRow(int32_t weaponId);

}  // namespace kov::npc
