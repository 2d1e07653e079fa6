/*
 * Checks the level name table, the level lists built on it and the per-level target table. A
 * selector takes a position in one list, finds the level's file name or a custom level's name, and
 * writes it to the current level name kept in world. FindCurrentLevelIndex goes the other way,
 * from that name to a table index. The custom levels and the current name are shared by the whole
 * process, so the tests set what they need first and the fixture clears the custom levels
 * afterwards.
 */
#include "frontend/level_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "frontend/menus.h"
#include "frontend/multiplayer_levels_test_seam.h"
#include "world/game_options.h"

namespace kov::frontend {
namespace {

class LevelNamesTest : public ::testing::Test {
protected:
    LevelNamesTest() { ResetMenus(); }
    ~LevelNamesTest() override {
        ResetMenus();
        // Custom levels follow the built-in ones in the multiplayer and co-op lists, so any left
        // here would change which indices a later test can select.
        SetCustomLevelsForTesting({});
    }
};

TEST_F(LevelNamesTest, EveryRowNamesAShippedLevelOrIsMarkedNotShipped) {
    const std::filesystem::path rifs = std::filesystem::path(KOV_BINARY_DIR) / "data" / "kov_rifs";
    std::set<std::string> names;
    int shipped = 0;
    for (const LevelFileName& row : LevelFileNameTable()) {
        // insert gives false in second when the name is already in the set, which is how a
        // duplicate row is caught.
        EXPECT_TRUE(names.insert(row.Name).second) << "twice: " << row.Name;
        // Strictly less, because the buffer must also hold the terminating zero.
        EXPECT_LT(std::string(row.Name).size(), world::kCurrentLevelNameSize);
        if (!row.Shipped) continue;
        ++shipped;
        EXPECT_TRUE(std::filesystem::exists(rifs / (std::string(row.Name) + ".rif"))) << row.Name;
    }
    EXPECT_EQ(shipped, 6);
    EXPECT_STREQ(LevelFileNameAt(0), "derelict");
    EXPECT_STREQ(LevelFileNameAt(6), "fall");
    EXPECT_STREQ(LevelFileNameAt(13), "temple");
    EXPECT_STREQ(LevelFileNameAt(kNotALevel), "Not a Level");
    // 61 is also what FindCurrentLevelIndex gives for an unknown name, so looking up that result
    // yields null and not a name.
    EXPECT_EQ(LevelFileNameAt(61), nullptr);
}

TEST_F(LevelNamesTest, EveryListEndsWithNotALevel) {
    struct Row {
        std::span<const int32_t> list;
        size_t length;
    };
    const Row rows[] = {{MarineEpisodeLevels(), 11}, {ZharkrinEpisodeLevels(), 11}, {VraskEpisodeLevels(), 10},
                        {MultiplayerLevels(), 14},   {CoopLevels(), 13}};
    for (const Row& r : rows) {
        // The length counts real levels only; the list has one more entry for the end mark.
        ASSERT_EQ(r.list.size(), r.length + 1);
        EXPECT_EQ(r.list.back(), kNotALevel);
    }
}

TEST_F(LevelNamesTest, SelectingWritesTheCurrentLevelName) {
    SetCustomLevelsForTesting({"mine", std::string(40, 'x')});
    struct Row {
        bool (*select)(int32_t);
        int32_t n;
        const char* name;  // null: refused, the name unchanged
    };
    // The flat index runs through the three episodes in turn: 0 to 10 marine, 11 to 21 Zharkrin,
    // 22 to 31 Vrask, so 32 is refused.
    const Row rows[] = {
        {SelectMarineEpisodeLevel, 0, "derelict"},    {SelectMarineEpisodeLevel, 10, "marine11"},
        {SelectMarineEpisodeLevel, 11, nullptr},      {SelectZharkrinEpisodeLevel, 0, "fall"},
        {SelectVraskEpisodeLevel, 0, "temple"},       {SelectVraskEpisodeLevel, -1, nullptr},
        {SelectMultiplayerLevel, 0, "demo_ring"},     {SelectMultiplayerLevel, 13, "multiplayer14"},
        {SelectMultiplayerLevel, 14, "Custom\\mine"}, {SelectMultiplayerLevel, 15, nullptr},
        {SelectMultiplayerLevel, 16, nullptr},        {SelectCoopLevel, 12, "coop13"},
        {SelectCoopLevel, 13, "Custom\\mine"},        {SelectLevelByIndex, 1, "demo"},
        {SelectLevelByIndex, 61, nullptr},            {SelectEpisodeLevelByFlatIndex, 10, "marine11"},
        {SelectEpisodeLevelByFlatIndex, 11, "fall"},  {SelectEpisodeLevelByFlatIndex, 22, "temple"},
        {SelectEpisodeLevelByFlatIndex, 31, "vrask10"}, {SelectEpisodeLevelByFlatIndex, 32, nullptr},
    };
    for (const Row& r : rows) {
        // Set again for each row, so that a refused selection can be seen to leave the name alone.
        world::SetCurrentLevelName("before");
        EXPECT_EQ(r.select(r.n), r.name != nullptr) << r.n;
        EXPECT_STREQ(world::CurrentLevelName(), r.name ? r.name : "before") << r.n;
    }
}

TEST_F(LevelNamesTest, FindCurrentLevelIndexIsExactAndGives61ForOthers) {
    // Has to come before the loop, which overwrites the initial name.
    EXPECT_EQ(FindCurrentLevelIndex(), 42);  // "zharbit6", the initial name
    const std::pair<const char*, int32_t> rows[] = {
        {"derelict", 0}, {"demo_tower", 2}, {"coop13", 60}, {"Derelict", 61}, {"Custom\\demo", 61}, {"", 61}};
    for (auto [name, index] : rows) {
        world::SetCurrentLevelName(name);
        EXPECT_EQ(FindCurrentLevelIndex(), index) << name;
    }
}

TEST_F(LevelNamesTest, TargetTableHoldsTheTargetsAndTheModesTheyOpen) {
    for (int32_t d : {0, 3}) {
        EXPECT_EQ(LevelTarget(d, 0, 53), -1);
        EXPECT_EQ(LevelTarget(d, 14, 64), kNoSpecialMode);
        EXPECT_EQ(LevelTarget(d, 42, 64), kNoSpecialMode);
        EXPECT_EQ(LevelTarget(d, 5, 43), 0);
        EXPECT_EQ(LevelTarget(d, 5, 45), -1);
    }
    for (int32_t d : {1, 2}) {
        // The last argument is a result slot, the same number LevelResults uses: 53 is the head
        // shot percentage. Slot 64 holds the mode that the level opens.
        EXPECT_EQ(LevelTarget(d, 0, 53), 80);
        EXPECT_EQ(LevelTarget(d, 0, 64), 12);
        // Slots 43 and 44 are seconds in 16.16 and minutes: 1966080 / 65536 = 30, so with the 4
        // below the limit is 4m 30s.
        EXPECT_EQ(LevelTarget(d, 14, 43), 1966080);
        EXPECT_EQ(LevelTarget(d, 14, 44), 4);
        EXPECT_EQ(LevelTarget(d, 14, 45), 0);
        EXPECT_EQ(LevelTarget(d, 14, 51), 9000);
        EXPECT_EQ(LevelTarget(d, 14, 64), 10);
        EXPECT_EQ(LevelTarget(d, 6, 64), 0);
        EXPECT_EQ(LevelTarget(d, 5, 64), kNoSpecialMode);
        EXPECT_EQ(LevelTarget(d, 5, 45), -1);
        EXPECT_EQ(LevelTarget(d, 42, 0), 0);
        EXPECT_EQ(LevelTarget(d, 42, 64), 0);
    }
    // Outside the table the answer depends on the slot: the mode slot gives kNoSpecialMode, an
    // ordinary one gives -1.
    EXPECT_EQ(LevelTarget(1, 43, 64), kNoSpecialMode);
    EXPECT_EQ(LevelTarget(4, 0, 0), -1);
    EXPECT_EQ(LevelTarget(1, 0, 65), -1);
}

}  // namespace
}  // namespace kov::frontend
