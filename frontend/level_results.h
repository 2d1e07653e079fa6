// The 64 per-level results of a played level (kills, trophies, claw victims, shots, accuracy, times,
// losses, speed, energy, head shots), and the rules that keep the player's best results and open a
// special game mode when every target of the level is met.
#pragma once

#include <array>
#include <cstdint>

#include "frontend/level_statistics.h"

namespace kov::frontend {

struct UserProfile;

inline constexpr int32_t kLevelResultCount = 64;
using LevelResults = std::array<int32_t, kLevelResultCount>;

// Which way a result is better; unused numbers have none.
enum class ResultSense { None, Higher, Lower };
ResultSense LevelResultSense(int32_t number);
// The first number of a result kept as three words (seconds 16.16, minutes, hours), or -1.
int32_t TimeResultStart(int32_t number);

// What the results need from outside the block.
struct LevelResultInputs {
    int32_t Species = 0;
    uint32_t ClockHours = 0, ClockMinutes = 0, ClockSeconds = 0;  // the game clock, seconds 16.16
    int32_t MaxHealth = 0;  // of the player's NPC data row; 0 hides the statistic
    int32_t MaxArmour = 0;
    std::array<uint32_t, kStatisticsWeaponSlots> WeaponFlags{};  // the slots' weapon-template flags
};
inline constexpr uint32_t kWeaponCountsAccuracy = 0x10000;
inline constexpr uint32_t kWeaponCountsShots = 0x20000;

LevelResults ComputeLevelResults(const LevelStatistics& statistics, const LevelResultInputs& inputs);
// Whether the statistics screen shows the result for the species (and so keeps its best and target).
bool LevelResultShown(int32_t number, const LevelResultInputs& inputs);
// Value at least as good as the reference in the number's sense (times compared as times).
bool ResultAtLeastAsGood(int32_t number, const LevelResults& value, const int32_t* reference);

struct LevelResultOutcome {
    std::array<bool, kLevelResultCount> NewBest{};
    int32_t TargetsPresent = 0;
    int32_t TargetsMet = 0;
    int32_t OpenedMode = -1;  // the special game mode opened this time, or -1
};

// At the end of a level: stores the new best results in the profile and opens the level's special game
// mode when every present target is met; a level not completed, one outside the first 43, a special game
// mode or "-debug" keep nothing and open nothing.
LevelResultOutcome RecordLevelResults(UserProfile* profile, int32_t difficulty, int32_t level,
                                      const LevelResults& results, const LevelResultInputs& inputs, bool completed,
                                      int32_t specialGameMode, bool debug);

}  // namespace kov::frontend
