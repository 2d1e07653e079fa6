// Level set-up, restart, change and teardown in their fixed orders, the HUD files, and the loading
// screen with its wait for a key.
#include <gtest/gtest.h>

#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/object_setup.h"
#include "level/placed_hierarchies.h"
#include "level/loading_screen.h"
#include "level/rif_load.h"
#include "player/hud.h"
#include "world/shape_registry.h"
#include "world/display_block.h"
#include "render/images.h"
#include "tools/levelkit/images.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "tests/level/level_builder.h"
#include "tests/shell/flow_table_log.h"
#include "tests/shell/game_test_support.h"
#include "shell/shell_test_seam.h"
#include "tests/support/test_display.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

class LevelSetupTest : public ::testing::Test {
protected:
    // The shell's services the level calls, seen in the log beside the level's own.
    LoggedFlowServices flow;
    test::ScopedTestDisplay display;
    LevelSetupTest() {
        chunks::RegisterAllChunkClasses();
        ResetGameSubsystems();
        display.Open();
        shell::ResetDxLog();
        shell::EnableServiceCallLog(true);
        world::InitialiseStrategyBlocks();
        world::InitialiseDisplayBlockPool();
        // A Vrask player needs no model file of his own: these levels load without the kit's.
        world::GameState().Species = world::kSpeciesVrask;
    }
    ~LevelSetupTest() override {
        shell::EnableServiceCallLog(false);
        level::Destroy_CurrentEnvironment();
        level::UnloadHUDRifs();
        ResetGameSubsystems();
    }

    void AddLevel(const std::string& name, const LevelPlan& plan = LevelOfObjects({Object(0, "crate", 1)})) {
        platform.files.AddFile("KOV_RIFS/" + name + ".RIF", LevelImage(plan));
    }

    ScopedHeadlessPlatform platform;
};

TEST_F(LevelSetupTest, AnEnvironmentsLevelFileIsItsNameInTheLevelFolder) {
    EXPECT_EQ(level::LevelFilePath(22), "KOV_RIFS\\SURFACE.RIF");
    EXPECT_EQ(level::LevelFilePath(33), "KOV_RIFS\\DM10.RIF");
    AddLevel("SURFACE");
    world::GameState().Environment = 22;
    level::LoadCurrentLevelRif();
    ASSERT_NE(level::CurrentLevelFile(), nullptr);
    EXPECT_EQ(level::CurrentLevelFile()->path, "KOV_RIFS\\SURFACE.RIF");
    EXPECT_EQ(level::LastLevelLoadReport().objects, 1);
}

TEST_F(LevelSetupTest, ALiftChangeTearsDownLoadsAndCreatesTheNewLevelsObjects) {
    AddLevel("demo");
    AddLevel("SURFACE", LevelOfObjects({Object(0, "rock", 1), Object(1, "tree", 2)}));
    level::SetFirstEnvironmentName("demo");
    level::LoadCurrentLevelRif();
    shell::StartGameLevel();
    shell::TakeServiceCalls();

    level::ChangeToLevel(22);
    level::InitialiseChangedLevel();
    const CallList calls = shell::TakeServiceCalls();
    EXPECT_EQ(Only(calls, {"ChangeToLevel", "Destroy_CurrentEnvironment", "SoundSys_StopAll", "SoundSys_End",
                           "CDDA_Stop", "LoadCurrentLevelRif", "InitialiseChangedLevel", "CreateLevelStrategyBlocks",
                           "SetUpNearFarBlocks", "ResolveStrategyBlockLinks", "LoadCommonSounds",
                           "ResetFrameCounter"}),
              (CallList{"ChangeToLevel", "Destroy_CurrentEnvironment", "SoundSys_StopAll", "SoundSys_End", "CDDA_Stop",
                        "LoadCurrentLevelRif", "InitialiseChangedLevel", "CreateLevelStrategyBlocks",
                        "SetUpNearFarBlocks", "ResolveStrategyBlockLinks", "LoadCommonSounds",
                        "ResetFrameCounter"}));
    EXPECT_EQ(world::GameState().Environment, 22);
    EXPECT_EQ(level::CurrentLevelFile()->path, "KOV_RIFS\\SURFACE.RIF");
    EXPECT_EQ(level::ObjectSetupRecordCount(), 2);
    EXPECT_EQ(world::FindShapeNumberByName("crate"), -1);
    EXPECT_NE(world::FindShapeNumberByName("tree"), -1);
    // The chunk tree went with the model files; the change leaves nothing more to release.
    EXPECT_EQ(level::CurrentLevelFile()->fileChunk, nullptr);
}

