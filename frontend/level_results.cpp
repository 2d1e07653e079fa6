/*
 * Turns a level's raw statistics into numbered results and settles what they earn the player.
 * ComputeLevelResults fills the array; RecordLevelResults then compares the results shown for the
 * species with the level's targets and the profile's bests, writes the new bests into the profile
 * and may open a special mode. Results, bests and targets share one numbering, so a number means
 * the same in all three. The sense of a number decides whether more or less is better, and a time
 * is handled as a unit of three words.
 */
#include "frontend/level_results.h"

#include <algorithm>
#include <initializer_list>

#include "frontend/level_names.h"
#include "frontend/user_profiles.h"

namespace kov::frontend {
namespace {

constexpr int32_t kLevelTimeStart = 43;
constexpr int32_t kCloakedTimeStart = 46;
constexpr uint32_t kEnergyPercentStep = 19660;  // 0.3 in 16.16: a full charge of 30.0 is 100

template <size_t N>
int64_t Sum(const int32_t (&words)[N]) {
    int64_t total = 0;
    for (int32_t w : words) total += w;
    return total;
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The division drops the fraction, so 2 of 3 is 66; a whole of 0 gives 0 instead of a division by
// zero.
int32_t Percent(int64_t part, int64_t whole) {
    return whole == 0 ? 0 : Clamp32(part * 100 / whole);
}

bool OneOf(int32_t i, std::initializer_list<int32_t> set) {
    return std::find(set.begin(), set.end(), i) != set.end();
}

// Hours, then minutes, then seconds.
int CompareTimes(const int32_t* a, const int32_t* b) {
    for (int i = 2; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace

// Numbers 10-19 and 54 on have no sense, so RecordLevelResults passes over them.
ResultSense LevelResultSense(int32_t number) {
    if ((number >= 0 && number <= 9) || (number >= 20 && number <= 39)) return ResultSense::Higher;
    if (number == 41 || number == 51 || number == 53) return ResultSense::Higher;
    if (number == 40 || (number >= 42 && number <= 50) || number == 52) return ResultSense::Lower;
    return ResultSense::None;
}

int32_t TimeResultStart(int32_t number) {
    if (number >= kLevelTimeStart && number < kLevelTimeStart + 3) return kLevelTimeStart;
    if (number >= kCloakedTimeStart && number < kCloakedTimeStart + 3) return kCloakedTimeStart;
    return -1;
}

LevelResults ComputeLevelResults(const LevelStatistics& s, const LevelResultInputs& in) {
    LevelResults r{};
    for (int i = 0; i < kStatisticsTargets; ++i) {
        r[i] = s.Kills[i];
        r[20 + i] = in.Species == 2 ? s.ClawVictimsAlive[i] : s.Trophies[i];
        r[30 + i] = s.ClawVictimsDead[i];
    }
    int64_t shots = 0, accuracyShots = 0, hits = 0;
    for (int slot = 0; slot < kStatisticsWeaponSlots; ++slot) {
        // The two flags are independent: a weapon can count as shots fired yet stay out of the
        // accuracy, which is why the accuracy has its own shot total as divisor.
        if (in.WeaponFlags[slot] & kWeaponCountsShots) shots += s.ShotsFired[slot];
        if (in.WeaponFlags[slot] & kWeaponCountsAccuracy) {
            accuracyShots += s.ShotsFired[slot];
            hits += s.Hits[slot];
        }
    }
    r[40] = Clamp32(shots);
    r[41] = Percent(hits, accuracyShots);
    r[42] = s.TimesSpotted;
    r[43] = static_cast<int32_t>(in.ClockSeconds);
    r[44] = static_cast<int32_t>(in.ClockMinutes);
    r[45] = static_cast<int32_t>(in.ClockHours);
    r[46] = s.CloakedSeconds;
    r[47] = s.CloakedMinutes;
    r[48] = s.CloakedHours;
    r[49] = in.MaxHealth ? Percent(s.HealthLost >> 16, in.MaxHealth) : 0;
    r[50] = in.MaxArmour ? Percent(s.ArmourLost >> 16, in.MaxArmour) : 0;
    // The clock's seconds are 16.16, so the shift leaves whole ones: 4 minutes and 30.5 seconds
    // make 270, and a distance of 2430000 then gives a speed of 9000. Below one whole second the
    // speed is 0, which avoids dividing by zero.
    const uint64_t seconds = uint64_t{in.ClockHours} * 3600 + uint64_t{in.ClockMinutes} * 60 + (in.ClockSeconds >> 16);
    r[51] = seconds ? Clamp32(static_cast<int64_t>(static_cast<uint32_t>(s.DistanceCovered) / seconds)) : 0;
    r[52] = Clamp32(static_cast<uint32_t>(s.EnergyUsed) / kEnergyPercentStep);
    r[53] = Percent(Sum(s.HeadShotKills), Sum(s.Kills));
    return r;
}

bool LevelResultShown(int32_t n, const LevelResultInputs& in) {
    const int32_t sp = in.Species;
    if (n >= 0 && n <= 9) return true;
    // The sets hold offsets from 20 or 30: species 1 shows 21, 22, 25 and 27-29, and species 2
    // shows 26-28 and 36-38.
    if (n >= 20 && n <= 29) return (sp == 1 && OneOf(n - 20, {1, 2, 5, 7, 8, 9})) || (sp == 2 && OneOf(n - 20, {6, 7, 8}));
    if (n >= 30 && n <= 39) return sp == 2 && OneOf(n - 30, {6, 7, 8});
    if (TimeResultStart(n) == kLevelTimeStart) return true;
    if (TimeResultStart(n) == kCloakedTimeStart) return sp == 1;
    switch (n) {
        case 40:
        case 41: return sp == 0 || sp == 1;
        case 42: return sp == 1 || sp == 2;
        case 49: return in.MaxHealth != 0;
        case 50: return sp == 0 && in.MaxArmour != 0;
        case 51: return (in.ClockHours | in.ClockMinutes | in.ClockSeconds) != 0;
        case 52: return sp == 1;
        case 53: return sp == 0;
        default: return false;
    }
}

// A tie counts as good enough. Both arrays are indexed by the result's own number, so the
// reference must point at word 0 of a row, not at the result's word.
bool ResultAtLeastAsGood(int32_t n, const LevelResults& value, const int32_t* reference) {
    const int32_t start = TimeResultStart(n);
    if (start >= 0) return CompareTimes(&value[start], reference + start) <= 0;
    switch (LevelResultSense(n)) {
        case ResultSense::Higher: return value[n] >= reference[n];
        case ResultSense::Lower: return value[n] <= reference[n];
        default: return false;
    }
}

LevelResultOutcome RecordLevelResults(UserProfile* profile, int32_t difficulty, int32_t level,
                                      const LevelResults& results, const LevelResultInputs& inputs, bool completed,
                                      int32_t specialGameMode, bool debug) {
    LevelResultOutcome out;
    if (!profile || !completed || debug || specialGameMode != kNoSpecialMode) return out;
    // Both numbers index BestResults below, so their ranges must be checked before that.
    if (level < 0 || level >= kSinglePlayerLevelCount || difficulty < 0 || difficulty >= kTargetDifficulties) return out;
    int32_t targets[kLevelTargetWords];
    for (int32_t w = 0; w < kLevelTargetWords; ++w) targets[w] = LevelTarget(difficulty, level, w);
    int32_t* best = profile->BestResults[difficulty][level];
    for (int32_t n = 0; n < kLevelResultCount; ++n) {
        const int32_t start = TimeResultStart(n);
        // A time is judged once, by its first word, and its three words go together.
        if ((start >= 0 && start != n) || LevelResultSense(n) == ResultSense::None || !LevelResultShown(n, inputs))
            continue;
        const int32_t words = start >= 0 ? 3 : 1;
        // A time's target is present when its hours word is.
        if (targets[n + words - 1] >= 0) {
            // Level 14 at difficulty 1, played as species 2, counts two targets: the time of 4
            // minutes 30 seconds at number 43, present because word 45 is 0, and the speed of 9000
            // at number 51. Both must be met to open mode 10.
            ++out.TargetsPresent;
            if (ResultAtLeastAsGood(n, results, targets)) ++out.TargetsMet;
        }
        // Bests are judged apart from targets, so a result can miss its target and still be a new
        // best. An equal result is stored and flagged as new too.
        if (ResultAtLeastAsGood(n, results, best)) {
            for (int32_t i = 0; i < words; ++i) {
                best[n + i] = results[n + i];
                out.NewBest[n + i] = true;
            }
        }
    }
    const int32_t mode = targets[kTargetModeWord];
    // Without the first test a level with no target would pass as 0 of 0. A mode still marked
    // newly opened is marked and reported again, while one marked kModeOpen keeps its mark.
    if (out.TargetsPresent > 0 && out.TargetsMet == out.TargetsPresent && mode >= 0 && mode < kSpecialModeCount &&
        profile->SpecialModeMarks[mode] != kModeOpen) {
        profile->SpecialModeMarks[mode] = kModeNewlyOpened;
        out.OpenedMode = mode;
    }
    return out;
}

}  // namespace kov::frontend
