// The game program started without a level: the menus come first, and a scripted player walks them with
// the keyboard to a game of each species. Run headless in a copy of the demo data folder, with a stored
// profile whose marine has completed the episode's first level, so the episode page offers the demo level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/user_profiles.h"
#include "tests/support/game_binary.h"
#include "tests/support/menu_keys.h"
#include "tests/support/test_platform.h"

namespace kov::test {
namespace {

void WriteProfile(const TempFolder& folder) {
    frontend::UserProfile p;
    std::strcpy(p.Name, "Morgan");
    frontend::SetDefaultProfileSettings(&p);
    p.MarineProgress[0] = 1;
    frontend::ToggleStoredProfileFlags(p);
    const std::vector<uint8_t> bytes = frontend::EncodeUserProfile(p);
    folder.MakeFolder("Dravost/User_Profiles");
    folder.WriteFile("Dravost/User_Profiles/Morgan.prf",
                     std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// After the menus: F5 taps end the loading screen's wait, then Up is held; at frame 450 the console
// opens and "screenshot" is typed into it.
std::string EndLoadingThenWalk(int from) {
    std::string script = EndLoadingScreen(from) + HoldUp(from + 110, 440);
    script += "450 press 0x29\n452 release 0x29\n";
    int f = 460;
    for (const char c : std::string("screenshot")) {
        char line[32];
        std::snprintf(line, sizeof line, "%d char 0x%02x\n", f, static_cast<unsigned>(c));
        script += line;
        f += 2;
    }
    return script + std::to_string(f) + " char 0x0d\n";
}

struct Walk {
    const char* species;
    std::string script;
    const char* started;  // the report's line of the game started
    int x;                // where the player stays across the walk
    int zSign;            // which way along z it walks
    int startZ;
    const char* port;  // each walk's sessions on ports of their own, so walks run side by side
};

void PrintTo(const Walk& walk, std::ostream* out) {
    *out << walk.species;
}

std::vector<Walk> Walks() {
    // The marine: the stored profile (offered first), New Game, Down to the marine, its first open level,
    // the difficulty the page chose.
    Walk marine{"marine", Return(10) + Return(20) + Down(30) + Return(40) + Return(50) + Return(60) + EndLoadingThenWalk(70),
                "started: 1 game, level \"demo\" (species 0, difficulty 0)", 0, 1, 0, "28410"};
    // The Zharkrin and the Vrask host a game of the multiplayer list's first level, the Zharkrin's hunting
    // ground (their episodes' first levels are started in tests/frontend/first_levels_test.cpp).
    // Multiplayer, TCP/IP, Host, Start, the character (Right once for the Zharkrin, twice for the Vrask), Host.
    auto host = [](int rights) {
        std::string s = Return(10) + Down(20) + Down(30) + Return(40) + Return(50) + Down(60) + Return(70) + Down(80) +
                        Down(90) + Down(100) + Return(110);
        for (int i = 0; i < rights; ++i) s += Right(120 + 10 * i);
        return s + Down(150) + Return(160) + EndLoadingThenWalk(170);
    };
    Walk zharkrin{"zharkrin", host(1), "started: 1 game, level \"demo_ring\" (species 1, difficulty 1)", 7000, -1, 7000, "28430"};
    Walk vrask{"vrask", host(2), "started: 1 game, level \"demo_ring\" (species 2, difficulty 1)", 7000, -1, 7000, "28450"};
    return {marine, zharkrin, vrask};
}

class MenuWalkTest : public ::testing::TestWithParam<Walk> {};

TEST_P(MenuWalkTest, TheSpeciesChosenWithTheKeysStartsItsGameAndWalks) {
    const Walk& walk = GetParam();
    ScopedHeadlessPlatform platform;  // the profile's encoder needs the live settings only
    TempFolder folder;
    WriteProfile(folder);
    const std::string scriptPath = folder.Join("walk.script");
    {
        std::ofstream out(scriptPath);
        out << walk.script;
    }
    // A hosted game's session stays on this machine.
    const std::pair<const char*, const char*> environment[] = {
        {"KOV_INPUT_SCRIPT", scriptPath.c_str()}, {"KOV_NET", "enet"}, {"KOV_NET_BIND", "127.0.0.1"},
        {"KOV_NET_BROADCAST", "127.0.0.1"}, {"KOV_NET_PORT", walk.port}};
    for (const auto& [name, value] : environment) ASSERT_EQ(::setenv(name, value, 1), 0);
    const GameBinaryRun run = RunGameBinaryHeadless(folder, "", 500);
    for (const auto& [name, value] : environment) ::unsetenv(name);
    ASSERT_TRUE(run.copyError.empty()) << run.copyError;
    const std::string& output = run.output;
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_NE(output.find(walk.started), std::string::npos) << output;
    // The player stands in the level and has walked forward from its start.
    const size_t line = output.find("player: at (");
    ASSERT_NE(line, std::string::npos) << output;
    int x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + line, "player: at (%d, %d, %d)", &x, &y, &z), 3) << output;
    EXPECT_EQ(x, walk.x) << output;
    EXPECT_GT((z - walk.startZ) * walk.zSign, 500) << output;
    // The profile chosen is the one the game used and stored.
    EXPECT_TRUE(folder.ReadFile("Dravost/User_Profiles/Morgan.prf").has_value());
    // The screenshot of the species' view, kept under build/ to look at: a 640 x 480 picture of more than
    // a few colours (the level, not an empty frame).
    const std::optional<std::string> shot = folder.ReadFile("KOV00.bmp");
    ASSERT_TRUE(shot.has_value()) << output;
    ASSERT_EQ(shot->size(), 54u + 1920u * 480u);
    std::ofstream(std::string(KOV_BINARY_DIR) + "/menu_walk_" + walk.species + ".bmp", std::ios::binary) << *shot;
    std::set<std::string> colours;
    for (size_t at = 54; at + 3 <= shot->size(); at += 3 * 97) colours.insert(shot->substr(at, 3));
    EXPECT_GT(colours.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Species, MenuWalkTest, ::testing::ValuesIn(Walks()),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.species); });

}  // namespace
}  // namespace kov::test