TEST_F(LevelSetupTest, TheEnvironmentIsTornDownInItsFixedOrder) {
    AddLevel("demo");
    level::SetFirstEnvironmentName("demo");
    level::LoadCurrentLevelRif();
    shell::TakeServiceCalls();
    EXPECT_EQ(level::Destroy_CurrentEnvironment(), 0);
    EXPECT_EQ(Only(shell::TakeServiceCalls(),
                   {"DeallocateAllImages", "KillFarModuleLocs", "CleanUpPheromoneSystem", "InitialiseVDBs",
                    "UnloadPlacedHierarchyRifs", "FreeAllRifLibraries"}),
              (CallList{"DeallocateAllImages", "KillFarModuleLocs", "CleanUpPheromoneSystem", "InitialiseVDBs",
                        "UnloadPlacedHierarchyRifs"}));
    EXPECT_EQ(level::CurrentLevelFile(), nullptr);
    EXPECT_EQ(level::OpenRifHandleCount(), 0);
    EXPECT_EQ(world::MainShapeListUsedCount(), world::kBuiltInShapeCount);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
}

TEST_F(LevelSetupTest, ARestartInANetworkGamePlacesThePlayerAndLeavesTheVisibleModules) {
    AddLevel("demo");
    level::SetFirstEnvironmentName("demo");
    level::LoadCurrentLevelRif();
    for (int32_t mode : {world::kNetworkModeSinglePlayer, world::kNetworkModeHost}) {
        SCOPED_TRACE(mode);
        world::GameState().NetworkMode = mode;
        shell::TakeServiceCalls();
        level::RestartCurrentLevel();
        const CallList calls = Only(shell::TakeServiceCalls(), {"ChooseRespawnPosition", "UpdateVisibleModules",
                                                                "UpdateNearFarBlocks", "CreateLevelStrategyBlocks"});
        if (mode == world::kNetworkModeSinglePlayer) {
            EXPECT_EQ(calls, (CallList{"CreateLevelStrategyBlocks", "UpdateVisibleModules", "UpdateNearFarBlocks"}));
        } else {
            EXPECT_EQ(calls, (CallList{"CreateLevelStrategyBlocks", "ChooseRespawnPosition"}));
        }
    }
}

TEST_F(LevelSetupTest, AMissingHUDFileLeavesItsSlotEmptyWithTheGamesMessage) {
    // The marine's files: the main HUD is damaged, the shotgun file missing, the weapons file whole.
    world::GameState().Species = world::kSpeciesMarine;
    platform.files.AddFile("kov_huds/marine.rif", "not a chunk file");
    LevelPlan weapons;
    weapons.shapes.push_back(Shape(1, "pistol"));
    platform.files.AddFile("kov_huds/marwep.rif", LevelImage(weapons));
    level::LoadHUDRifs();
    EXPECT_EQ(level::HUDFile(level::HUDSlot::Main), nullptr);
    EXPECT_EQ(level::HUDFile(level::HUDSlot::Shotgun), nullptr);
    ASSERT_NE(level::HUDFile(level::HUDSlot::MarineWeapons), nullptr);
    EXPECT_EQ(level::HUDFile(level::HUDSlot::MarineWeapons)->shapeList.Count(), 1);
    const std::string log = platform.files.Contents(shell::kDxLogFileName).value_or("");
    EXPECT_NE(log.find("Error loading kov_huds\\marine.rif"), std::string::npos) << log;
    EXPECT_NE(log.find("Error loading Dravost\\kov_huds\\shotgun.rif"), std::string::npos) << log;
    // The bar reached its HUD mark; unloading twice is harmless.
    EXPECT_EQ(level::LoadingBarProgress(), (1000 << 16) / 5000);
    level::UnloadHUDRifs();
    level::UnloadHUDRifs();
    EXPECT_EQ(level::HUDFile(level::HUDSlot::MarineWeapons), nullptr);
    EXPECT_EQ(level::OpenRifHandleCount(), 0);
}

