/*
 * Picks death and attack animations from per-species tables, and finds a row again from its stored
 * code or id. A picker tests each row against the wanted conditions and the sequences the model
 * really has, then draws at random among those that fit. When none fits, it changes one condition
 * and tries the whole table again, ending with a fixed fallback. The species functions only supply
 * a table and, for attacks, the conditions. Each scan relies on the closing row with a negative
 * sequence type.
 */
#include "npc/npc_animation_tables.h"

#include "shell/core/random.h"
#include "world/hmodel.h"

namespace kov::npc {
namespace {

// The working copy of what the caller asked for. It is changed between rounds, so a row picked
// late may no longer match the original death.
struct DeathConditions {
    int32_t required = 0;
    int32_t allowed = 0;
    int32_t violence = 0;
    bool hasDirection = false;
    int32_t direction = 0;
    bool fire = false;
    bool crouched = false;
    bool amount5 = false;
};

bool SequenceExists(const DeathSequenceRow& row, const world::HModelController* model,
                    const world::SectionTemplate* sectionTemplate) {
    // The row decides where its sequence is looked up, so a template row fails without a section
    // template even if the model has that sequence.
    if (row.FromTemplate & kDeathFromTemplate) {
        return sectionTemplate != nullptr &&
               world::SectionTemplateHasSequence(sectionTemplate, row.SequenceType, row.SequenceSubtype);
    }
    return model != nullptr && world::HModelSequenceExists(model, row.SequenceType, row.SequenceSubtype);
}

// Crouched, fire and amount5 must match both ways: a fire row never fits a death without fire, nor
// the reverse. Violence 1 and 2 each need their own bit, while other values need a row with
// neither. Whether the sequence exists is tested last and is never relaxed.
bool DeathRowFits(const DeathSequenceRow& row, const DeathConditions& c, const world::HModelController* model,
                  const world::SectionTemplate* sectionTemplate) {
    if (((row.Conditions & kDeathCrouched) != 0) != c.crouched) return false;
    if (((row.Conditions & kDeathByFire) != 0) != c.fire) return false;
    if (((row.Conditions & kDeathByAmount5) != 0) != c.amount5) return false;
    if (c.violence == 1) {
        if (!(row.Conditions & kDeathViolence1)) return false;
    } else if (c.violence == 2) {
        if (!(row.Conditions & kDeathViolence2)) return false;
    } else if (row.Conditions & (kDeathViolence1 | kDeathViolence2)) {
        return false;
    }
    const int32_t direction = row.DirectionBits & 0xFF;
    // The row's direction bits must all be among the hit's. A hit of 0x5 (front and left) fits
    // rows with 0x1, 0x4, 0x5 or 0, but not 0x2.
    if (c.hasDirection ? (direction & ~c.direction) != 0 : direction != 0) return false;
    // The two section masks work in opposite directions: everything the row requires must be in
    // the caller's required bits, while everything in the caller's allowed bits must be permitted
    // by the row. Relaxing sets them to -1 and 0, the values at which each test passes for any
    // row.
    if (row.RequiredSections != 0 && (row.RequiredSections & ~c.required) != 0) return false;
    if (c.allowed != 0 && (c.allowed & ~row.AllowedSections) != 0) return false;
    return SequenceExists(row, model, sectionTemplate);
}

// One condition relaxed, in the fixed order; false when nothing is left to relax.
bool RelaxDeathConditions(DeathConditions& c) {
    // Changes a single condition per call, so the section masks are given up before direction,
    // violence and cause of death, and the crouched pose is kept longest.
    if (c.allowed != 0) {
        c.allowed = 0;
    } else if (c.required != -1) {
        c.required = -1;
    } else if (c.hasDirection) {
        c.hasDirection = false;
    } else if (c.violence > 0) {
        // Stops at 0: any other violence fits what 0 fits, so going below it would relax nothing.
        --c.violence;
    } else if (c.amount5) {
        c.amount5 = false;
    } else if (c.fire) {
        c.fire = false;
    } else if (c.crouched) {
        c.crouched = false;
    } else {
        return false;
    }
    return true;
}

// A row is out if even one section it needs is lost. Both condition bits must equal the request,
// so an unset condition also excludes rows that have the bit.
bool AttackRowFits(const AttackSequenceRow& row, const world::HModelController* model, int32_t lost, bool first,
                   bool second) {
    if (((row.Conditions & kAttackFirstCondition) != 0) != first) return false;
    if (((row.Conditions & kAttackSecondCondition) != 0) != second) return false;
    if ((row.NeededSections & lost) != 0) return false;
    return model != nullptr && world::HModelSequenceExists(model, row.SequenceType, row.SequenceSubtype);
}

// Counts the fitting rows, then walks to the k-th one: with three fits and k = 1 the second is
// returned. The second loop has no end test, so fits must answer the same in both passes.
template <typename Row, typename Fits>
const Row* PickFitting(const Row* table, Fits fits) {
    int32_t n = 0;
    for (const Row* row = table; row->SequenceType >= 0; ++row) n += fits(*row) ? 1 : 0;
    if (n == 0) return nullptr;
    int32_t k = shell::FastRandom() % n;
    for (const Row* row = table;; ++row) {
        if (fits(*row) && k-- == 0) return row;
    }
}

// The position here is the table number in the high half of a row's code, so reordering the tables
// would break stored codes. Code 0x20003 leads to index 2, the Zharkrin table.
const DeathSequenceRow* const kDeathTables[] = {VraskDeathSequences, MarineDeathSequences, ZharkrinDeathSequences,
                                                KurvanthDeathSequences};
constexpr int32_t kDeathTableCount = static_cast<int32_t>(sizeof kDeathTables / sizeof kDeathTables[0]);

const AttackSequenceRow* FindAttackIn(const AttackSequenceRow* table, int32_t code) {
    for (const AttackSequenceRow* row = table; row->SequenceType >= 0; ++row) {
        if (row->Code == code) return row;
    }
    return nullptr;
}

}  // namespace

// One bit from each pair is always set, and zero counts as front or left. For example, z = -100
// and x = 200 give 0x9.
int32_t HitDirectionBits(const shell::Vector3& d) {
    return (d.z <= 0 ? kHitFromFront : kHitFromBack) | (d.x <= 0 ? kHitFromLeft : kHitFromRight);
}

const DeathSequenceRow* ChooseDeathSequence(const world::HModelController* model,
                                            const world::SectionTemplate* sectionTemplate,
                                            const DeathSequenceRow* table, int32_t requiredBits,
                                            int32_t allowedBits, int32_t violence, const int32_t* directionBits,
                                            int32_t fire, int32_t crouched, int32_t amount5) {
    if (table == nullptr) return nullptr;
    DeathConditions c{requiredBits, allowedBits, violence, directionBits != nullptr,
                      directionBits != nullptr ? *directionBits : 0, fire != 0, crouched != 0, amount5 != 0};
    for (;;) {
        const DeathSequenceRow* row = PickFitting(table, [&](const DeathSequenceRow& r) {
            return DeathRowFits(r, c, model, sectionTemplate);
        });
        if (row != nullptr) return row;
        // With nothing left to relax, the first row is returned even if the model lacks its
        // sequence. Only a null or empty table gives null.
        if (!RelaxDeathConditions(c)) return table->SequenceType >= 0 ? table : nullptr;
    }
}

// The generated functions differ only in the table they pass on.
#define KOV_SPECIES_DEATH(Name, Table)                                                                     \
    const DeathSequenceRow* Name(const world::HModelController* model,                                    \
                                 const world::SectionTemplate* sectionTemplate, int32_t requiredBits,     \
                                 int32_t allowedBits, int32_t violence, const int32_t* directionBits,     \
                                 int32_t fire, int32_t crouched, int32_t amount5) {                       \
        return ChooseDeathSequence(model, sectionTemplate, Table, requiredBits, allowedBits, violence,    \
                                   directionBits, fire, crouched, amount5);                               \
    }
KOV_SPECIES_DEATH(GetVraskDeathSequence, VraskDeathSequences)
KOV_SPECIES_DEATH(GetMarineDeathSequence, MarineDeathSequences)
KOV_SPECIES_DEATH(GetZharkrinDeathSequence, ZharkrinDeathSequences)
KOV_SPECIES_DEATH(GetKurvanthDeathSequence, KurvanthDeathSequences)
#undef KOV_SPECIES_DEATH

const DeathSequenceRow* FindDeathSequenceById(const DeathSequenceRow* table, int32_t id) {
    if (table == nullptr) return nullptr;
    for (const DeathSequenceRow* row = table; row->SequenceType >= 0; ++row) {
        if (row->Id == id) return row;
    }
    return nullptr;
}

const DeathSequenceRow* FindDeathSequenceByCode(int32_t code) {
    // A negative code would shift to a negative table index.
    if (code < 0) return nullptr;
    const int32_t tableNumber = code >> 16;
    // Codes come from saved games and the network: only the tables that exist are searched.
    if (tableNumber >= kDeathTableCount) return nullptr;
    for (const DeathSequenceRow* row = kDeathTables[tableNumber]; row->SequenceType >= 0; ++row) {
        if (row->Code == code) return row;
    }
    return nullptr;
}

// Lost sections are forgiven first, then the first condition, and neither is restored, so the
// result may need a section the model has lost. The second condition is never dropped: if it is
// set and nothing fits, the answer is null, otherwise the first row of a non-empty table.
const AttackSequenceRow* ChooseAttackSequence(const world::HModelController* model, const AttackSequenceRow* table,
                                              int32_t lostSections, int32_t firstCondition,
                                              int32_t secondCondition) {
    if (table == nullptr) return nullptr;
    int32_t lost = lostSections;
    bool first = firstCondition != 0;
    const bool second = secondCondition != 0;
    for (;;) {
        const AttackSequenceRow* row = PickFitting(table, [&](const AttackSequenceRow& r) {
            return AttackRowFits(r, model, lost, first, second);
        });
        if (row != nullptr) return row;
        if (lost != 0) {
            lost = 0;
        } else if (first) {
            first = false;
        } else {
            return second || table->SequenceType < 0 ? nullptr : table;
        }
    }
}

const AttackSequenceRow* GetVraskStrikeSequence(const world::HModelController* model, int32_t lostSections,
                                                int32_t crouched) {
    return ChooseAttackSequence(model, VraskAttackSequences, lostSections, crouched, 0);
}

// Shares its table with the strikes. The second condition alone separates the two, so callers must
// handle null here.
const AttackSequenceRow* GetVraskAttackSequence(const world::HModelController* model, int32_t lostSections,
                                                int32_t crouched) {
    return ChooseAttackSequence(model, VraskAttackSequences, lostSections, crouched, 1);
}

const AttackSequenceRow* GetZharkrinAttackSequence(const world::HModelController* model, int32_t lostSections,
                                                   int32_t firstCondition) {
    return ChooseAttackSequence(model, ZharkrinAttackSequencesA, lostSections, firstCondition, 0);
}

const AttackSequenceRow* GetZharkrinSecondAttackSequence(const world::HModelController* model,
                                                         int32_t lostSections, int32_t firstCondition) {
    return ChooseAttackSequence(model, ZharkrinAttackSequencesB, lostSections, firstCondition, 0);
}

// The tables are searched in turn by the whole code, so a code shared between them would find the
// earlier one. The downward attack belongs to no table and is compared separately.
const AttackSequenceRow* FindAttackSequenceByCode(int32_t code) {
    if (code < 0) return nullptr;
    for (const AttackSequenceRow* table : {VraskAttackSequences, ZharkrinAttackSequencesA, ZharkrinAttackSequencesB}) {
        if (const AttackSequenceRow* row = FindAttackIn(table, code)) return row;
    }
    return VraskDownwardAttack.Code == code ? &VraskDownwardAttack : nullptr;
}

}  // namespace kov::npc
