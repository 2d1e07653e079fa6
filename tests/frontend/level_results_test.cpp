/*
 * Checks how the counters of a finished level become results, and how those results update a
 * profile. ComputeLevelResults fills numbered slots from the statistics and the player's inputs.
 * RecordLevelResults then compares such slots with the level's targets and the stored bests,
 * writes better values into the profile and may open a special mode. The recording tests fill the
 * slots by hand, so they don't depend on the calculation.
 */
#include "frontend/level_results.h"

#include <gtest/gtest.h>

#include "frontend/level_names.h"
#include "frontend/user_profiles.h"

namespace kov::frontend {
namespace {

// 1.0 in 16.16 fixed point, the form of the seconds, health, armour and energy values below.
constexpr int32_t kOne = 1 << 16;

// A level time of 2m 30s, which is 150 s. Weapon 1 counts for both shot totals, weapon 2 only for
// shots fired, weapon 3 only for accuracy, and the other weapons for neither, so a mixed-up flag
// changes a result.
LevelResultInputs Marine() {
    LevelResultInputs in;
    in.Species = 0;
    in.ClockMinutes = 2;
    in.ClockSeconds = 30 * kOne;
    in.MaxHealth = 200;
    in.MaxArmour = 100;
    in.WeaponFlags[1] = kWeaponCountsShots | kWeaponCountsAccuracy;
    in.WeaponFlags[2] = kWeaponCountsShots;
    in.WeaponFlags[3] = kWeaponCountsAccuracy;
    return in;
}

TEST(LevelResultsTest, DerivedValuesFromTheBlock) {
    LevelStatistics s;
    s.Kills[1] = 3;
    s.Kills[7] = 2;
    s.HeadShotKills[1] = 4;
    s.ShotsFired[1] = 10;
    s.ShotsFired[2] = 5;
    s.ShotsFired[3] = 10;
    s.ShotsFired[4] = 99;  // counted for neither
    s.Hits[1] = 6;
    s.Hits[3] = 4;
    // The extra 123 is a fraction of one point and must not change the percentage.
    s.HealthLost = 50 * kOne + 123;
    s.ArmourLost = 25 * kOne;
    s.DistanceCovered = 30000;
    s.EnergyUsed = 15 * kOne;
    s.Trophies[2] = 5;
    // Differs from the trophy count, so slot 22 shows which of the two was chosen.
    s.ClawVictimsAlive[2] = 6;
    const LevelResults r = ComputeLevelResults(s, Marine());
    EXPECT_EQ(r[1], 3);
    // Weapons 1 and 2: 10 + 5. Weapon 3's ten shots are left out.
    EXPECT_EQ(r[40], 15);
    // Weapons 1 and 3: 6 + 4 hits out of 10 + 10 shots.
    EXPECT_EQ(r[41], 50);   // 10 of 20
    EXPECT_EQ(r[49], 25);   // 50 of 200
    EXPECT_EQ(r[50], 25);
    EXPECT_EQ(r[51], 200);  // 30000 units in 150 s
    EXPECT_EQ(r[52], 50);   // 15.0 of a full 30.0
    // Head shot kills are summed over all victims, and so are the kills: 4 of 3 + 2.
    EXPECT_EQ(r[53], 80);   // 4 of 5
    EXPECT_EQ(r[22], 5);    // trophies for a player that is not a Vrask
    LevelResultInputs vrask = Marine();
    vrask.Species = 2;
    EXPECT_EQ(ComputeLevelResults(s, vrask)[22], 6);
    // With a clock of zero the speed must come out as 0 and not divide by the time.
    EXPECT_EQ(ComputeLevelResults(LevelStatistics{}, LevelResultInputs{})[51], 0);  // no time, no speed
}

class RecordLevelResultsTest : public ::testing::Test {
protected:
    RecordLevelResultsTest() {
        // Gives the best results their starting values, such as the 999 that slot 52 still holds
        // at the end of the first test.
        SetDefaultProfileSettings(&profile_);
        ResetUserProfiles();
    }
    UserProfile profile_;
};

TEST_F(RecordLevelResultsTest, MeetingEveryTargetOpensTheLevelsModeOnce) {
    LevelResults r{};
    r[53] = 80;  // level 0's target: 80% head shots
    r[44] = 3;
    const LevelResultOutcome out = RecordLevelResults(&profile_, 1, 0, r, Marine(), true, kNoSpecialMode, false);
    EXPECT_EQ(out.TargetsPresent, 1);
    EXPECT_EQ(out.TargetsMet, 1);
    EXPECT_EQ(out.OpenedMode, 12);
    EXPECT_EQ(profile_.SpecialModeMarks[12], kModeNewlyOpened);
    EXPECT_TRUE(out.NewBest[53]);
    EXPECT_EQ(profile_.BestResults[1][0][53], 80);
    // The three slots of the time are replaced together, although only the minutes were set here.
    EXPECT_TRUE(out.NewBest[43] && out.NewBest[44] && out.NewBest[45]);
    EXPECT_EQ(profile_.BestResults[1][0][44], 3);
    EXPECT_FALSE(out.NewBest[52]);  // energy is not shown for a marine
    EXPECT_EQ(profile_.BestResults[1][0][52], 999);

    // A mode that already has a mark must not be reported again, nor have its mark put back to
    // newly opened.
    profile_.SpecialModeMarks[12] = kModeOpen;
    EXPECT_EQ(RecordLevelResults(&profile_, 1, 0, r, Marine(), true, kNoSpecialMode, false).OpenedMode, -1);
    EXPECT_EQ(profile_.SpecialModeMarks[12], kModeOpen);
}

TEST_F(RecordLevelResultsTest, AnExactBestTimeIsStoredAgainAndAWorseOneIsNot) {
    LevelResults r{};
    r[43] = 10 * kOne;
    r[44] = 5;
    profile_.BestResults[1][5][43] = 10 * kOne;
    profile_.BestResults[1][5][44] = 5;
    profile_.BestResults[1][5][45] = 0;
    // The stored time is 5m 10s and the new one is equal, which still counts as a new best.
    EXPECT_TRUE(RecordLevelResults(&profile_, 1, 5, r, Marine(), true, kNoSpecialMode, false).NewBest[43]);
    r[43] = 9 * kOne;
    r[44] = 6;  // a minute more outweighs a second less
    EXPECT_FALSE(RecordLevelResults(&profile_, 1, 5, r, Marine(), true, kNoSpecialMode, false).NewBest[43]);
    EXPECT_EQ(profile_.BestResults[1][5][44], 5);
}

TEST_F(RecordLevelResultsTest, NothingIsKeptOrOpenedOutsideAnOrdinaryCompletedLevel) {
    LevelResults r{};
    r[53] = 100;
    r[0] = 7;
    // The results would meet level 0's target and set new bests, so an unchanged copy proves that
    // each row below blocked the recording.
    const UserProfile before = profile_;
    // In order: not completed, played in a special mode, played with debug on, and two level
    // numbers for which nothing is recorded, 61 being the index given for an unknown name.
    const struct {
        int32_t level;
        bool completed;
        int32_t mode;
        bool debug;
    } rows[] = {{0, false, kNoSpecialMode, false}, {0, true, 3, false}, {0, true, kNoSpecialMode, true},
                {43, true, kNoSpecialMode, false}, {61, true, kNoSpecialMode, false}};
    for (const auto& row : rows) {
        const LevelResultOutcome out = RecordLevelResults(&profile_, 1, row.level, r, Marine(), row.completed,
                                                          row.mode, row.debug);
        EXPECT_EQ(out.OpenedMode, -1);
        EXPECT_FALSE(out.NewBest[0]);
    }
    // Comparing the encoded bytes covers every field that is saved, not just the bests and the
    // marks.
    EXPECT_EQ(EncodeUserProfile(profile_), EncodeUserProfile(before));
}

TEST_F(RecordLevelResultsTest, ALevelWithoutTargetsOrWithOneOfTwoMetOpensNothing) {
    LevelResults r{};
    EXPECT_EQ(RecordLevelResults(&profile_, 1, 5, r, Marine(), true, kNoSpecialMode, false).TargetsPresent, 0);
    // Level 14: 4m 30s at most, 9000 units a second at least (a Vrask level).
    LevelResultInputs vrask = Marine();
    vrask.Species = 2;
    // 1m 10s is inside the time limit but a speed of 100 is far below 9000, so one of two targets
    // is met. The time counts as one target although it fills several slots.
    r[43] = 10 * kOne;
    r[44] = 1;
    r[51] = 100;
    const LevelResultOutcome out = RecordLevelResults(&profile_, 1, 14, r, vrask, true, kNoSpecialMode, false);
    EXPECT_EQ(out.TargetsPresent, 2);
    EXPECT_EQ(out.TargetsMet, 1);
    EXPECT_EQ(out.OpenedMode, -1);
    // Only the speed changes, so it was the missing target that kept mode 10 shut.
    r[51] = 9000;
    EXPECT_EQ(RecordLevelResults(&profile_, 1, 14, r, vrask, true, kNoSpecialMode, false).OpenedMode, 10);
}

}  // namespace
}  // namespace kov::frontend
