// The death and attack sequences of the NPCs and the player: one table of rows per species, each row a
// model sequence with the conditions it fits. The pickers gather the rows that fit, relax the
// conditions in a fixed order while none does, and take one at random. Row codes are what saved games
// and network messages store to find a row again.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct HModelController;
struct SectionTemplate;
}  // namespace kov::world

namespace kov::npc {

// Bits of DeathSequenceRow::Conditions.
inline constexpr int32_t kDeathByFire = 0x1;
inline constexpr int32_t kDeathByAmount5 = 0x2;  // the fifth damage amount alone: an electrical death
inline constexpr int32_t kDeathCrouched = 0x4;
inline constexpr int32_t kDeathViolence1 = 0x8;
inline constexpr int32_t kDeathViolence2 = 0x10;
// Bit of DeathSequenceRow::FromTemplate: the sequence is in the corpse model's template.
inline constexpr int32_t kDeathFromTemplate = 0x1;
// Bits of AttackSequenceRow::Conditions.
inline constexpr int32_t kAttackFirstCondition = 0x1;
inline constexpr int32_t kAttackSecondCondition = 0x2;

// Hit direction bits, from the killing hit's direction in the victim's frame.
inline constexpr int32_t kHitFromFront = 0x1;  // z <= 0
inline constexpr int32_t kHitFromBack = 0x2;   // z > 0
inline constexpr int32_t kHitFromLeft = 0x4;   // x <= 0
inline constexpr int32_t kHitFromRight = 0x8;  // x > 0

// Eleven words; a table ends at a row whose sequence type is negative.
struct DeathSequenceRow {
    int32_t SequenceType = 0;
    int32_t SequenceSubtype = 0;
    int32_t TweenTime = 0;       // 16.16 s
    int32_t SequenceLength = 0;  // 16.16 s; -1 the template's
    int32_t Id = 0;              // several rows may share one
    int32_t Code = 0;            // (table number << 16) + row number
    int32_t RequiredSections = 0;
    int32_t AllowedSections = 0;
    int32_t FromTemplate = 0;
    int32_t DirectionBits = 0;
    int32_t Conditions = 0;
};

struct AttackSequenceRow {
    int32_t SequenceType = 0;
    int32_t SequenceSubtype = 0;
    int32_t TweenTime = 0;
    int32_t SequenceLength = 0;
    int32_t Id = 0;
    int32_t Code = 0;
    int32_t NeededSections = 0;  // the row is out when any of them is lost
    int32_t Damage[3] = {};      // AmmoTemplate ids of the strike
    int32_t Conditions = 0;
};

// The tables, each ended by a row of type -1.
extern const DeathSequenceRow VraskDeathSequences[];
extern const DeathSequenceRow MarineDeathSequences[];
extern const DeathSequenceRow ZharkrinDeathSequences[];
extern const DeathSequenceRow KurvanthDeathSequences[];
extern const AttackSequenceRow VraskAttackSequences[];
extern const AttackSequenceRow ZharkrinAttackSequencesA[];
extern const AttackSequenceRow ZharkrinAttackSequencesB[];
// The Vrask's attack on a target well below it, which its near behaviour picks on its own.
extern const AttackSequenceRow VraskDownwardAttack;

// The direction bits of a hit direction already turned into the victim's frame.
int32_t HitDirectionBits(const shell::Vector3& localDirection);

// The row for a death. directionBits null: the hit had no direction.
const DeathSequenceRow* ChooseDeathSequence(const world::HModelController* model,
                                            const world::SectionTemplate* sectionTemplate,
                                            const DeathSequenceRow* table, int32_t requiredBits,
                                            int32_t allowedBits, int32_t violence, const int32_t* directionBits,
                                            int32_t fire, int32_t crouched, int32_t amount5);
const DeathSequenceRow* GetVraskDeathSequence(const world::HModelController* model,
                                              const world::SectionTemplate* sectionTemplate, int32_t requiredBits,
                                              int32_t allowedBits, int32_t violence, const int32_t* directionBits,
                                              int32_t fire, int32_t crouched, int32_t amount5);
const DeathSequenceRow* GetMarineDeathSequence(const world::HModelController* model,
                                               const world::SectionTemplate* sectionTemplate, int32_t requiredBits,
                                               int32_t allowedBits, int32_t violence, const int32_t* directionBits,
                                               int32_t fire, int32_t crouched, int32_t amount5);
const DeathSequenceRow* GetZharkrinDeathSequence(const world::HModelController* model,
                                                 const world::SectionTemplate* sectionTemplate,
                                                 int32_t requiredBits, int32_t allowedBits, int32_t violence,
                                                 const int32_t* directionBits, int32_t fire, int32_t crouched,
                                                 int32_t amount5);
const DeathSequenceRow* GetKurvanthDeathSequence(const world::HModelController* model,
                                                 const world::SectionTemplate* sectionTemplate,
                                                 int32_t requiredBits, int32_t allowedBits, int32_t violence,
                                                 const int32_t* directionBits, int32_t fire, int32_t crouched,
                                                 int32_t amount5);
// The first row of the table with that id, or null.
const DeathSequenceRow* FindDeathSequenceById(const DeathSequenceRow* table, int32_t id);
// The row with that code in the table its high half names, or null.
const DeathSequenceRow* FindDeathSequenceByCode(int32_t code);

// The row for an attack; null only when no row fits and the second condition is set.
const AttackSequenceRow* ChooseAttackSequence(const world::HModelController* model, const AttackSequenceRow* table,
                                              int32_t lostSections, int32_t firstCondition,
                                              int32_t secondCondition);
const AttackSequenceRow* GetVraskStrikeSequence(const world::HModelController* model, int32_t lostSections,
                                                int32_t crouched);
// The leaping attack; null when the model has none.
const AttackSequenceRow* GetVraskAttackSequence(const world::HModelController* model, int32_t lostSections,
                                                int32_t crouched);
const AttackSequenceRow* GetZharkrinAttackSequence(const world::HModelController* model, int32_t lostSections,
                                                   int32_t firstCondition);
const AttackSequenceRow* GetZharkrinSecondAttackSequence(const world::HModelController* model,
                                                         int32_t lostSections, int32_t firstCondition);
const AttackSequenceRow* FindAttackSequenceByCode(int32_t code);

}  // namespace kov::npc
