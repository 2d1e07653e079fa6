// The game state, the one-time initialisation, the level start and the per-frame update, checked
// against their fixed orders through the service call log.
#include <gtest/gtest.h>

#include "player/player_status.h"
#include "render/decals.h"
#include "shell/core/debug_display.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_system.h"
#include "tests/shell/game_test_support.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/save_game.h"

namespace kov::test {
namespace {

using world::GameState;
using shell::kFixedOne;

// Kept outside the test because a console command is a plain function and cannot carry the test's
// own variables.
int soundsAsked = 0;
// A console command that asks for a sound, as set-up code may.
void PlaySetUpSound() {
    // Counted whether or not the sound is allowed to start, so the test can tell a refused sound
    // from a command that never ran.
    ++soundsAsked;
    sound::Sound_Play(7, "");
}

// Gives each test an initialised system with the service log running. The subsystems are reset
// before the headless game is installed, and again at the end while the game and the logging table
// still exist.
class GameFlowTest : public ::testing::Test {
protected:
    GameFlowTest() {
        ResetGameSubsystems();
        game.Install();
        shell::InitialiseSystem();
        // Switched on last, so that the calls made by the set-up stay out of the tests' lists.
        shell::EnableServiceCallLog(true);
    }

    ~GameFlowTest() override {
        shell::EnableServiceCallLog(false);
        ResetGameSubsystems();
    }

