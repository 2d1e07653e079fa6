/*
 * Decides which special mode, species and level the bonus page may offer, and starts the game they
 * describe. A constant table says which species and flat levels a mode admits, and the current
 * profile says which modes are open and which levels are completed. The three choices live in one
 * shared BonusChoices, and the steps must run mode, species, level, since each later step reads
 * the earlier values from it. StartBonusGame repeats that check before it writes to the game
 * state.
 */
#include "frontend/bonus_modes.h"

#include <array>

#include "frontend/level_names.h"
#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

using Row = std::array<uint8_t, kBonusRowSize>;

// A row from its species (marine, Zharkrin, Vrask) and a rule for its levels.
constexpr Row MakeRow(bool marine, bool zharkrin, bool vrask, bool (*allowed)(int)) {
    Row row{};
    row[0] = marine;
    row[1] = zharkrin;
    row[2] = vrask;
    for (int level = 0; level < kBonusLevels; ++level) row[static_cast<size_t>(3 + level)] = allowed(level);
    return row;
}

constexpr bool All(int) { return true; }
constexpr bool Not5And16(int l) { return l != 5 && l != 16; }
constexpr bool Not5(int l) { return l != 5; }
constexpr bool Not5_11_12_16(int l) { return l != 5 && l != 11 && l != 12 && l != 16; }
constexpr bool ZharkrinWithout16(int l) { return (l >= 11 && l <= 15) || (l >= 17 && l <= 21); }
constexpr bool Mode19Levels(int l) { return l == 9 || l == 19 || l >= 22; }

// The place in the array is the mode's number, so rows cannot be reordered. A row may admit levels
// its species never reach: row 2 takes all 32 levels but only Vrask, and LevelCompletedBy narrows
// that to 22-31.
constexpr std::array<Row, kSpecialModes> kTable = {
    MakeRow(false, true, false, ZharkrinWithout16),  // 0
    MakeRow(true, true, false, Not5_11_12_16),       // 1
    MakeRow(false, false, true, All),                // 2
    MakeRow(false, true, true, All),                 // 3
    MakeRow(true, true, true, Not5And16),            // 4
    MakeRow(true, false, false, Not5),               // 5
    MakeRow(true, true, true, Not5And16),            // 6
    MakeRow(true, true, true, Not5And16),            // 7
    MakeRow(true, true, true, Not5And16),            // 8
    MakeRow(true, true, true, Not5And16),            // 9
    MakeRow(true, true, true, Not5And16),            // 10
    MakeRow(true, true, true, Not5And16),            // 11
    MakeRow(true, true, true, Not5And16),            // 12
    MakeRow(true, true, true, Not5And16),            // 13
    MakeRow(true, true, false, Not5And16),           // 14
    MakeRow(true, false, true, Not5And16),           // 15
    MakeRow(true, true, true, Not5And16),            // 16
    MakeRow(true, true, false, Not5_11_12_16),       // 17
    MakeRow(true, true, true, Not5And16),            // 18
    MakeRow(true, true, true, Mode19Levels),         // 19
    MakeRow(true, true, true, Not5And16),            // 20
};

BonusChoices& Choices() {
    static BonusChoices choices;
    return choices;
}

// In C++ % keeps the sign of the dividend, so the count is added before the second %: with 21
// values, -1 becomes 20, and stepping back from the first lands on the last.
int32_t Wrap(int32_t value, int32_t count) {
    return ((value % count) + count) % count;
}

// Steps value until it qualifies; every value is tried once at most.
template <typename Qualifies>
bool Step(int32_t& value, int32_t direction, int32_t count, Qualifies qualifies) {
    const int32_t step = direction < 0 ? -1 : 1;
    // The value as it came is tested first, once wrapped into 0 to count - 1, so a caller that
    // wants the next choice must move it by one before the call.
    int32_t at = Wrap(value, count);
    for (int32_t tried = 0; tried < count; ++tried) {
        if (qualifies(at)) {
            value = at;
            return true;
        }
        at = Wrap(at + step, count);
    }
    return false;
}