TEST_F(LevelSetupTest, TheLoadingBarNeverMovesBackAndServicesTheNetworkAboutOnceASecond) {
    platform.files.AddFile("Graphics/Menus/Loadingbar_full.rim", levelkit::EncodeBmp24(levelkit::Picture(640, 40)));
    render::SetScreenSize(640, 480);
    level::StartLoadingScreen();
    render::TakeRecordedBlits();
    struct Step {
        int32_t progress;
        int32_t shown;  // 16.16
    };
    for (const Step& step : {Step{1000, 13107}, Step{800, 13107}, Step{1800, 23592}}) {
        level::UpdateLoadingBar(step.progress);
        EXPECT_EQ(level::LoadingBarProgress(), step.shown);
    }
    // Two blits: 20 % and 36 % of the bar's 640 pixels, along the bottom twelfth of the screen.
    const std::vector<render::RecordedBlit> blits = render::TakeRecordedBlits();
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].from.right, 127);
    EXPECT_EQ(blits[1].to, (render::Rect{0, 440, 230, 479}));

    world::GameState().NetworkMode = world::kNetworkModeClient;
    shell::TakeServiceCalls();
    for (int32_t step = 0; step < 10; ++step) {
        platform.clock.Advance(300);
        level::UpdateLoadingBar(2000 + step * 100);
    }
    EXPECT_EQ(Count(shell::TakeServiceCalls(), "ReadNetworkMessages"), 2);
}

// The whole game started headless, to see the wait for a key between loading and the first frame.
class WaitForKeyTest : public ::testing::Test {
protected:
    WaitForKeyTest() {
        ResetGameSubsystems();
        shell::EnableServiceCallLog(true);
    }
    ~WaitForKeyTest() override {
        shell::EnableServiceCallLog(false);
        ResetGameSubsystems();
    }

    CallList Run(platform::InputScript script) {
        game.Install(std::move(script));
        shell::SetFrameLimit(2);
        shell::SetFrameObserverForTesting([](int32_t frame) { shell::LogServiceCall(("frame " + std::to_string(frame)).c_str()); });
        EXPECT_EQ(shell::WinMain(nullptr, nullptr, "-n demo", shell::kShowNormal), 0);
        shell::SetFrameObserverForTesting({});
        return shell::TakeServiceCalls();
    }

    // The pumps of the wait: from its start to the first frame.
    static int PumpsOfTheWait(const CallList& calls) {
        const auto wait = std::find(calls.begin(), calls.end(), "WaitForKeyAfterLoading");
        const auto first = std::find(wait, calls.end(), "frame 0");
        return static_cast<int>(std::count(wait, first, "PumpWindowsMessages"));
    }
    static int PumpsBeforeTheWait(const CallList& calls) {
        const auto wait = std::find(calls.begin(), calls.end(), "WaitForKeyAfterLoading");
        return static_cast<int>(std::count(calls.begin(), wait, "PumpWindowsMessages"));
    }

    LoggedFlowServices flow;
    HeadlessGame game;
};

TEST_F(WaitForKeyTest, WithoutInputToComeTheWaitIsSkipped) {
    const CallList calls = Run({});
    EXPECT_EQ(PumpsOfTheWait(calls), 0);
    // Set to 1.0 as the wait ends, then falling by half the real frame time in each frame's HUD.
    EXPECT_GT(player::LevelDescriptionFade(), 0);
    EXPECT_LT(player::LevelDescriptionFade(), shell::kFixedOne);
}

TEST_F(WaitForKeyTest, OnlyAKeyPressedDuringTheWaitEndsIt) {
    // Space is held from before the game starts; Return goes down at script frame 12 and up at 14 (the
    // loading pumps too, once for each image it loads).
    platform::InputScript script;
    script.Key(0, 0x20, 0x39, true);
    script.Key(12, 0x0D, 0x1C, true);
    script.Key(14, 0x0D, 0x1C, false);
    const CallList calls = Run(script);
    // Pump n applies script frame n: the wait ends with the pump that brings Return down.
    EXPECT_EQ(PumpsBeforeTheWait(calls) + PumpsOfTheWait(calls), 12);
    EXPECT_GT(PumpsOfTheWait(calls), 1);
    EXPECT_EQ(shell::GetRunReport().framesRun, 2);
}

}  // namespace
}  // namespace kov::test