    // Declared before the game, so the logging services are in place before it is built and are
    // taken away after it is gone.
    LoggedFlowServices flow;
    HeadlessGame game;
};

TEST_F(GameFlowTest, InitialiseGameSetsTheDefaultsAndRegistersTheConsoleInOrder) {
    GameState().Environment = 5;
    GameState().Difficulty = 3;
    GameState().ClockMinutes = 12;
    world::SetGameFlags(0xFF);
    shell::SetDebugDisplayFlags(0xFFFFu);
    shell::SetGameSpeed(2 * kFixedOne);
    sound::SetSoundPlayEnabled(0);

    shell::InitialiseGame();

    const world::GameStateRecord& g = GameState();
    EXPECT_EQ(g.Environment, 23);
    EXPECT_EQ(g.FrameSkip, 0);
    EXPECT_EQ(g.NetworkMode, world::kNetworkModeSinglePlayer);
    EXPECT_EQ(g.Species, world::kSpeciesMarine);
    EXPECT_EQ(g.ClockSeconds, 0u);
    EXPECT_EQ(g.ClockMinutes, 0u);
    EXPECT_EQ(g.ClockHours, 0u);
    EXPECT_EQ(g.Difficulty, 1);
    EXPECT_EQ(g.DefaultVideoMode, 6);
    // Only bit 3 is the initialisation's to clear.
    EXPECT_EQ(world::GameFlags(), 0xF7);
    EXPECT_EQ(shell::DebugDisplayFlags(), 0xFC00u);
    EXPECT_EQ(shell::GameSpeed(), kFixedOne);
    EXPECT_EQ(sound::SoundPlayEnabled(), 1);
    // The species has become Marine, which leans by 1.0. A Vrask would give 3.0.
    EXPECT_EQ(world::LeanScale(), kFixedOne);
    EXPECT_NE(shell::ConsoleLog(), nullptr);

    // The log is compared unfiltered. InitialiseGame itself is missing from it because the test
    // calls the function directly and not through the logging table.
    EXPECT_EQ(shell::TakeServiceCalls(),
              (CallList{"KESTHOOK_Init", "RegisterGameConsoleVariables", "RegisterGameConsoleCommands",
                        "SetDetailLevelsToMaximum"}));
}

// The names the level start test looks at; other calls are ignored. Three of them,
// InitialisePlayersMirrorImage, AddLightElement and Sound_Play, are missing from the expected
// list, so the test also fails if one of these is called.
const CallList kLevelStartNames = {
    "ResetCDTrackSelection",  "InitialisePheromoneSystem", "InitialiseLevelObjects",   "CreateLevelStrategyBlocks",
    "ResolveStrategyBlockLinks", "InitialiseSpeciesView",  "SetUpNearFarBlocks",       "InitialiseFarModuleLocs",
    "InitialiseGenerators",   "InitialiseMarineSquad",     "InitialiseParticleSystem", "InitialiseSfxBlocks",
    "InitialiseLightElements", "KESTHOOK_StartLevel",      "InitialisePlayersMirrorImage",
    "CreateLevelFloatingObjects", "GenerateStarfield",     "AssignDecalsToModules",    "ResetLevelStatistics",
    "ResetMessageHistory",    "AddLightElement",           "UpdateVisibleModules",     "UpdateNearFarBlocks",
    "Sound_Play"};

TEST_F(GameFlowTest, StartGameLevelRunsTheLevelInitialisersInOrder) {
    shell::InitialiseGame();
    // The size is set before the level starts, because the start works out the width scale from
    // it.
    render::SetScreenSize(800, 600);
    // Drops the calls that InitialiseGame logged.
    shell::TakeServiceCalls();
    // A mark left from the level before.
    render::MakeDecal(3, {0, -kFixedOne, 0}, {10, 20, 30}, 1);
    ASSERT_EQ(render::NumDecals(), 1);

    shell::StartGameLevel();

    // The particle system's start empties the decal table.
    EXPECT_EQ(render::NumDecals(), 0);
    EXPECT_EQ(Only(shell::TakeServiceCalls(), kLevelStartNames),
              (CallList{"ResetCDTrackSelection", "InitialisePheromoneSystem", "InitialiseLevelObjects",
                        "CreateLevelStrategyBlocks", "ResolveStrategyBlockLinks", "InitialiseSpeciesView",
                        "SetUpNearFarBlocks", "InitialiseFarModuleLocs", "InitialiseGenerators",
                        "InitialiseMarineSquad", "InitialiseParticleSystem", "InitialiseSfxBlocks",
                        "InitialiseLightElements", "KESTHOOK_StartLevel", "CreateLevelFloatingObjects",
                        "GenerateStarfield", "AssignDecalsToModules", "ResetLevelStatistics",
                        "ResetMessageHistory", "UpdateVisibleModules", "UpdateNearFarBlocks"}));
    EXPECT_EQ(GameState().LevelCountdown, -1);
    EXPECT_EQ(world::ScreenWidthScale(), kFixedOne + kFixedOne / 4);  // 800 / 640
    EXPECT_TRUE(player::IsPlayerAlive());
    EXPECT_TRUE(shell::IsLevelStartFrame());
}

// The batch file's command runs during the set-up, when sound is held off, so it is counted as
// asked for but not as played. The sound after the start must play, which shows that the switch
// was given back.
TEST_F(GameFlowTest, NoSoundStartsWhileTheLevelIsSetUp) {
    shell::InitialiseGame();
    shell::RegisterCommand("SETUPSOUND", "", &PlaySetUpSound, false);
    // The level-start batch file asks for a sound in the middle of the set-up.
    game.platform.files.AddFile("STARTUP.CFG", "SETUPSOUND\n");
    soundsAsked = 0;

    shell::StartGameLevel();

    EXPECT_EQ(soundsAsked, 1);
    EXPECT_EQ(sound::CountSoundsPlayed(), 0);
    EXPECT_EQ(sound::SoundPlayEnabled(), 1);
    sound::Sound_Play(7, "");
    EXPECT_EQ(sound::CountSoundsPlayed(), 1);
}

TEST_F(GameFlowTest, StartGameLevelGivesBackASoundSwitchThatWasOff) {
    shell::InitialiseGame();
    // Set after InitialiseGame, which switches sound on. The level start must return the switch as
    // it found it and not simply turn it on.
    sound::SetSoundPlayEnabled(0);
    shell::StartGameLevel();
    EXPECT_EQ(sound::SoundPlayEnabled(), 0);
}

// Checks the lean at the level start and again after one frame. The frame time is 1/16 s, so the
// speed rises by 1/128: a Marine at half speed in mode 12 ends at 1.0 + 5 x (0.5 - 1/128), about
// 3.46. The last row shows that a Vrask keeps 3.0 even in that mode, where the formula would give
// 1.0.
TEST_F(GameFlowTest, LeanScaleFollowsTheSpeciesAndBonusModeTwelve) {
    struct Row {
        int32_t species;
        int32_t bonusMode;
        int32_t gameSpeed;
        int32_t levelStartLean;
        int32_t leanAfterFrame;
    };
    const Row rows[] = {
        {world::kSpeciesVrask, world::kBonusModeNone, kFixedOne, 3 * kFixedOne, 3 * kFixedOne},
        {world::kSpeciesMarine, world::kBonusModeNone, kFixedOne / 2, kFixedOne, kFixedOne},
        {world::kSpeciesZharkrin, world::kBonusModeNone, kFixedOne, kFixedOne, kFixedOne},
        // In bonus mode 12 the slower the game, the further the lean: 1.0 + 5 x (1.0 - speed), the speed
        // having risen by an eighth of the frame time towards 1.0 with nothing on screen.
        {world::kSpeciesMarine, 12, kFixedOne / 2, kFixedOne, kFixedOne + 5 * (kFixedOne / 2 - kFixedOne / 128)},
        {world::kSpeciesZharkrin, 12, 3 * kFixedOne / 4, kFixedOne, kFixedOne + 5 * (kFixedOne / 4 - kFixedOne / 128)},
        {world::kSpeciesVrask, 12, kFixedOne, 3 * kFixedOne, 3 * kFixedOne},
    };
    shell::InitialiseGame();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "species " << row.species << " bonus " << row.bonusMode);
        // Species, mode and speed are all set before the level starts, since the start already
        // picks the lean from the species.
        GameState().Species = row.species;
        world::SetBonusMode(row.bonusMode);
        shell::SetGameSpeed(row.gameSpeed);
        shell::StartGameLevel();
        EXPECT_EQ(world::LeanScale(), row.levelStartLean);
        shell::UpdateGame();
        EXPECT_EQ(world::LeanScale(), row.leanAfterFrame);
        // Taking the calls also empties the log, so each row counts only its own.
        EXPECT_EQ(Count(shell::TakeServiceCalls(), "UpdateTimeScaleFromAction"), row.bonusMode == 12 ? 1 : 0);
    }
}