// The column is 0-2 for a species or 3 plus a flat level; callers must keep it below
// kBonusRowSize.
bool ModeAllows(int32_t mode, int32_t column) {
    if (mode < 0 || mode >= kSpecialModes) return false;
    return kTable[static_cast<size_t>(mode)][static_cast<size_t>(column)] != 0;
}

// Each species has its own progress array counted from 0, so the range test both ties a flat level
// to its species and guards the index: Zharkrin level 13 reads ZharkrinProgress[2], while marine
// level 13 is false.
bool LevelCompletedBy(int32_t species, int32_t flatLevel) {
    const UserProfile* p = CurrentUserProfile();
    if (!p) return false;
    switch (species) {
        case 0: return flatLevel >= 0 && flatLevel <= 10 && p->MarineProgress[flatLevel] != 0;
        case 1: return flatLevel >= 11 && flatLevel <= 21 && p->ZharkrinProgress[flatLevel - 11] != 0;
        case 2: return flatLevel >= 22 && flatLevel <= 31 && p->VraskProgress[flatLevel - 22] != 0;
        default: return false;
    }
}

bool SpeciesHasCompletedLevel(int32_t species) {
    for (int32_t level = 0; level < kBonusLevels; ++level)
        if (LevelCompletedBy(species, level)) return true;
    return false;
}

}  // namespace

const uint8_t* BonusModeTable(int32_t mode) {
    if (mode < 0 || mode >= kSpecialModes) return nullptr;
    return kTable[static_cast<size_t>(mode)].data();
}

BonusChoices& CurrentBonusChoices() {
    return Choices();
}

bool HasAnySpecialModeOpen() {
    const UserProfile* p = CurrentUserProfile();
    if (!p) return false;
    for (uint8_t mark : p->SpecialModeMarks)
        if (mark != kModeLocked) return true;
    return false;
}

// Any mark but kModeLocked counts as open, a newly opened one too. Without a profile nothing
// qualifies and the mode stays as it was.
bool StepOpenSpecialMode(int32_t& mode, int32_t direction) {
    const UserProfile* p = CurrentUserProfile();
    return Step(mode, direction, kSpecialModes,
                [p](int32_t m) { return p && p->SpecialModeMarks[m] != kModeLocked; });
}

bool IsBonusLevelCompleted(int32_t flatLevel) {
    return LevelCompletedBy(Choices().species, flatLevel);
}

bool HasAnyCompletedBonusLevel() {
    return SpeciesHasCompletedLevel(Choices().species);
}

bool StepBonusSpecies(int32_t& species, int32_t direction) {
    const int32_t mode = Choices().mode;
    return Step(species, direction, kBonusSpecies,
                [mode](int32_t s) { return ModeAllows(mode, s) && SpeciesHasCompletedLevel(s); });
}

bool StepBonusLevel(int32_t& level, int32_t direction) {
    const BonusChoices c = Choices();
    return Step(level, direction, kBonusLevels, [c](int32_t l) {
        return ModeAllows(c.mode, 3 + l) && LevelCompletedBy(c.species, l);
    });
}

bool ValidateBonusChoices() {
    BonusChoices& c = Choices();
    // Separate variables make all three steps run even when an earlier one fails. The species step
    // does not ask whether the mode admits a completed level: in mode 19 a marine with just level
    // 0 completed passes it, and the level step then answers false.
    const bool mode = StepOpenSpecialMode(c.mode, 1);
    const bool species = StepBonusSpecies(c.species, 1);
    const bool level = StepBonusLevel(c.level, 1);
    return mode && species && level;
}

bool StartBonusGame() {
    // Nothing that qualifies is nothing to start.
    if (!ValidateBonusChoices()) return false;
    const BonusChoices& c = Choices();
    world::GameStateRecord& gs = world::GameState();
    gs.Species = c.species;
    gs.Difficulty = 1;
    world::SetBonusMode(c.mode);
    // The level step has tied the level to the chosen species, so the flat index leads to that
    // species' list: 13 becomes Zharkrin place 2.
    return SelectEpisodeLevelByFlatIndex(c.level);
}

void ResetBonusChoices() {
    Choices() = BonusChoices{};
}

}  // namespace kov::frontend
