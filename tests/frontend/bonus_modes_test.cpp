// The bonus page's choices: which modes, species and levels qualify, and that each search ends.
#include "frontend/bonus_modes.h"

#include <gtest/gtest.h>

#include "frontend/level_names.h"
#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

class BonusModesTest : public ::testing::Test {
protected:
    // The choices, menus, game state and current profile outlive a test, so they are reset both
    // here and in the destructor. `platform_` and `profile_` are already built when this body
    // runs.
    BonusModesTest() {
        ResetBonusChoices();
        ResetMenus();
        world::GameState() = world::GameStateRecord{};
        SetCurrentUserProfile(&profile_);
    }
    ~BonusModesTest() override {
        // The profile is registered by address, so it must be withdrawn before `profile_` is
        // destroyed, which happens after this body.
        SetCurrentUserProfile(nullptr);
        ResetBonusChoices();
        ResetMenus();
        world::GameState() = world::GameStateRecord{};
    }
    test::ScopedHeadlessPlatform platform_;
    UserProfile profile_;
};

TEST_F(BonusModesTest, TheTableAllowsTheSpeciesAndLevelsOfEachMode) {
    struct Row {
        int32_t mode;
        int32_t species[3];
        std::vector<int32_t> levelsOff;  // flat levels the mode does not allow
        // `levelsOff` need not be complete, and this total covers the rest: mode 2 allows 32
        // levels, so mode 0 with 10 has at least 22 off, though it lists five.
        int32_t allowedCount;
    };
    const std::vector<Row> rows = {
        {0, {0, 1, 0}, {0, 10, 16, 22, 31}, 10},
        {1, {1, 1, 0}, {5, 11, 12, 16}, 28},
        {2, {0, 0, 1}, {}, 32},
        {5, {1, 0, 0}, {5}, 31},
        {14, {1, 1, 0}, {5, 16}, 30},
        {15, {1, 0, 1}, {5, 16}, 30},
        {19, {1, 1, 1}, {0, 8, 10, 18, 20, 21}, 12},
    };
    for (const Row& r : rows) {
        // A row holds three species flags, then one flag per flat level, hence the offset of 3
        // below.
        const uint8_t* row = BonusModeTable(r.mode);
        ASSERT_NE(row, nullptr);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(row[s], r.species[s]) << "mode " << r.mode << " species " << s;
        for (int32_t level : r.levelsOff) EXPECT_EQ(row[3 + level], 0) << "mode " << r.mode << " level " << level;
        int32_t count = 0;
        // Adding the flags counts the allowed levels only as long as each is 0 or 1.
        for (int level = 0; level < kBonusLevels; ++level) count += row[3 + level];
        EXPECT_EQ(count, r.allowedCount) << "mode " << r.mode;
    }
    EXPECT_EQ(BonusModeTable(21), nullptr);
    EXPECT_EQ(BonusModeTable(-1), nullptr);
}

TEST_F(BonusModesTest, WithOnlyModeTwoOpenTheSpeciesIsForcedToTheVrask) {
    profile_.SpecialModeMarks[2] = kModeNewlyOpened;
    // The marine has progress too, but mode 2's row allows species 2 alone, so this must not win
    // the choice.
    profile_.MarineProgress[0] = 1;
    profile_.VraskProgress[3] = 2;
    EXPECT_TRUE(HasAnySpecialModeOpen());
    world::SetBonusMode(0);
    ASSERT_TRUE(ValidateBonusChoices());
    const BonusChoices& c = CurrentBonusChoices();
    EXPECT_EQ(c.mode, 2);
    EXPECT_EQ(c.species, 2);
    // Flat levels run through the marine's 0 to 10, the Zharkrin's 11 to 21 and the Vrask's from
    // 22, so Vrask level 3 is 22 + 3 = 25.
    EXPECT_EQ(c.level, 25);

    // Set to a value other than the 1 expected below, which shows that the start replaces it.
    world::GameState().Difficulty = 3;
    ASSERT_TRUE(StartBonusGame());
    EXPECT_EQ(world::GameState().Species, 2);
    EXPECT_EQ(world::GameState().Difficulty, 1);
    EXPECT_EQ(world::BonusMode(), 2);
    EXPECT_STREQ(world::CurrentLevelName(), LevelFileNameAt(VraskEpisodeLevels()[3]));
}

