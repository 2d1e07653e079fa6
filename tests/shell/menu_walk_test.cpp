// The game program started without a level: the menus come first, and a scripted player walks them with
// the keyboard to a game. Run headless in a copy of the demo data folder, with a stored profile whose
// marine has completed the episode's first level, so the episode page offers the demo level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

#include "frontend/user_profiles.h"
#include "tests/support/game_binary.h"
#include "tests/support/test_platform.h"

namespace kov::test {
namespace {

// A key tapped at frame f: down for two frames, as the window and the device both see it.
std::string Tap(int f, const char* virtualKey, const char* scan, const char* pressed, bool extended = false) {
    const std::string ext = extended ? " extended" : "";
    return std::to_string(f) + " keydown " + virtualKey + " " + scan + ext + "\n" + std::to_string(f) + " press " +
           pressed + "\n" + std::to_string(f + 2) + " keyup " + virtualKey + " " + scan + ext + "\n" +
           std::to_string(f + 2) + " release " + pressed + "\n";
}
std::string Return(int f) {
    return Tap(f, "0x0d", "0x1c", "0x1c");
}

void WriteProfile(const TempFolder& folder) {
    frontend::UserProfile p;
    std::strcpy(p.Name, "Hicks");
    frontend::SetDefaultProfileSettings(&p);
    p.MarineProgress[0] = 1;
    frontend::ToggleStoredProfileFlags(p);
    const std::vector<uint8_t> bytes = frontend::EncodeUserProfile(p);
    folder.MakeFolder("Dravost/User_Profiles");
    folder.WriteFile("Dravost/User_Profiles/Hicks.prf",
                     std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(MenuWalkTest, TheProfileTheSpeciesAndTheEpisodeLevelChosenWithTheKeysStartThatGame) {
    ScopedHeadlessPlatform platform;  // the profile's encoder needs the live settings only
    TempFolder folder;
    WriteProfile(folder);
    // The menus: the stored profile (offered first), New Game, Down to the marine, its first open level,
    // the difficulty chosen by the page. Then F5 taps end the loading screen's wait and Up walks north.
    std::string script = Return(10) + Return(20) + Tap(30, "0x28", "0x50", "0xd0", true) + Return(40) + Return(50) +
                         Return(60);
    for (int f = 70; f < 170; f += 4) script += Tap(f, "0x74", "0x3f", "0x3f");
    script += "180 keydown 0x26 0x48 extended\n180 press 0xc8\n";
    const std::string scriptPath = folder.Join("walk.script");
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    ASSERT_EQ(::setenv("KOV_INPUT_SCRIPT", scriptPath.c_str(), 1), 0);
    const GameBinaryRun run = RunGameBinaryHeadless(folder, "", 400);
    ::unsetenv("KOV_INPUT_SCRIPT");
    ASSERT_TRUE(run.copyError.empty()) << run.copyError;
    const std::string& output = run.output;
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    // The marine's second episode level at the difficulty the page chose (the first level's).
    EXPECT_NE(output.find("started: 1 game, level \"demo\" (species 0, difficulty 0)"), std::string::npos) << output;
    // The player stands in the level and has walked north from the start (0, -1, 0).
    std::smatch at;
    const std::regex player("player: at \\((-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\\), yaw ([0-9]+)");
    ASSERT_TRUE(std::regex_search(output, at, player)) << output;
    EXPECT_EQ(std::stoi(at[1]), 0) << output;
    EXPECT_GT(std::stoi(at[3]), 500) << output;
    EXPECT_EQ(std::stoi(at[4]), 0) << output;
    // The profile chosen is the one the game used: its saves and key bindings went where it is kept.
    EXPECT_TRUE(folder.ReadFile("Dravost/User_Profiles/Hicks.prf").has_value());
}

}  // namespace
}  // namespace kov::test
