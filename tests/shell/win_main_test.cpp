// The entry point: the command-line scan, and whole headless runs of WinMain whose start-up, game start,
// frames and shut-down are checked against their fixed orders through the service call log.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "frontend/level_names.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "net/session.h"
#include "platform/headless/memory_network.h"
#include "platform/net_address.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/npc_models.h"
#include "render/display.h"
#include "render/detail_levels.h"
#include "render/render_api.h"
#include "render/video_modes.h"
#include "world/display_block.h"
#include "world/game_options.h"
#include "world/save_game.h"
#include "world/strategy_block.h"
#include "render/render_test_seam.h"
#include "shell/core/debug_display.h"
#include "shell/core/gamma.h"
#include "shell/lobby_launch.h"
#include "sound/sound_system.h"
#include "shell/shell_test_seam.h"
#include "tests/shell/game_test_support.h"
#include "tests/support/game_binary.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

using shell::CommandLineOptions;
using world::GameState;
using shell::ReadCommandLine;

// ---- The command line ----

shell::ModelPreloadFlagTable Flags(std::string_view letters) {
    // The letters must come from the preload alphabet: a letter missing from it would make the
    // search return npos and index far outside the table. Letters not given stay 0.
    shell::ModelPreloadFlagTable flags = {};
    for (char letter : letters) flags[shell::kModelPreloadLetters.find(letter)] = 1;
    return flags;
}

