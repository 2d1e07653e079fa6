// A new profile's player starts each species's episode from the menus: New Game, the species, the
// episode's first (and only open) level, the difficulty the page offers. The game program runs headless
// in a copy of the demo data folder; the level started is the demo level that carries the first level's
// name, and the player walks forward from its start there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/user_profiles.h"
#include "tests/support/game_binary.h"
#include "tests/support/menu_keys.h"
#include "tests/support/test_platform.h"

namespace kov::test {
namespace {

struct FirstLevel {
    const char* species;
    int downs;            // the species page lists the Vrask, the marine and the Zharkrin
    const char* started;  // the report's line of the game started
    int startX, startZ;   // the level's start
};

void PrintTo(const FirstLevel& row, std::ostream* out) {
    *out << row.species;
}

const FirstLevel kFirstLevels[] = {
    {"marine", 1, "started: 1 game, level \"derelict\" (species 0, difficulty 1)", 0, 0},
    {"zharkrin", 2, "started: 1 game, level \"fall\" (species 1, difficulty 1)", 7000, 7000},
    {"vrask", 0, "started: 1 game, level \"temple\" (species 2, difficulty 1)", 1000, 1000},
};

class FirstLevelsTest : public ::testing::TestWithParam<FirstLevel> {};

TEST_P(FirstLevelsTest, ANewProfileStartsTheSpeciesEpisodeFromTheMenus) {
    const FirstLevel& row = GetParam();
    ScopedHeadlessPlatform platform;  // the profile's encoder needs the live settings only
    TempFolder folder;
    frontend::UserProfile profile;
    std::strcpy(profile.Name, "Robin");
    frontend::SetDefaultProfileSettings(&profile);
    frontend::ToggleStoredProfileFlags(profile);
    const std::vector<uint8_t> bytes = frontend::EncodeUserProfile(profile);
    folder.MakeFolder("Dravost/User_Profiles");
    folder.WriteFile("Dravost/User_Profiles/Robin.prf", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    // The stored profile, New Game, the species, its first level, the difficulty; then the loading screen
    // ends and the player walks.
    std::string script = Return(10) + Return(20);
    int f = 30;
    for (int i = 0; i < row.downs; ++i, f += 10) script += Down(f);
    script += Return(f) + Return(f + 10) + Return(f + 20) + EndLoadingScreen(f + 30) + HoldUp(f + 140, 300);
    const std::string scriptPath = folder.Join("first.script");
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(::setenv("KOV_INPUT_SCRIPT", scriptPath.c_str(), 1), 0);
    ASSERT_EQ(::setenv("KOV_NET", "headless", 1), 0);
    const GameBinaryRun run = RunGameBinaryHeadless(folder, "", 320);
    ::unsetenv("KOV_INPUT_SCRIPT");
    ::unsetenv("KOV_NET");
    ASSERT_TRUE(run.copyError.empty()) << run.copyError;
    const std::string& output = run.output;
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_NE(output.find(row.started), std::string::npos) << output;
    const size_t line = output.find("player: at (");
    ASSERT_NE(line, std::string::npos) << output;
    int x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + line, "player: at (%d, %d, %d)", &x, &y, &z), 3) << output;
    EXPECT_GT(std::hypot(x - row.startX, z - row.startZ), 500.0) << output;
}

INSTANTIATE_TEST_SUITE_P(Species, FirstLevelsTest, ::testing::ValuesIn(kFirstLevels),
                         [](const ::testing::TestParamInfo<FirstLevel>& info) { return std::string(info.param.species); });

}  // namespace
}  // namespace kov::test
