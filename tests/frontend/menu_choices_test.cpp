// What the pages work out from the profile and the settings: open episode levels, the difficulties a
// level offers, key names, the game-type texts and the summary of a started network game.
#include "frontend/menu_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/multiplayer_levels.h"
#include "frontend/multiplayer_levels_test_seam.h"
#include "frontend/user_profiles.h"
#include "net/net_game_settings.h"
#include "shell/core/language.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

// Loads a language file in which text 706 reads "T706", so an expected string shows directly which
// text number the code looked up. The texts, the network game settings and the custom levels are
// shared state, so the destructor puts all three back.
class MenuChoicesTest : public ::testing::Test {
protected:
    MenuChoicesTest() {
        std::string file;
        for (int id = 1; id <= shell::kLanguageTextCount; ++id) file += "\"T" + std::to_string(id) + "\" ";
        shell::LoadLanguageTextsFromBytes(std::vector<uint8_t>(file.begin(), file.end()));
        net::GetNetGameSettings() = net::NetGameSettings{};
        // One custom level, which takes the first index after the built-in levels of a list.
        SetCustomLevelsForTesting({"pit"});
    }
    ~MenuChoicesTest() override {
        shell::ResetLanguageTexts();
        net::GetNetGameSettings() = net::NetGameSettings{};
        ResetMultiplayerLevelLists();
    }
};

// Progress is one byte per level: 0 for not completed, otherwise the difficulty mark, 1 to 3. All
// three expected numbers are level indices counted from 0.
TEST_F(MenuChoicesTest, OpenEpisodeLevelsFollowTheProgressBytes) {
    struct Row {
        const char* what;
        int32_t species;
        std::vector<uint8_t> progress;
        int32_t listed, highestOpen, firstUncompleted;
    };
    // Once the first six levels are done (five for a Vrask), the whole episode is listed, and the
    // lowest mark among them decides how many later levels open. With six levels done, mark 1
    // opens up to index 7, mark 2 up to 9 and mark 3 up to 10. One 3 among twos still gives 9. A
    // gap stops the count, whatever comes after it.
    const std::vector<Row> rows = {
        {"nothing completed", world::kSpeciesMarine, {}, 0, 0, 0},
        {"two marine levels", world::kSpeciesMarine, {3, 1}, 2, 2, 2},
        {"the first five open the sixth", world::kSpeciesMarine, {1, 1, 1, 1, 1}, 5, 5, 5},
        {"six at the lowest difficulty", world::kSpeciesMarine, {1, 1, 1, 1, 1, 1}, 10, 7, 6},
        {"six at the middle one", world::kSpeciesZharkrin, {2, 3, 2, 2, 2, 2}, 10, 9, 6},
        {"six at the highest", world::kSpeciesZharkrin, {3, 3, 3, 3, 3, 3}, 10, 10, 6},
        {"five Vrask levels", world::kSpeciesVrask, {1, 1, 1, 1, 1}, 9, 6, 5},
        {"four Vrask levels", world::kSpeciesVrask, {2, 2, 2, 2}, 4, 4, 4},
        {"a gap", world::kSpeciesVrask, {2, 0, 2, 2, 2}, 1, 1, 1},
    };
    for (const Row& r : rows) {
        UserProfile p;
        // Points into p itself, so the loop below fills the profile that is then counted.
        uint8_t* bytes = r.species == world::kSpeciesMarine     ? p.MarineProgress
                         : r.species == world::kSpeciesZharkrin ? p.ZharkrinProgress
                                                                : p.VraskProgress;
        for (size_t i = 0; i < r.progress.size(); ++i) bytes[i] = r.progress[i];
        const OpenEpisodeLevels open = CountOpenEpisodeLevels(p, r.species);
        EXPECT_EQ(open.listed, r.listed) << r.what;
        EXPECT_EQ(open.highestOpen, r.highestOpen) << r.what;
        EXPECT_EQ(FindFirstUncompletedEpisodeLevel(p, r.species), r.firstUncompleted) << r.what;
    }
}

TEST_F(MenuChoicesTest, ALevelOffersThePreviousLevelsDifficultiesAndNoMoreThanThePageHolds) {
    UserProfile p;
    p.MarineProgress[0] = 2;
    p.MarineProgress[1] = 3;
    p.MarineProgress[2] = 0xFF;  // no profile the game writes holds this
    // The first level has no level before it and offers all three difficulties.
    EXPECT_EQ(GetPreviousLevelDifficultyMark(p, world::kSpeciesMarine, 0), 3);
    EXPECT_EQ(GetPreviousLevelDifficultyMark(p, world::kSpeciesMarine, 1), 2);
    // Reads the byte of level 1, not the 0xFF of level 2 itself.
    EXPECT_EQ(GetPreviousLevelDifficultyMark(p, world::kSpeciesMarine, 2), 3);
    // Here 0xFF is the previous level's mark. It is cut to 3, the number of difficulties the page
    // has room for.
    EXPECT_EQ(GetPreviousLevelDifficultyMark(p, world::kSpeciesMarine, 3), 3);
    // Level 3 is not completed, so its mark is 0, yet one difficulty is still offered.
    EXPECT_EQ(GetPreviousLevelDifficultyMark(p, world::kSpeciesMarine, 4), 1);
}