TEST(ReadCommandLineTest, FindsEachOptionAsThePartsSay) {
    // The last member stands for a game that is already windowed before the line is read; rows
    // that leave it out start from full screen.
    struct Row {
        const char* line;
        CommandLineOptions expected;
        bool windowedAlready = false;
    };
    // Builds a row from default options plus one change. As whole option sets are compared, a row
    // also proves that the options it does not mention kept their defaults.
    auto with = [](auto change) {
        CommandLineOptions options;
        change(options);
        return options;
    };
    // Some options depend on others. "-server" wins over "-client" in either order, a lobby launch
    // cancels "-debug", and "-m" counts only when the game is windowed, through "-w" anywhere on
    // the line or through the flag in the row.
    const Row rows[] = {
        {"", {}},
        {"-l", with([](auto& o) { o.modelPreloadFlags = Flags("a"); })},
        // A blank after "-l" sets only flag a; letters set their flags; the scan stops at an upper-case letter.
        {"-l mx", with([](auto& o) { o.modelPreloadFlags = Flags("a"); })},
        {"-lmx", with([](auto& o) { o.modelPreloadFlags = Flags("mx"); })},
        {"-lmXp", with([](auto& o) { o.modelPreloadFlags = Flags("m"); })},
        {"-lM", with([](auto& o) { o.modelPreloadFlags = Flags("a"); })},
        {"-lzbq", with([](auto& o) { o.modelPreloadFlags = Flags("q"); })},
        {"-lamphqcrxts", with([](auto& o) { o.modelPreloadFlags = Flags("amphqcrxts"); })},
        // Every occurrence is scanned.
        {"-lm -lt -l", with([](auto& o) { o.modelPreloadFlags = Flags("mta"); })},
        {"-server", with([](auto& o) { o.lobbyLaunch = shell::kLobbyLaunchedHost; })},
        {"-client", with([](auto& o) { o.lobbyLaunch = shell::kLobbyLaunchedJoiner; })},
        {"-client -server", with([](auto& o) { o.lobbyLaunch = shell::kLobbyLaunchedHost; })},
        {"-debug", with([](auto& o) { o.debugOption = 1; })},
        {"-debug -client", with([](auto& o) { o.lobbyLaunch = shell::kLobbyLaunchedJoiner; })},
        {"-server -debug", with([](auto& o) { o.lobbyLaunch = shell::kLobbyLaunchedHost; })},
        {"-ip 192.168.0.17", with([](auto& o) { o.joinAddress = "192.168.0.17"; })},
        {"-ip    10.0.0.1 -w", with([](auto& o) {
             // The run of blanks before the address is skipped, and the next blank ends it, so
             // "-w" is still read as an option.
             o.joinAddress = "10.0.0.1";
             o.windowed = true;
         })},
        // Read whole: WinMain refuses what its 15-character buffer cannot hold.
        {"-ip 1234567890123456789", with([](auto& o) { o.joinAddress = "1234567890123456789"; })},
        {"-ip ", {}},
        {"-ip", {}},
        {"-w", with([](auto& o) { o.windowed = true; })},
        {"-m", {}},
        {"-m -w", with([](auto& o) {
             // "-m" comes first here, so its dependence on "-w" has to be settled after the whole
             // line has been read.
             o.windowed = true;
             o.mouseCentring = true;
         })},
        {"-m", with([](auto& o) { o.mouseCentring = true; }), true},
        {"-n demo", with([](auto& o) { o.levelName = "demo"; })},
        {"-n \t fall -w", with([](auto& o) {
             // Tabs are skipped like blanks in front of the level name.
             o.levelName = "fall";
             o.windowed = true;
         })},
        {"-n", {}},
        {"-n ", {}},
        {"-w -lq -server -ip 1.2.3.4 -n temple", with([](auto& o) {
             o.windowed = true;
             o.modelPreloadFlags = Flags("q");
             o.lobbyLaunch = shell::kLobbyLaunchedHost;
             o.joinAddress = "1.2.3.4";
             o.levelName = "temple";
         })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(ReadCommandLine(row.line, row.windowedAlready), row.expected);
    }
}

// The count includes the program name, so a count of 1 gives an empty line. No blank is added at
// either end.
TEST(JoinCommandLineTest, JoinsTheArgumentsAfterTheProgramNameWithSpaces) {
    const char* none[] = {"kov"};
    const char* some[] = {"kov", "-n", "demo", "-w"};
    EXPECT_EQ(shell::JoinCommandLine(1, none), "");
    EXPECT_EQ(shell::JoinCommandLine(4, some), "-n demo -w");
}

TEST(FrameLimitFromTextTest, TakesOnlyAPositiveNumberOfFrames) {
    // A null text is valid and gives 0, while an empty text is refused, so a setting that is
    // absent differs from one that is present but blank. Digits alone are accepted, leading zeros
    // included, up to the largest 32-bit signed value.
    struct Row {
        const char* text;
        int32_t frames;
        bool valid;
    };
    const Row rows[] = {
        {nullptr, 0, true}, {"300", 300, true}, {"1", 1, true},     {"007", 7, true},
        {"2147483647", 2147483647, true},       {"2147483648", 0, false},
        {"99999999999999999999", 0, false},     {"", 0, false},     {"abc", 0, false},
        {"0", 0, false},    {"-5", 0, false},   {"+5", 0, false},   {"12x", 0, false},
        {" 30", 0, false},  {"30 ", 0, false},  {"1e3", 0, false},  {"0x10", 0, false},
        {"3.0", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(none)");
        // Starts as the opposite of the expected answer, so a function that forgot to write the
        // flag would fail the row.
        bool valid = !row.valid;
        EXPECT_EQ(shell::FrameLimitFromText(row.text, valid), row.frames);
        EXPECT_EQ(valid, row.valid);
    }
}

// ---- Whole runs ----

const CallList kStartUpNames = {
    "SetStartUpConstant", "EnumerateDisplayDevices", "LoadCDTrackLists", "InitialiseFastRandom",
    "ConnectFromLobby", "ResetStartupLogosShown", "GetPathsFromRegistry", "ffInit", "InitialiseGame",
    "KESTHOOK_Init", "RegisterGameConsoleVariables", "RegisterGameConsoleCommands", "SetDetailLevelsToMaximum",
    "SetStartupDefaults", "InitialiseSystem", "InitialiseWorldBlockPools", "InitialiseVideoModeOptions",
    "SoundSys_Init", "CDDA_Init", "LoadLanguageTexts", "MakeVersionLine", "BuildMultiplayerLevelLists",
    "ChangeDirectDrawObject", "LoadCommonSounds", "RunMainMenus"};

// These name tables are filters, not expected orders. They also hold calls that an ordinary run
// must not make, such as the network ones here, so that an unwanted call stays in the filtered
// list and breaks the comparison. A name missing from its table goes unnoticed by the tests.
const CallList kGameStartNames = {
    "ApplySelectedDisplayDevice", "SetGameVideoMode", "StartMouseCentringThread", "HandleVideoModeChangeRequest",
    "SetGammaLevel", "InitialiseMainShapeList", "LoadHUDRifs", "LoadCurrentLevelRif", "ResolveStrategyBlockLinks",
    "StartGameLevel", "ffUnloadAll", "ResetFrameCounter", "WaitForKeyAfterLoading", "ReadNetworkMessages",
    "ChooseRespawnPosition", "ClearCharKeys"};

// Holds the calls of the game, pause, statistics and restart paths together, so a frame that
// strays from one path into another shows the foreign calls.
const CallList kFrameNames = {
    "PumpWindowsMessages", "ResetTextprintPosition", "ReadUserInput", "SoundSys_Update", "ClearZBuffer",
    "BeginFrameRendering", "ShowFrameRate", "UpdateAllShapeAnimations", "UpdateGame", "RenderGameFrame", "UpdateHUD",
    "FlushTextprintBuffer", "UpdateCDTrackSelection", "SoundSys_StopAll", "UpdateInGameMenu",
    "SoundSys_FadeOutFast", "DrawEndOfGameStatistics", "EndFrameRendering", "FlipBuffersForFrame",
    "UpdateFrameCounter", "UpdateGameClock", "ConfirmNewEnvironmentUnlocks", "RestartCurrentLevel"};

// Covers both the end of a game and the exit of the program, because the shut-down slice runs from
// the first through to the end of the log.
const CallList kShutDownNames = {
    "ConfirmNewEnvironmentUnlocks", "WriteConfigFile", "DeInitialisePlayer", "DeallocatePlayersMirrorImage",
    "KillHUD", "Destroy_CurrentEnvironment", "DeallocateAllImages", "EndNPCs", "UnloadHUDRifs", "SoundSys_StopAll",
    "SoundSys_ResetReverb", "SoundSys_ResetFade", "CDDA_Stop", "EndNetworkGame", "ClearMemoryPool",
    "StopMouseCentringThread", "RunMainMenus", "KESTHOOK_UnInit", "SoundSys_End", "ExitSystem",
    "CDDA_CloseDevice"};

// The HUD clears the z-buffer after the scene so its models draw over it.
const CallList kGamePathFrame = {
    "PumpWindowsMessages", "ResetTextprintPosition", "UpdateAllShapeAnimations", "UpdateGame", "ReadUserInput",
    "SoundSys_Update", "RenderGameFrame", "ClearZBuffer", "BeginFrameRendering", "UpdateHUD", "ClearZBuffer", "FlushTextprintBuffer", "UpdateCDTrackSelection",
    "UpdateInGameMenu", "EndFrameRendering", "FlipBuffersForFrame", "UpdateFrameCounter", "UpdateGameClock"};

// A paused frame still reads input, draws the menu and flips, but it updates and renders no game,
// and it leaves the game clock standing.
const CallList kPausePathFrame = {"PumpWindowsMessages", "ResetTextprintPosition", "ReadUserInput",
                                  "SoundSys_Update",     "ClearZBuffer",           "BeginFrameRendering",
                                  "UpdateInGameMenu",    "EndFrameRendering",      "FlipBuffersForFrame",
                                  "UpdateFrameCounter"};

// A skipped frame still pumps messages, so a quit or a key can arrive while bodies are being held
// back.
const CallList kSkippedFrame = {"PumpWindowsMessages", "ResetTextprintPosition"};

// Unlocks are confirmed before the restart, as they are at the end of a game; what follows them in
// the log tells the two apart.
const CallList kRestart = {"ConfirmNewEnvironmentUnlocks", "RestartCurrentLevel", "SoundSys_StopAll"};

// The left side is taken by value and extended, so the shared frame constants stay as they are.
CallList operator+(CallList a, const CallList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The end of one game followed by the program's exit.
const CallList kGameEndAndExit = {
    "ConfirmNewEnvironmentUnlocks", "WriteConfigFile", "DeInitialisePlayer", "DeallocatePlayersMirrorImage",
    "KillHUD", "Destroy_CurrentEnvironment", "DeallocateAllImages", "DeallocateAllImages", "EndNPCs",
    "UnloadHUDRifs", "SoundSys_StopAll", "SoundSys_ResetReverb", "SoundSys_ResetFade", "CDDA_Stop", "ClearMemoryPool",
    // The menus have nothing more to start.
    "RunMainMenus", "KESTHOOK_UnInit", "SoundSys_StopAll", "SoundSys_End", "ExitSystem", "UnloadHUDRifs",
    "DeallocateAllImages", "DeallocateAllImages", "CDDA_CloseDevice", "ClearMemoryPool"};

// In the game clock's 16.16 seconds this is 100 * 65536 / 1000 = 6553.6, truncated to 6553 a
// frame. That is the figure the clock check multiplies by three.
constexpr uint32_t kFrameMilliseconds = 100;

// Runs WinMain from start to finish in the test process and keeps its service call log. A mark
// logged at the start of a game frame lets the helpers cut that log into start-up, game start,
// single frames and shut-down, and they filter the pieces before comparison.
class WinMainTest : public ::testing::Test {
protected:
    WinMainTest() {
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
    }

    ~WinMainTest() override {
        // The observer captures this fixture, so it must be removed before the fixture goes away,
        // or a later run would call into a dead object.
        shell::SetFrameObserverForTesting({});
        shell::EnableServiceCallLog(false);
        ResetGameSubsystems();
    }

    // A whole run: each frame of the game first marks the log, lets 100 ms pass and runs the action.
    int Run(const char* commandLine, int32_t frameLimit, platform::InputScript script = {},
            std::function<void(int32_t)> action = {}) {
        // Input and window are reset, so one test can call Run several times. Files are left
        // alone: what a test adds to them beforehand is there when the game starts.
        game.input.Reset();
        game.window.Reset();
        game.Install();
        shell::SetFrameLimit(frameLimit);
        // The script plays from the first frame on: without one, the wait for a key after loading is
        // skipped.
        shell::SetFrameObserverForTesting([this, action, script = std::move(script)](int32_t frame) {
            // Installed at the start of frame 0, ahead of its pump, so script step n is delivered
            // in game frame n - 1.
            if (frame == 0) game.window.SetScript(script);
            // The mark goes into the log before the frame makes any of its own calls, and before
            // the action runs, so calls caused by the action belong to this frame.
            shell::LogServiceCall(Marker(frame).c_str());
            game.platform.clock.Advance(kFrameMilliseconds);
            if (action) action(frame);
        });
        // Returns when the whole program has ended, by the frame limit, a quit or a failure, so
        // the log taken next is complete.
        const int result = shell::WinMain(nullptr, nullptr, commandLine, shell::kShowNormal);
        calls = shell::TakeServiceCalls();
        return result;
    }

    static std::string Marker(int32_t frame) { return "frame " + std::to_string(frame); }

    // A name that is not found gives the size of the log, which the slices treat as its end; a
    // missing mark therefore yields an empty or open-ended piece and no error.
    size_t IndexOf(const std::string& name, size_t from = 0) const {
        for (size_t i = from; i < calls.size(); ++i) {
            if (calls[i] == name) return i;
        }
        return calls.size();
    }

    // Where the end of the game begins: the first confirmation of unlocks that the config file follows.
    size_t GameEnd() const {
        for (size_t i = 0; i + 1 < calls.size(); ++i) {
            // One name is not enough: a level restart also confirms unlocks, but
            // RestartCurrentLevel follows there instead of the config file.
            if (calls[i] == "ConfirmNewEnvironmentUnlocks" && calls[i + 1] == "WriteConfigFile") return i;
        }
        return calls.size();
    }

    CallList Slice(size_t from, size_t to) const {
        // Both ends are clamped, so positions past the end of the log, or an end before the start,
        // give an empty list.
        from = std::min(from, calls.size());
        to = std::clamp(to, from, calls.size());
        return CallList(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // The first run of the menus is included as the last start-up call, hence the + 1.
    CallList StartUp() const { return Only(Slice(0, IndexOf("RunMainMenus") + 1), kStartUpNames); }
    // Begins after the first run of the menus and ends at frame 0's mark, so the loading is
    // covered and the first frame is not.
    CallList GameStart() const { return Only(Slice(IndexOf("RunMainMenus") + 1, IndexOf(Marker(0))), kGameStartNames); }
    // Frame n's calls, from its mark to the next frame's mark or the end of the game.
    CallList Frame(int32_t n) const {
        const size_t from = IndexOf(Marker(n));
        // Searched from frame n's own position. The last frame has no following mark, so the end
        // of the game bounds it and shut-down calls stay out.
        const size_t next = IndexOf(Marker(n + 1), from);
        return Only(Slice(from, std::min(next, GameEnd())), kFrameNames);
    }
    // Runs to the end of the log, so it covers the end of the game, what the menus do next and the
    // exit of the program.
    CallList ShutDown() const { return Only(Slice(GameEnd(), calls.size()), kShutDownNames); }

    LoggedFlowServices flow;
    HeadlessGame game;
    // The log of the latest Run; a further Run in the same test replaces it.
    CallList calls;
};

TEST_F(WinMainTest, ARunStartsUpPlaysTheNamedLevelAndShutsDownInOrder) {
    // Left over from an earlier game; start-up clears it.
    world::SetGameFlags(world::kGameLevelCompleted);
    EXPECT_EQ(Run("-n demo", 3), 0);

    // ConnectFromLobby is in the filter but not in this list: an ordinary start must not try the
    // lobby. The logos are reset instead.
    EXPECT_EQ(StartUp(),
              (CallList{"SetStartUpConstant", "EnumerateDisplayDevices", "LoadCDTrackLists", "InitialiseFastRandom",
                        "ResetStartupLogosShown", "GetPathsFromRegistry", "ffInit", "InitialiseGame", "KESTHOOK_Init",
                        "RegisterGameConsoleVariables", "RegisterGameConsoleCommands", "SetDetailLevelsToMaximum",
                        "SetStartupDefaults", "InitialiseSystem", "InitialiseWorldBlockPools",
                        "InitialiseVideoModeOptions", "SoundSys_Init", "CDDA_Init", "LoadLanguageTexts",
                        "MakeVersionLine", "BuildMultiplayerLevelLists", "ChangeDirectDrawObject",
                        "LoadCommonSounds", "RunMainMenus"}));
    // Strategy block links are resolved on both sides of the level start. The frame counter is
    // reset again after the wait for a key, which keeps loading and waiting out of the first
    // frame's time.
    EXPECT_EQ(GameStart(),
              (CallList{"ApplySelectedDisplayDevice", "SetGameVideoMode", "HandleVideoModeChangeRequest",
                        "SetGammaLevel", "InitialiseMainShapeList", "LoadHUDRifs", "LoadCurrentLevelRif",
                        "ResolveStrategyBlockLinks", "StartGameLevel", "ResolveStrategyBlockLinks", "ffUnloadAll",
                        "ResetFrameCounter", "WaitForKeyAfterLoading", "ResetFrameCounter", "ResetFrameCounter",
                        "ClearCharKeys"}));
    for (int32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Frame(frame), kGamePathFrame);
    }
    // The menus appear once more after the game. With the frame limit used up they start nothing,
    // and the program goes on to its exit.
    EXPECT_EQ(ShutDown(), kGameEndAndExit);
    // Every flip, the loading screen's and each game frame's, is shown through the window once, which is
    // where a display paces the loop.
    EXPECT_EQ(game.window.PresentCount(),
              static_cast<size_t>(std::count(calls.begin(), calls.end(), std::string("FlipBuffers"))));

    // The level played is the one named, through entry 0 of the environment names.
    EXPECT_STREQ(world::CurrentLevelName(), "demo");
    // The name given with "-n" is played by standing in the first place of the environment table,
    // which is why the environment number checked next is 0.
    EXPECT_STREQ(level::EnvironmentNameTable()[0], world::CurrentLevelName());
    EXPECT_EQ(GameState().Environment, 0);
    const shell::RunReport& report = shell::GetRunReport();
    EXPECT_EQ(report.games, 1);
    EXPECT_EQ(report.framesRun, 3);
    EXPECT_EQ(report.framesPresented, 3);
    // The player stands where the level starts it (on the floor below); the camera is at its eye.
    ASSERT_TRUE(report.player.known);
    // x and z are compared but not y, because the player drops from the start point to the floor.
    EXPECT_EQ(report.player.position.x, level::LastLevelLoadReport().start.x);
    EXPECT_EQ(report.player.position.z, level::LastLevelLoadReport().start.z);
    ASSERT_TRUE(report.camera.known);
    EXPECT_EQ(report.camera.position.x, report.player.position.x);
    // y grows downwards, so a smaller y puts the camera above the player's position.
    EXPECT_LT(report.camera.position.y, report.player.position.y);
    EXPECT_EQ(report.camera.yaw, report.player.yaw);
    EXPECT_EQ(report.framesMeasured, 3);
    EXPECT_EQ(report.levelsStarted, (std::vector<std::string>{"demo"}));
    EXPECT_TRUE(report.endedByFrameLimit);
    EXPECT_FALSE(report.endedByQuit);
    // Three frames of 100 ms on the game clock.
    EXPECT_EQ(GameState().ClockSeconds, 3u * 6553u);
    // No game is running, and this one never showed the statistics screen.
    EXPECT_EQ(world::GameFlags(), 0);
    // The key bindings were written at the end of the game; the cursor was hidden once the window existed.
    EXPECT_TRUE(game.platform.files.Contents("CONFIG.CFG").has_value());
    const std::vector<std::string>& windowCalls = game.window.Calls();
    ASSERT_GE(windowCalls.size(), 2u);
    // The window must be created before other calls reach it, the hiding of the cursor among them.
    EXPECT_EQ(windowCalls[0].rfind("Create", 0), 0u);
    EXPECT_NE(std::find(windowCalls.begin(), windowCalls.end(), "SetCursorVisible 0"), windowCalls.end());
}

// The frame limit counts menu frames as well, so a bounded run without a level name still ends.
TEST_F(WinMainTest, WithoutALevelNameTheMenusRunUntilTheFrameLimitAndEndTheProgram) {
    EXPECT_EQ(Run("-w", 300), 0);
    EXPECT_EQ(Count(calls, "RunMainMenus"), 1);
    EXPECT_EQ(Count(calls, "StartGameLevel"), 0);
    // One pump a menu frame; a bounded run shows no logos and no credits.
    EXPECT_EQ(Count(calls, "PumpWindowsMessages"), 300);
    // No game ran, so there is no game end to slice from and the menus mark the start. The images
    // are released once after the HUD files because the run is windowed; leaving full screen
    // releases them a second time.
    EXPECT_EQ(Only(Slice(IndexOf("RunMainMenus"), calls.size()), kShutDownNames),
              (CallList{"RunMainMenus", "SoundSys_ResetFade", "SoundSys_StopAll", "KESTHOOK_UnInit", "SoundSys_StopAll", "SoundSys_End", "ExitSystem",
                        "UnloadHUDRifs", "DeallocateAllImages", "CDDA_CloseDevice",
                        "ClearMemoryPool"}));
    EXPECT_EQ(shell::GetRunReport().games, 0);
    EXPECT_EQ(render::GetVideoSettings().windowed, 1);
}

TEST_F(WinMainTest, TheFrameLimitEndsTheGameAfterThatManyFrames) {
    for (int32_t limit : {1, 7, 40}) {
        SCOPED_TRACE(limit);
        // Several runs share one fixture, so each begins with the state and the log set up as in
        // the constructor.
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
        EXPECT_EQ(Run("-n demo", limit), 0);
        // One pump a frame (the loading's image loads pump too, before the first frame).
        EXPECT_EQ(Count(Slice(IndexOf(Marker(0)), calls.size()), "PumpWindowsMessages"), limit);
        EXPECT_EQ(Count(calls, "FlipBuffersForFrame"), limit);
        EXPECT_EQ(shell::GetRunReport().framesRun, limit);
        EXPECT_TRUE(shell::GetRunReport().endedByFrameLimit);
        // The shut-down does not depend on how long the game ran: one frame and forty end in the
        // same order.
        EXPECT_EQ(ShutDown(), kGameEndAndExit);
    }
}

TEST(WorldBlockPools, StartUpEmptiesThePools) {
    world::InitialiseStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    // One block is taken from each of the two pools, so that emptying them has something to give
    // back.
    ASSERT_NE(world::AllocateStrategyBlock(), nullptr);
    ASSERT_NE(world::AllocateDisplayBlock(), nullptr);
    // Read after the allocation, so a full return of the pool shows as exactly one more free
    // block.
    const int32_t freeDisplayBlocks = world::NumFreeDisplayBlocks();
    render::InitialiseWorldBlockPools();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
    EXPECT_EQ(world::NumActiveDisplayBlocks(), 0);
    EXPECT_EQ(world::NumFreeDisplayBlocks(), freeDisplayBlocks + 1);
}

TEST(StartupDefaults, TheGamesVideoModeFullScreen) {
    render::VideoSettings before;
    // The mode, the windowed flag and the four further values are set to something other than the
    // expected result, so a field that is left untouched fails.
    before.modeKind = 2;
    before.windowed = 1;
    before.further = {5, 6, 7, 8};
    render::SetVideoSettings(before);
    // The default mode lives in the global game state and is put back at the end, along with plain
    // video settings, for the tests that follow.
    const int32_t mode = GameState().DefaultVideoMode;
    GameState().DefaultVideoMode = 4;
    render::SetStartupDefaults();
    EXPECT_EQ(render::GetVideoSettings().modeKind, 4);
    EXPECT_EQ(render::GetVideoSettings().windowed, 0);
    EXPECT_EQ(render::GetVideoSettings().further, (std::array<int32_t, 4>{0, 1, 0, 0}));
    GameState().DefaultVideoMode = mode;
    render::SetVideoSettings({});
}

TEST(RunReportPlace, FacingComesFromTheForwardAxis) {
    // Rows are the axes in world space, the third one forwards; y grows downwards.
    constexpr int32_t k = 46341;  // 65536 / sqrt(2)
    // The facing is read from the third row alone. A forward axis of (65536, 0, 0) gives yaw 90
    // and its opposite gives 270, so yaw stays positive. A forward axis of (0, -k, k) points
    // upwards, since y grows downwards, and gives pitch 45.
    const struct {
        shell::Matrix3 orientation;
        int32_t yaw, pitch;
    } rows[] = {
        {{65536, 0, 0, 0, 65536, 0, 0, 0, 65536}, 0, 0},
        {{0, 0, -65536, 0, 65536, 0, 65536, 0, 0}, 90, 0},
        {{-65536, 0, 0, 0, 65536, 0, 0, 0, -65536}, 180, 0},
        {{0, 0, 65536, 0, 65536, 0, -65536, 0, 0}, 270, 0},
        {{65536, 0, 0, 0, k, k, 0, -k, k}, 0, 45},
        {{k, 0, -k, 0, 65536, 0, k, 0, k}, 45, 0},
    };
    for (const auto& row : rows) {
        const shell::ReportPlace place = shell::PlaceFrom({1, 2, 3}, row.orientation);
        EXPECT_TRUE(place.known);
        EXPECT_EQ(place.position, (shell::Vector3{1, 2, 3}));
        EXPECT_EQ(place.yaw, row.yaw) << row.orientation.m31 << " " << row.orientation.m33;
        EXPECT_EQ(place.pitch, row.pitch) << row.orientation.m32;
    }
}

TEST_F(WinMainTest, EveryGameFrameIsPresentedThroughTheWindow) {
    // The window's own count of presents, taken as the first game frame begins (after the loading
    // screen's) and after the game.
    for (int32_t limit : {1, 12}) {
        SCOPED_TRACE(limit);
        ResetGameSubsystems();
        size_t presentsBefore = 0;
        EXPECT_EQ(Run("-n demo", limit, {},
                      [this, &presentsBefore](int32_t frame) {
                          // Frame 0's mark comes before its flip, so the loading screen's presents
                          // are subtracted and all of the game's remain.
                          if (frame == 0) presentsBefore = game.window.PresentCount();
                      }),
                  0);
        EXPECT_EQ(game.window.PresentCount() - presentsBefore, static_cast<size_t>(limit));
        EXPECT_EQ(shell::GetRunReport().framesPresented, limit);
    }
}

TEST_F(WinMainTest, FrameSkipHoldsBackFrameBodiesButNeverARestart) {
    struct Row {
        const char* name;
        std::function<void(int32_t)> action;
        // What frames 0 to 3 must log, in order. The action runs before the frame decides whether
        // to skip its body, so a change made in frame 1 already shows in frame 1.
        std::vector<CallList> frames;
    };
    const Row rows[] = {
        {"FrameSkip 2 skips one body, then frames run",
         [](int32_t frame) {
             // The value 2 clears itself: frame 1 loses its body, frame 2 runs, and the skip is
             // back at 0 by the end without help from the action.
             if (frame == 1) GameState().FrameSkip = 2;
         },
         {kGamePathFrame, kSkippedFrame, kGamePathFrame, kGamePathFrame}},
        {"a restart asked for in the skipped frame still happens",
         [](int32_t frame) {
             if (frame == 1) {
                 GameState().FrameSkip = 2;
                 // Skip and restart are asked for together, so the restart has to be handled
                 // outside the frame body that is being held back.
                 world::SetGameFlagBits(world::kGameRestartLevel);
             }
         },
         {kGamePathFrame, kSkippedFrame + kRestart, kGamePathFrame, kGamePathFrame}},
        {"any other value skips every body until it changes",
         [](int32_t frame) {
             // Unlike 2, the value 1 persists: frames 1 and 2 are both skipped, until the action
             // clears it at the start of frame 3.
             if (frame == 1) GameState().FrameSkip = 1;
             if (frame == 3) GameState().FrameSkip = 0;
         },
         {kGamePathFrame, kSkippedFrame, kSkippedFrame, kGamePathFrame}},
        {"a restart at the end of a running frame",
         [](int32_t frame) {
             // The flag is set before the body, yet the frame runs its full path first and
             // restarts at its end, so a frame is not cut off halfway.
             if (frame == 2) world::SetGameFlagBits(world::kGameRestartLevel);
         },
         {kGamePathFrame, kGamePathFrame, kGamePathFrame + kRestart, kGamePathFrame}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
        EXPECT_EQ(Run("-n demo", 4, {}, row.action), 0);
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(Frame(static_cast<int32_t>(frame)), row.frames[frame]);
        }
        EXPECT_EQ(GameState().FrameSkip, 0);
        // The restart request is used up. If it stayed set, the frames after the restart would
        // restart again.
        EXPECT_EQ(world::GameFlags() & world::kGameRestartLevel, 0);
        EXPECT_EQ(ShutDown(), kGameEndAndExit);
    }
}

TEST_F(WinMainTest, TheStatisticsScreenRestartsOnEscapeAndEndsTheGameOnAnyOtherKey) {
    // Replaces the game path once the level is completed: the game is neither updated nor rendered
    // and its clock stands still, while sounds fade and the statistics are drawn.
    const CallList statisticsFrame = {"PumpWindowsMessages", "ResetTextprintPosition", "ReadUserInput",
                                      "SoundSys_Update",     "ClearZBuffer",           "BeginFrameRendering",
                                      "UpdateInGameMenu",    "SoundSys_FadeOutFast",   "DrawEndOfGameStatistics",
                                      "EndFrameRendering",   "FlipBuffersForFrame",    "UpdateFrameCounter"};
    struct Row {
        const char* name;
        uint32_t virtualKey;
        uint8_t scanCode;
        std::vector<CallList> frames;
        int32_t framesRun;
        int32_t restarts;
    };
    // Both rows match up to the key in frame 2, whose statistics are still drawn in full. Escape
    // then adds a restart and play goes on to the limit of 5; the other key ends the game after 3
    // frames, before the limit.
    const Row rows[] = {
        {"Escape restarts the level", platform::VirtualKey::Escape, 0x01,
         {kGamePathFrame, statisticsFrame, statisticsFrame + kRestart, kGamePathFrame, kGamePathFrame}, 5, 1},
        {"another key ends the game", platform::VirtualKey::LetterA, 0x1E,
         {kGamePathFrame, statisticsFrame, statisticsFrame}, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
        // The level is completed at the start of frame 1; the key goes down in frame 2 (the third pump).
        platform::InputScript script;
        // Script steps count pumps from 1 and game frames from 0, so step 3 is frame 2. The
        // release one step later keeps the key from being held in the frames after a restart.
        script.Key(3, row.virtualKey, row.scanCode, true);
        script.Key(4, row.virtualKey, row.scanCode, false);
        EXPECT_EQ(Run("-n demo", 5, script,
                      [](int32_t frame) {
                          if (frame == 1) world::SetGameFlagBits(world::kGameLevelCompleted);
                      }),
                  0);
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(Frame(static_cast<int32_t>(frame)), row.frames[frame]);
        }
        EXPECT_EQ(shell::GetRunReport().framesRun, row.framesRun);
        EXPECT_EQ(shell::GetRunReport().levelRestarts, row.restarts);
        // The next menus learn that the statistics screen was shown.
        EXPECT_NE(world::GameFlags() & world::kGameLevelCompleted, 0);
        EXPECT_EQ(ShutDown(), kGameEndAndExit);
    }
}

TEST_F(WinMainTest, TheInGameMenuPausesOnlySinglePlayerAndSkirmishGames) {
    // The skirmish flag is what separates rows two and three: both are hosts, but a skirmish
    // pauses and a true network game goes on under its menu.
    struct Row {
        const char* name;
        int32_t networkMode;
        int32_t skirmish;
        CallList menuFrame;
    };
    // The ordinary game frame without UpdateGameClock: the world keeps running under the menu, but
    // the game clock is held.
    const CallList gamePathUnderMenu = {
        "PumpWindowsMessages", "ResetTextprintPosition", "UpdateAllShapeAnimations", "UpdateGame", "ReadUserInput",
        "SoundSys_Update", "RenderGameFrame", "ClearZBuffer", "BeginFrameRendering", "UpdateHUD", "ClearZBuffer", "FlushTextprintBuffer", "UpdateCDTrackSelection",
        "UpdateInGameMenu", "EndFrameRendering", "FlipBuffersForFrame", "UpdateFrameCounter"};
    const Row rows[] = {
        {"single player", world::kNetworkModeSinglePlayer, 0, kPausePathFrame},
        {"skirmish", world::kNetworkModeHost, 1, kPausePathFrame},
        {"network game", world::kNetworkModeHost, 0, gamePathUnderMenu},
        {"network client", world::kNetworkModeClient, 0, gamePathUnderMenu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
        EXPECT_EQ(Run("-n demo", 4, {},
                      [&row](int32_t frame) {
                          if (frame == 0) {
                              // Mode and skirmish flag are set before the menu opens and before
                              // the frame decides, so frame 0 already runs by the rules of the
                              // row.
                              GameState().NetworkMode = row.networkMode;
                              net::GetNetGameSettings().skirmish = row.skirmish;
                              world::OpenInGameMenu();
                          }
                          if (frame == 2) world::CloseInGameMenu();
                      }),
                  0);
        // Frame 0 runs under the menu opened at its start; a paused game's sound stops.
        const bool pauses = row.menuFrame == kPausePathFrame;
        // The menu is opened at the start of frame 0, yet the full game path still runs once. The
        // expected list is therefore the ordinary frame with the menu's two effects worked in.
        CallList first = kGamePathFrame;
        // Inserts the sound stop just before the menu update, or nothing when the count is 0 for a
        // game that does not pause.
        first.insert(std::find(first.begin(), first.end(), "UpdateInGameMenu"), pauses ? 1 : 0, "SoundSys_StopAll");
        // Searched for only now, because the insertion above may have moved the list and made
        // earlier positions invalid.
        first.erase(std::find(first.begin(), first.end(), "UpdateGameClock"));
        EXPECT_EQ(Frame(0), first);
        // From the second frame the pause takes full effect: a paused game drops its update and
        // rendering, while a network game keeps both.
        EXPECT_EQ(Frame(1), row.menuFrame);
        // The menu closes in frame 2; the clock runs again from frame 3.
        EXPECT_EQ(Frame(3), kGamePathFrame);
    }
}

TEST_F(WinMainTest, AQuitEndsTheGameAndTheProgramInOrderWithoutAnotherFrame) {
    platform::InputScript script;
    script.Quit(3);  // in frame 2's pump
    EXPECT_EQ(Run("-w -m -n demo", 300, script), 0);

    EXPECT_EQ(Frame(0), kGamePathFrame);
    EXPECT_EQ(Frame(1), kGamePathFrame);
    // The quit is noticed straight after the pump: even the text position reset, which a skipped
    // frame still makes, is left out.
    EXPECT_EQ(Frame(2), (CallList{"PumpWindowsMessages"}));
    // Differs from the usual end in three ways: the mouse centring thread is stopped before the
    // exit, the menus are not run again, and the windowed exit releases the images once instead of
    // twice.
    EXPECT_EQ(ShutDown(),
              (CallList{"ConfirmNewEnvironmentUnlocks", "WriteConfigFile", "DeInitialisePlayer",
                        "DeallocatePlayersMirrorImage", "KillHUD", "Destroy_CurrentEnvironment", "DeallocateAllImages",
                        "DeallocateAllImages", "EndNPCs", "UnloadHUDRifs", "SoundSys_StopAll", "SoundSys_ResetReverb", "SoundSys_ResetFade",
                        "CDDA_Stop", "ClearMemoryPool", "StopMouseCentringThread", "KESTHOOK_UnInit",
                        "SoundSys_StopAll", "SoundSys_End", "ExitSystem", "UnloadHUDRifs", "DeallocateAllImages",
                        "CDDA_CloseDevice", "ClearMemoryPool"}));
    // Nothing is drawn or updated after the quit, and the menus do not run again.
    EXPECT_EQ(Count(Slice(IndexOf(Marker(2)), calls.size()), "FlipBuffersForFrame"), 0);
    EXPECT_EQ(Count(Slice(IndexOf(Marker(2)), calls.size()), "UpdateGame"), 0);
    EXPECT_EQ(Count(calls, "RunMainMenus"), 1);
    EXPECT_EQ(Count(calls, "frame 3"), 0);
    EXPECT_TRUE(shell::GetRunReport().endedByQuit);
    EXPECT_FALSE(shell::GetRunReport().endedByFrameLimit);
    EXPECT_FALSE(shell::GameWindowExists());
}

TEST_F(WinMainTest, TheMouseCentringThreadRunsOnlyWhileAGameHasItsVideoMode) {
    struct Row {
        const char* line;
        bool videoModeFails;
        int started;
    };
    const Row rows[] = {
        {"-w -m -n demo", false, 1},
        {"-m -n demo", false, 0},  // "-m" without "-w" has no effect
        {"-w -n demo", false, 0},
        // No video mode, no thread, and so nothing left running when the program ends.
        {"-w -m -n demo", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.line << (row.videoModeFails ? " (no video mode)" : ""));
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
        render::SetGameVideoModeFailsForTesting(row.videoModeFails);
        EXPECT_EQ(Run(row.line, 2), 0);
        // Starts and stops are held to the same number, so a thread that was started is ended and
        // none is stopped that did not run.
        EXPECT_EQ(Count(calls, "StartMouseCentringThread"), row.started);
        EXPECT_EQ(Count(calls, "StopMouseCentringThread"), row.started);
        if (row.started) {
            // The thread waits for the video mode to succeed but is running before the level
            // loads.
            EXPECT_LT(IndexOf("SetGameVideoMode"), IndexOf("StartMouseCentringThread"));
            EXPECT_LT(IndexOf("StartMouseCentringThread"), IndexOf("LoadCurrentLevelRif"));
        }
        // Records the request and not the thread: it stays 1 in the row where the video mode fails
        // and no thread starts. It needs "-w" as well, so "-m" alone gives 0.
        EXPECT_EQ(shell::MouseCentringRequested(), std::string_view(row.line).find("-w -m") == 0 ? 1 : 0);
    }
}

TEST_F(WinMainTest, AVideoModeThatCannotBeSetSendsControlBackToTheMenus) {
    render::SetGameVideoModeFailsForTesting(true);
    EXPECT_EQ(Run("-n demo", 5), 0);
    EXPECT_EQ(shell::VideoModeFailed(), 1);
    // Once at start-up and once after the failure. The named level is not tried again, so the
    // program ends without a frame.
    EXPECT_EQ(Count(calls, "RunMainMenus"), 2);
    // A game that never got its video mode has loaded nothing, so none of the loading, the frames
    // or the tidying of a finished game may run. In particular, the config file is not written.
    for (const char* notRun : {"LoadHUDRifs", "LoadCurrentLevelRif", "StartGameLevel", "PumpWindowsMessages",
                               "WriteConfigFile", "Destroy_CurrentEnvironment"}) {
        EXPECT_EQ(Count(calls, notRun), 0) << notRun;
    }
    // With no finished game to slice from, the failed mode change marks the start. The images are
    // released twice at the exit because this run is full screen.
    EXPECT_EQ(Only(Slice(IndexOf("SetGameVideoMode"), calls.size()), kShutDownNames),
              (CallList{"RunMainMenus", "KESTHOOK_UnInit", "SoundSys_StopAll", "SoundSys_End", "ExitSystem",
                        "UnloadHUDRifs", "DeallocateAllImages", "DeallocateAllImages", "CDDA_CloseDevice",
                        "ClearMemoryPool"}));
}

TEST_F(WinMainTest, ALobbyLaunchThatCannotConnectEndsTheProgramAtOnce) {
    // A host and a joiner fail alike, and a level name on the line does not rescue the launch.
    for (const char* line : {"-server -n demo", "-client"}) {
        SCOPED_TRACE(line);
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
        const int result = Run(line, 5);
        EXPECT_EQ(result, shell::kExitLobbyConnectFailed);
        EXPECT_EQ(result & 0xFF, 100);  // what the system keeps of 25444
        // Nothing is logged after the failed connection: no window or sound exists yet, so there
        // is nothing to shut down.
        EXPECT_EQ(calls.back(), "ConnectFromLobby");
        EXPECT_EQ(Count(calls, "InitialiseSystem"), 0);
    }
}

// Cut to 15 characters, "192.168.1.10:28155" would ask port 28 of that machine.
TEST_F(WinMainTest, AJoinAddressLongerThanItsFieldIsRefused) {
    const char* tooLong = "192.168.1.10:28155";
    ::testing::internal::CaptureStderr();
    // An ordinary run only warns: the address is dropped whole, the level is still played and the
    // exit code is 0.
    EXPECT_EQ(Run((std::string("-n demo -ip ") + tooLong).c_str(), 2), 0);
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(shell::JoinAddress(), "");
    EXPECT_NE(errors.find("the address after -ip, \"192.168.1.10:28155\", is longer than 15 characters"),
              std::string::npos) << errors;

    // A lobby joiner must not ask the whole network instead.
    ResetGameSubsystems();
    shell::EnableServiceCallLog(true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run((std::string("-client -n demo -ip ") + tooLong).c_str(), 2), shell::kExitLobbyConnectFailed);
    errors = ::testing::internal::GetCapturedStderr();
    // The refusal comes before the connection is tried. With the address merely emptied, a joiner
    // would go on to search.
    EXPECT_EQ(Count(calls, "ConnectFromLobby"), 0);
    EXPECT_EQ(shell::GetRunReport().lobbyFailure, "the address after -ip is longer than 15 characters");
    EXPECT_NE(errors.find("kov: the lobby launch failed: the address after -ip is longer"), std::string::npos) << errors;
    EXPECT_STREQ(shell::JoinAddress(), "");
}

// Two sessions on the network; the joiner asks the address given and joins that one. Its host never
// describes the game, so the joiner gives up after its wait and says why.
TEST_F(WinMainTest, ALobbyJoinerAsksTheAddressGivenAlone) {
    // Peers 0 and 1 host a session each, and peer 2 becomes the game. The two sessions are
    // described alike, so the address given is what picks one of them.
    platform::MemoryNetwork network{3};
    std::vector<platform::NetPlayerId> hosts;
    for (int i = 0; i < 3; ++i) network.AddPeer();
    for (size_t i = 0; i < 2; ++i) {
        platform::NetSessionDesc desc;
        desc.application = net::ApplicationGuid();
        desc.flags = net::kSessionCreateFlags;
        desc.maxPlayers = 8;
        desc.user = {net::kPlainSessionWord, 0, 0, 0};
        ASSERT_EQ(network.Peer(i).Initialise(""), platform::NetResult::Ok);
        ASSERT_EQ(network.Peer(i).Host(desc), platform::NetResult::Ok);
        platform::NetPlayerId id = 0;
        ASSERT_EQ(network.Peer(i).CreatePlayer("host", id), platform::NetResult::Ok);
        // Kept so that the joined session can be recognised by its host's id further down.
        hosts.push_back(id);
    }
    // Puts the game on peer 2. The network is local to this test, so the earlier one is put back
    // right after the run and ahead of any check that could leave the test early.
    platform::NetSessions* previous = platform::InstallNetwork(&network.Peer(2));
    const std::string address = platform::FormatNetIp(network.PeerAddress(1).ip);
    ::testing::internal::CaptureStderr();
    const int result = Run(("-client -n demo -ip " + address).c_str(), 2);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    platform::InstallNetwork(previous);

    EXPECT_EQ(result, shell::kExitLobbyConnectFailed);
    ASSERT_FALSE(net::NetSessionNotes().empty());
    char host[16];
    // Eight hexadecimal digits and the closing zero fit easily into the sixteen bytes.
    std::snprintf(host, sizeof host, "%08x", hosts[1]);
    // Both the address and the host id must be those of peer 1. Had the joiner taken the first
    // session it could find, peer 0's would stand here.
    EXPECT_NE(net::NetSessionNotes()[0].find("found at " + address), std::string::npos) << net::NetSessionNotes()[0];
    EXPECT_NE(net::NetSessionNotes()[0].find(std::string("the host is ") + host), std::string::npos)
        << net::NetSessionNotes()[0];
    EXPECT_EQ(shell::GetRunReport().lobbyFailure, "joined the session, but the host did not describe its game within 8 s");
    EXPECT_NE(errors.find("kov: the lobby launch failed: joined the session"), std::string::npos) << errors;
    // The joiner gave up before any game began, so the level on its command line was not played
    // alone instead.
    EXPECT_EQ(shell::GetRunReport().games, 0);
}

TEST_F(WinMainTest, ALobbyLaunchPlaysWithoutTheStartUpLogos) {
    // Makes the lobby connection succeed, so this run gets past the point where the launches above
    // ended.
    net::SetLobbyConnectionForTesting(true);
    AddEmptyModelFiles(game.platform.files, {"queen"});  // "-lq" preloads the queen
    EXPECT_EQ(Run("-client -debug -ip 10.1.2.3 -lq -n demo", 2), 0);
    EXPECT_EQ(shell::LobbyLaunch(), shell::kLobbyLaunchedJoiner);
    // "-debug" was on the line but has no effect in a lobby launch, as in the table of options
    // above.
    EXPECT_EQ(world::DebugOption(), 0);
    EXPECT_STREQ(shell::JoinAddress(), "10.1.2.3");
    EXPECT_EQ(shell::ModelPreloadFlags(), Flags("q"));
    EXPECT_EQ(Count(calls, "ResetStartupLogosShown"), 0);
    EXPECT_EQ(shell::GetRunReport().games, 1);
    // The connection is settled before the paths are read, and so before anything that a failure
    // would have to undo.
    EXPECT_LT(IndexOf("ConnectFromLobby"), IndexOf("GetPathsFromRegistry"));
}

TEST_F(WinMainTest, ALevelNameTooLongForTheMenusBufferIsNotUsed) {
    // A cut name would load another level.
    const std::string tooLong(world::kCurrentLevelNameSize, 'q');
    EXPECT_EQ(Run(("-n " + tooLong).c_str(), 1), 0);
    // The name is ignored as a whole and the game falls back to its initial level, which is then
    // the one recorded as started.
    EXPECT_STREQ(world::CurrentLevelName(), world::kInitialLevelName);
    EXPECT_EQ(shell::GetRunReport().levelsStarted, (std::vector<std::string>{"zharbit6"}));

    ResetGameSubsystems();
    shell::EnableServiceCallLog(true);
    const std::string longest(world::kCurrentLevelNameSize - 1, 'q');
    // The level needs a file under that name, or the run could fail for a reason other than its
    // length.
    AddEmptyLevelFile(game.platform.files, longest);
    EXPECT_EQ(Run(("-n " + longest).c_str(), 1), 0);
    EXPECT_EQ(world::CurrentLevelName(), longest);
}

TEST_F(WinMainTest, TheFrameRateShowsWhenItsDebugDisplayIsOn) {
    EXPECT_EQ(Run("-n demo", 2, {},
                  [](int32_t frame) {
                      if (frame == 1) shell::SetDebugDisplayFlags(shell::kDebugShowFrameRate);
                  }),
              0);
    EXPECT_EQ(Count(Frame(0), "ShowFrameRate"), 0);
    CallList expected = kGamePathFrame;
    // Position 2 is right after the text position reset and before the input is read. The flag is
    // set at frame 1's mark and already counts in that same frame.
    expected.insert(expected.begin() + 2, "ShowFrameRate");
    EXPECT_EQ(Frame(1), expected);
}

// Until the profile page is built the game starts under the newest stored profile: its settings are
// the ones played, its saves carry its name, and the level named is the species' current level.
TEST_F(WinMainTest, TheLevelStartsUnderTheNewestStoredProfile) {
    game.platform.files.AddDirectory("Dravost/User_Profiles");
    // The two profiles differ in name and write time alone. Alice is added second but wins by the
    // later time, so the name checks below show which one was chosen.
    for (const char* name : {"Older", "Alice"}) {
        frontend::UserProfile p;
        std::strcpy(p.Name, name);
        p.EffectsVolume = 40;
        p.Gamma = 200;
        std::strcpy(p.NetworkName, "Gunner");
        const std::string file = std::string("Dravost/User_Profiles/") + name + ".prf";
        game.platform.files.AddFile(file, frontend::EncodeUserProfile(p));
        ASSERT_TRUE(game.platform.files.SetLastWriteTime(file, std::string(name) == "Alice" ? 2000000 : 1000000));
    }
    ASSERT_EQ(Run("-n demo", 2), 0);
    EXPECT_EQ(frontend::CurrentProfileName(), "Alice");
    // Slots count from 0 and file names from 1, so slot 0 is file 1 of the profile.
    EXPECT_EQ(frontend::MakeSaveFileName(0), "Dravost\\User_Profiles\\Alice_1.sav");
    EXPECT_EQ(sound::EffectsVolume(), 40);
    EXPECT_EQ(shell::GammaSetting(), 200);
    EXPECT_EQ(world::LiveProfileSettings().NetworkName, "Gunner");
    EXPECT_EQ(frontend::CurrentSpeciesLevelIndex()[world::kSpeciesMarine],
              frontend::FindEpisodeLevel(world::kSpeciesMarine, "demo"));
    // Guards the comparison above, which would also hold if the search failed and both sides were
    // the same zero or negative value.
    EXPECT_GT(frontend::CurrentSpeciesLevelIndex()[world::kSpeciesMarine], 0);
}

// A load of a save made on another level ends the game; the save's level starts next, at the save's
// difficulty, and the load is that game's to carry out. It is not started a third time.
TEST_F(WinMainTest, ALoadOfAnotherLevelsSaveStartsThatLevel) {
    game.Install();
    AddEmptyLevelFile(game.platform.files, "demo_tower");
    game.platform.files.AddDirectory("Dravost/User_Profiles");
    frontend::UserProfile alice;
    std::strcpy(alice.Name, "Alice");
    // The sole stored profile, so the game starts under it and looks for saves carrying its name.
    game.platform.files.AddFile("Dravost/User_Profiles/Alice.prf", frontend::EncodeUserProfile(alice));
    frontend::SaveGameHeader header;
    header.Species = world::kSpeciesMarine;
    // The save names its level by its index within the species' episode, not by text, so the index
    // is looked up from the name.
    header.EpisodeLevel = static_cast<uint8_t>(frontend::FindEpisodeLevel(world::kSpeciesMarine, "demo_tower"));
    header.Difficulty = 3;
    header.VersionMajor = 1;
    const auto bytes = frontend::EncodeSaveGameHeader(header);
    // File 2 is slot 1, the slot asked for in frame 1. The file holds just a header, which carries
    // the level and difficulty checked below.
    game.platform.files.AddFile("Dravost/User_Profiles/Alice_2.sav", std::string(bytes.begin(), bytes.end()));

    ASSERT_EQ(Run("-n demo", 3, {},
                  [](int32_t frame) {
                      if (frame == 1) world::SetPendingLoadSlot(1);
                  }),
              0);
    // Two games: the one the request ended and the one it started. A request left pending would
    // have brought on another.
    EXPECT_EQ(shell::GetRunReport().games, 2);
    EXPECT_STREQ(world::CurrentLevelName(), "demo_tower");
    EXPECT_EQ(frontend::CurrentSpeciesLevelIndex()[world::kSpeciesMarine], header.EpisodeLevel);
    // Taken from the save's header, so the second game does not keep the difficulty of the first.
    EXPECT_EQ(GameState().Difficulty, 3);
    EXPECT_EQ(world::PendingLoadSlot(), world::kNoPendingSlot);
}

// The game binary as `make play` runs it without a display: headless, with a frame limit, printing its
// report. It plays in a copy of the demo data folder, so what it writes stays out of the real one.
TEST(KovBinaryTest, AHeadlessRunPlaysTheFrameLimitAndReportsIt) {
    TempFolder folder;
    const GameBinaryRun run = RunGameBinaryHeadless(folder, "-n demo", 25);
    // The setup is checked first, so a failed copy of the data is not mistaken for a fault of the
    // game.
    ASSERT_TRUE(run.copyError.empty()) << run.copyError;
    const std::string& output = run.output;
    // The exit code has a meaning only if the process ended by itself, so this is settled before
    // the code is read.
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    // Checks the report by fragments. The mean frame time depends on the machine, so its label is
    // looked for and its value is not.
    EXPECT_NE(output.find("started: 1 game, level \"demo\""), std::string::npos) << output;
    EXPECT_NE(output.find("frames run: 25, 25 measured"), std::string::npos) << output;
    EXPECT_NE(output.find("frame time: mean "), std::string::npos) << output;
    EXPECT_NE(output.find("ended by: the frame limit (KOV_FRAMES); exit code 0"), std::string::npos) << output;
    // The end of the game wrote the key bindings where the game runs.
    EXPECT_TRUE(folder.ReadFile("CONFIG.CFG").has_value());
}

}  // namespace
}  // namespace kov::test