// The names the update test looks at. ChangeEnvironmentByLift, SoundSys_SetReverb and
// UpdateTimeScaleFromAction stand in no expected list, so a call to one of them in these rows is a
// failure.
const CallList kUpdateNames = {
    "ReadUserInput",       "KESTHOOK_Update",    "UpdatePheromoneSystem", "CountNPCsPerModule",
    "UpdateGenerators",    "UpdateMarineSquad",  "RunAllBehaviours",      "UpdatePlayerStatus",
    "CollectNetworkMessages", "ProcessFlaggedStrategyBlocks",
    "UpdateAllDynamics",   "ChangeEnvironmentByLift", "SendNetworkMessages", "ClearPlayerFrameFlags",
    "SoundSys_SetReverb",  "SoundSys_Update",    "UpdatePlayerWeaponSounds", "UpdateMessageHistory",
    "UpdateTimeScaleFromAction"};

// The beginning and end of a frame are the same in all rows, and only the middle changes. In a
// network game, messages are collected before the strategy blocks are processed and sent after the
// dynamics have moved.
TEST_F(GameFlowTest, UpdateGameRunsItsStepsInOrder) {
    struct Row {
        const char* name;
        int32_t networkMode;
        int32_t saveSlot;
        int32_t loadSlot;
        CallList expected;
    };
    const CallList head = {"ReadUserInput",    "KESTHOOK_Update",   "UpdatePheromoneSystem", "CountNPCsPerModule",
                           "UpdateGenerators", "UpdateMarineSquad", "RunAllBehaviours",      "UpdatePlayerStatus"};
    const CallList tail = {"ClearPlayerFrameFlags", "SoundSys_Update", "UpdatePlayerWeaponSounds",
                           "UpdateMessageHistory"};
    auto join = [&](CallList middle) {
        CallList all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Row rows[] = {
        {"single player", world::kNetworkModeSinglePlayer, -1, -1,
         join({"ProcessFlaggedStrategyBlocks", "UpdateAllDynamics"})},
        {"network host", world::kNetworkModeHost, -1, -1,
         join({"CollectNetworkMessages", "ProcessFlaggedStrategyBlocks", "UpdateAllDynamics",
               "SendNetworkMessages"})},
        {"network client", world::kNetworkModeClient, -1, -1,
         join({"CollectNetworkMessages", "ProcessFlaggedStrategyBlocks", "UpdateAllDynamics",
               "SendNetworkMessages"})},
        // The save point's work shows in the requests it clears (no player: nothing is written).
        {"save pending", world::kNetworkModeSinglePlayer, 3, -1,
         join({"ProcessFlaggedStrategyBlocks", "UpdateAllDynamics"})},
        {"load pending", world::kNetworkModeSinglePlayer, -1, 0,
         join({"ProcessFlaggedStrategyBlocks", "UpdateAllDynamics"})},
        // A save and a load asked for in one frame: only the save runs, and the load waits.
        {"save and load pending", world::kNetworkModeSinglePlayer, 7, 2,
         join({"ProcessFlaggedStrategyBlocks", "UpdateAllDynamics"})},
    };
    shell::InitialiseGame();
    shell::StartGameLevel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameState().NetworkMode = row.networkMode;
        // Both requests are written for every row, so the load left waiting by one row cannot
        // reach the next.
        world::SetPendingSaveSlot(row.saveSlot);
        world::SetPendingLoadSlot(row.loadSlot);
        shell::TakeServiceCalls();

        shell::UpdateGame();

        EXPECT_EQ(Only(shell::TakeServiceCalls(), kUpdateNames), row.expected);
        EXPECT_EQ(world::PendingSaveSlot(), world::kNoPendingSlot);
        // A save puts off a load asked for in the same frame: with save 7 and load 2, the save
        // request is cleared and the load still holds 2.
        EXPECT_EQ(world::PendingLoadSlot(), row.saveSlot >= 0 ? row.loadSlot : world::kNoPendingSlot);
    }
}