TEST_F(MenuChoicesTest, KeyNamesByCode) {
    // The rows sit at the ends of each range. Codes 37 to 112 map to text code + 1084 and 113 to
    // 118 to code + 1202, while 120 and 121 are swapped, so no single offset covers them. Codes
    // without a name give an empty string, negative ones included.
    const std::vector<std::pair<int32_t, std::string>> rows = {
        {1, "0"}, {10, "9"}, {11, "A"}, {36, "Z"}, {37, "T1121"}, {112, "T1196"}, {113, "T1315"},
        {118, "T1320"}, {119, "T1197"}, {120, "T1199"}, {121, "T1198"}, {124, "T1202"},
        {126, "<"}, {145, std::string(1, static_cast<char>(168))}, {0, ""}, {146, ""}, {255, ""}, {-3, ""}};
    for (const auto& [code, name] : rows) EXPECT_EQ(GetMenuKeyName(code), name) << "code " << code;
}

TEST_F(MenuChoicesTest, AGameTypeOutsideTheSixPicksNoOtherText) {
    // Help texts run from 648 for type 0 to 653 for type 5. A type outside that range falls back
    // to 648, while the name lookup falls back to 0.
    EXPECT_EQ(GameTypeHelpText(0), 648);
    EXPECT_EQ(GameTypeHelpText(5), 653);
    EXPECT_EQ(GameTypeHelpText(6), 648);
    EXPECT_EQ(GameTypeHelpText(-100000), 648);
    EXPECT_EQ(GameTypeNameText(4), 571);
    EXPECT_EQ(GameTypeNameText(200), 0);
}

TEST_F(MenuChoicesTest, EpisodeDescriptionsByLevel) {
    // Each level has five texts in a row, and the episodes follow one another. The 11 marine
    // levels use 55 numbers, so Zharkrin starts at 867 and its level 2 at 867 + 10 = 877.
    EXPECT_EQ(EpisodeDescriptionTexts(world::kSpeciesMarine, 0), (std::array<int32_t, 5>{812, 813, 814, 815, 816}));
    EXPECT_EQ(EpisodeDescriptionTexts(world::kSpeciesZharkrin, 2)[0], 877);
    EXPECT_EQ(EpisodeDescriptionTexts(world::kSpeciesVrask, 9)[4], 971);
    // The Vrask episode has ten levels, 0 to 9, so index 10 gets zeros instead of numbers past the
    // table.
    EXPECT_EQ(EpisodeDescriptionTexts(world::kSpeciesVrask, 10)[0], 0);
}

TEST_F(MenuChoicesTest, TheSummaryNamesTheLevelAndTheWeaponsThatAreOff) {
    net::NetGameSettings& s = net::GetNetGameSettings();
    s.gameType = 0;
    s.levelNumber = 3;
    std::array<std::string, 5> lines = BuildNetGameSummaryLines();
    // Level names start at text 703, so level 3 gives 706. With the default settings no weapon is
    // off and the second line stays empty.
    EXPECT_EQ(lines[0], "T706");
    EXPECT_EQ(lines[1], "");

    // Level index 0 of the multiplayer list is table level 17, where the weapon of label 589 is absent.
    s.levelNumber = 0;
    s.weaponAllowed[0] = 0;
    s.weaponAllowed[9] = 0;
    s.weaponAllowed12 = 0;
    lines = BuildNetGameSummaryLines();
    EXPECT_EQ(lines[0], "T703");
    // The heading of the weapon list, present only now that some weapons are off.
    EXPECT_EQ(lines[1], "T1349");
    EXPECT_EQ(lines[2], "T1020 , T1035");
    EXPECT_EQ(lines[3], "T1024");
    EXPECT_EQ(lines[4], "T1398");

    s.gameType = 4;
    // Game type 4 takes its level number from the co-op list, so the first number past that list
    // is the custom level.
    s.levelNumber = kCoopLevelCount;  // the custom level
    lines = BuildNetGameSummaryLines();
    // A custom level is shown by its own name, not through a text number.
    EXPECT_EQ(lines[0], "pit");
    // The weapons are still switched off from above, but this game type lists none.
    EXPECT_EQ(lines[1], "");
}

}  // namespace
}  // namespace kov::frontend