TEST_F(BonusModesTest, ModeZeroOffersOnlyTheZharkrinLevelsItAllows) {
    profile_.SpecialModeMarks[0] = kModeOpen;
    for (int i = 0; i < 11; ++i) profile_.ZharkrinProgress[i] = 1;
    BonusChoices& c = CurrentBonusChoices();
    ASSERT_TRUE(ValidateBonusChoices());
    EXPECT_EQ(c.species, 1);
    std::vector<int32_t> seen;
    for (int i = 0; i < 12; ++i) {
        seen.push_back(c.level);
        // The caller moves the level first, and the step then searches from there, that value
        // included: 15 becomes 16, which mode 0 does not allow, so 17 is chosen; 21 becomes 22 and
        // wraps to 11.
        c.level += 1;
        ASSERT_TRUE(StepBonusLevel(c.level, 1));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 11, 12}));
    // Stepping back from the first level lands on 10, a marine level, and the search wraps to 21.
    c.level = 11 - 1;
    ASSERT_TRUE(StepBonusLevel(c.level, -1));
    EXPECT_EQ(c.level, 21);
}

TEST_F(BonusModesTest, SearchesThatFindNothingEndAndLeaveTheValue) {
    // Mode 19 with a marine who has completed only marine level 6: no level qualifies.
    profile_.SpecialModeMarks[19] = kModeOpen;
    profile_.MarineProgress[6] = 1;
    BonusChoices& c = CurrentBonusChoices();
    c.mode = 19;
    c.level = 4;
    // The species step succeeds although no level qualifies: it needs a species the mode allows
    // with some level completed, and leaves the match between the two to the level step.
    EXPECT_TRUE(StepBonusSpecies(c.species, 1));
    EXPECT_EQ(c.species, 0);
    EXPECT_FALSE(StepBonusLevel(c.level, 1));
    EXPECT_EQ(c.level, 4);
    EXPECT_FALSE(ValidateBonusChoices());
    EXPECT_FALSE(StartBonusGame());
    EXPECT_EQ(world::BonusMode(), kNoSpecialMode);

    // A mode no species has completed anything for, and no open mode at all.
    ResetBonusChoices();
    // Assigning in place keeps the address that the fixture registered.
    profile_ = UserProfile{};
    profile_.SpecialModeMarks[2] = kModeOpen;
    EXPECT_FALSE(StepBonusSpecies(c.species, -1));
    EXPECT_EQ(c.species, 0);
    profile_.SpecialModeMarks[2] = kModeLocked;
    c.mode = 7;
    EXPECT_FALSE(StepOpenSpecialMode(c.mode, 1));
    EXPECT_EQ(c.mode, 7);
    EXPECT_FALSE(HasAnySpecialModeOpen());
}

TEST_F(BonusModesTest, AnOpenModeStaysChosenAndTheStepWrapsBothWays) {
    profile_.SpecialModeMarks[0] = kModeOpen;
    profile_.SpecialModeMarks[20] = kModeOpen;
    // An open starting value is accepted at once, so a caller that wants the next mode must move
    // by one before calling.
    int32_t mode = 20;
    EXPECT_TRUE(StepOpenSpecialMode(mode, 1));
    EXPECT_EQ(mode, 20);
    mode = 21;  // one past the last, as a step forwards leaves it
    EXPECT_TRUE(StepOpenSpecialMode(mode, 1));
    EXPECT_EQ(mode, 0);
    mode = -1;
    EXPECT_TRUE(StepOpenSpecialMode(mode, -1));
    EXPECT_EQ(mode, 20);
}

}  // namespace
}  // namespace kov::frontend