TEST_F(GameFlowTest, ADeadPlayerCompletesNoLevel) {
    shell::InitialiseGame();
    shell::StartGameLevel();
    for (bool alive : {true, false}) {
        SCOPED_TRACE(alive ? "alive" : "dead");
        // The flags are set afresh on each pass. For a dead player the update must take away the
        // completed flag and leave the running one.
        player::GetPlayerStatus().StatusFlags = alive ? player::kPlayerAlive : 0;
        world::SetGameFlags(world::kGameRunning | world::kGameLevelCompleted);
        shell::UpdateGame();
        EXPECT_EQ(world::GameFlags(), alive ? (world::kGameRunning | world::kGameLevelCompleted) : world::kGameRunning);
    }
}

TEST_F(GameFlowTest, BonusModeNinePulsesWithTheFramePhase) {
    shell::InitialiseGame();
    world::SetBonusMode(9);
    shell::StartGameLevel();
    // Each 250 ms frame turns the phase by 0x4000 >> 5 = 512, an eighth of a turn.
    // The sine table peaks at 65535, so the top of the pulse is 191.
    const int32_t expected[] = {64, 127, 191, 127, 64};
    // Brings the phase back to zero after the level start, so the first update sees the bottom of
    // the pulse.
    shell::ResetFrameCounter();
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        shell::UpdateGame();
        // The values follow 64 + 128 x the square of the sine. An eighth of a turn gives a square
        // of about a half, and so 127; a quarter gives the top; half a turn comes back to 64.
        EXPECT_EQ(world::PulseLevel(), expected[frame]);
        game.platform.clock.Advance(250);
        shell::UpdateFrameCounter();
    }
}

// Seconds are 16.16 fixed point, while minutes and hours are whole numbers. 59.9 s is 3925606;
// adding 16384 gives 3941990, and taking off a minute of 3932160 leaves 9830. The last row stops
// one unit short of the minute and must not carry.
TEST_F(GameFlowTest, TheGameClockCarriesSecondsIntoMinutesAndMinutesIntoHours) {
    struct Row {
        uint32_t seconds, minutes, hours;
        int32_t frameTime;
        uint32_t wantSeconds, wantMinutes, wantHours;
    };
    constexpr uint32_t kSecond = 65536;
    const Row rows[] = {
        {0, 0, 0, 4096, 4096, 0, 0},
        // 59.9 s and a 0.25 s frame: 0.15 s into the next minute.
        {3925606, 0, 0, 16384, 9830, 1, 0},
        {3925606, 59, 0, 16384, 9830, 0, 1},
        {59 * kSecond, 59, 7, kSecond, 0, 0, 8},
        {59 * kSecond, 12, 0, kSecond - 1, 60 * kSecond - 1, 12, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.seconds << " s " << row.minutes << " min");
        GameState().ClockSeconds = row.seconds;
        GameState().ClockMinutes = row.minutes;
        GameState().ClockHours = row.hours;
        shell::SetFrameTimeForTesting(row.frameTime);
        shell::UpdateGameClock();
        EXPECT_EQ(GameState().ClockSeconds, row.wantSeconds);
        EXPECT_EQ(GameState().ClockMinutes, row.wantMinutes);
        EXPECT_EQ(GameState().ClockHours, row.wantHours);
    }
}

// The quotient is a x 65536 / b with the fraction dropped: 1024 / 640 gives 104857, not 104858.
// The 30000 row is close to the top of the 32-bit range but still fits.
TEST(DivideFixedLocalTest, MatchesTheSixteenSixteenQuotient) {
    struct Row {
        int32_t a, b, quotient;
    };
    const Row rows[] = {
        {640, 640, 65536}, {800, 640, 81920}, {1024, 640, 104857}, {320, 640, 32768},
        {-800, 640, -81920}, {1, 3, 21845}, {30000, 1, 30000 * 65536},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shell::DivideFixedLocal(row.a, row.b), row.quotient) << row.a << " / " << row.b;
        // The local version must agree with the shared one on every row, so a change to either has
        // to keep the two in step.
        EXPECT_EQ(shell::DivideFixedLocal(row.a, row.b), shell::DivideFixed(row.a, row.b));
    }
}

}  // namespace
}  // namespace kov::test
