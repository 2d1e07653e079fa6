// The statistics screen drawn through the renderer's small font over a black tint on a 640 x 400
// display (rows 15 apart from a height of 400 on): a completed demo level with new best results in
// green, and a custom level whose best and target columns are all "---".
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/level_names.h"
#include "frontend/level_statistics.h"
#include "frontend/menus.h"
#include "frontend/statistics_screen.h"
#include "frontend/user_profiles.h"
#include "level/image_names.h"
#include "level/loading_screen.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/hud_graphics.h"
#include "render/hud_graphics_test_seam.h"
#include "render/images.h"
#include "render/render_api.h"
#include "render/screen_primitives.h"
#include "shell/core/language.h"
#include "tests/render/demo_scene.h"
#include "tests/render/menu_scene.h"
#include "tests/render/render_scene.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

class StatisticsPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::AddDataFile(platform_.files, "Graphics/Dravost/common/aa_font.rim");
        test::AddDataFile(platform_.files, "Dravost/language.txt");
        shell::LoadLanguageTexts();
        ResetUserProfiles();
        ResetLevelStatisticsForTest();
        ASSERT_TRUE(test::SetUpDemoDisplay(640, 400, false));
        const int32_t font = level::LoadImageByName(
            level::kLoadingFontImage, level::kImageRestorable | level::kImagePathGraphics | level::kImageKindTexture);
        ASSERT_GE(font, 0);
        render::SetSmallFontImageForTesting(font);
        render::MeasureMenuFontWidths(font);
        CreateUserProfile();
        profile_ = UserProfileAt(0);
        ASSERT_NE(profile_, nullptr);
        std::strncpy(profile_->Name, "Tester", sizeof profile_->Name - 1);
        SetCurrentUserProfile(profile_);
        world::GameStateRecord& g = world::GameState();
        g.Species = world::kSpeciesMarine;
        g.Difficulty = 1;
        g.ClockMinutes = 3;
        g.ClockSeconds = 25 << 16;
        LevelStatistics& s = GetLevelStatistics();
        s.Kills[1] = 7;
        s.Kills[0] = 2;
        s.ShotsFired[1] = 40;
        s.Hits[1] = 30;
        s.DistanceCovered = 123456;
    }
    void TearDown() override {
        render::SetSmallFontImageForTesting(-1);
        // The font's texture goes with the images, so that the next display makes its own.
        render::ResetHUDGraphics();
        render::ResetImages();
        world::ResetMenuFontWidths();
        test::TearDownSceneDisplay();
        SetCurrentUserProfile(nullptr);
        ResetUserProfiles();
        ResetLevelStatisticsForTest();
        world::GameState() = world::GameStateRecord{};
        world::SetCurrentLevelName(world::kInitialLevelName);
        shell::ResetLanguageTexts();
    }
    static void ResetLevelStatisticsForTest() {
        GetLevelStatistics() = LevelStatistics{};
        ResetStatisticsScreen();
    }

    test::Picture DrawPage(int32_t completed) {
        render::ClearZBuffer();
        render::BeginFrameRendering();
        render::ClearBackBuffer(render::DisplayPixel(40, 60, 90));
        render::DrawScreenTint(0, 0);
        DrawStatisticsScreen(completed);
        render::EndFrameRendering();
        return test::ReadSurface(render::lpDDSBack());
    }

    test::ScopedHeadlessPlatform platform_;
    UserProfile* profile_ = nullptr;
};

TEST_F(StatisticsPicturesTest, ACompletedLevelShowsItsNewBestResultsInGreenAndStoresThem) {
    ASSERT_TRUE(world::SetCurrentLevelName(LevelFileNameAt(MarineEpisodeLevels()[1])));
    const int32_t level = FindCurrentLevelIndex();
    ASSERT_LT(level, kSinglePlayerLevelCount);
    const test::Picture picture = DrawPage(1);
    test::ExpectShrunkGolden("statistics_completed", picture, 4);
    // The kills of index 1 were a new best and are stored, once however many frames show the page.
    EXPECT_EQ(profile_->BestResults[1][level][1], 7);
    EXPECT_TRUE(StatisticsScreenOutcome().NewBest[1]);
    profile_->BestResults[1][level][1] = 99;
    DrawPage(1);
    EXPECT_EQ(profile_->BestResults[1][level][1], 99);
    // Some of the drawing is green: the title and the new best rows.
    int green = 0;
    for (uint32_t c : picture.rgb) green += ((c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) < 60) ? 1 : 0;
    EXPECT_GT(green, 50);
}

TEST_F(StatisticsPicturesTest, ACustomLevelShowsDashesInEveryBestAndTargetColumnAndKeepsNothing) {
    ASSERT_TRUE(SelectMultiplayerLevel(0) || world::SetCurrentLevelName("Custom\\mine"));
    ASSERT_TRUE(world::SetCurrentLevelName("Custom\\mine"));
    ASSERT_GE(FindCurrentLevelIndex(), kSinglePlayerLevelCount);
    const test::Picture picture = DrawPage(1);
    test::ExpectShrunkGolden("statistics_custom", picture, 4);
    EXPECT_EQ(StatisticsScreenOutcome().OpenedMode, -1);
    for (int n = 0; n < 64; ++n) EXPECT_FALSE(StatisticsScreenOutcome().NewBest[static_cast<size_t>(n)]) << n;
}

}  // namespace
}  // namespace kov::frontend
