// The HUD's image sets: the 2D set of each screen width, the Direct3D textures each species loads from
// the demo data, and the drawers that draw nothing on a path they do not serve.
#include <gtest/gtest.h>

#include <string>

#include "chunks/registry.h"
#include "level/rif_load.h"
#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/image_loader.h"
#include "render/hud_graphics.h"
#include "render/effect_submitters.h"
#include "render/hud_graphics_test_seam.h"
#include "render/images.h"
#include "render/screen_primitives.h"
#include "tests/support/test_display.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

// Checks which HUD images are loaded for a given screen width, level, species and z-buffer mode,
// by asking for names and image numbers rather than comparing pictures. The first tests query
// plain lookups; the others share a fixture that installs file services over the demo data and
// opens a test display, since the loaders read real files. The loaders take their input from
// global state (species, network mode, level name, screen size) and leave their results in global
// tables. That state must therefore be set before a load, and the tables reset between loads.
TEST(HUDGraphicsTest, TheScreenWidthChoosesTheTwoDimensionalSet) {
    const struct {
        int32_t width;
        const char* number;
        const char* tracker;
    } rows[] = {{320, "num.pg0", "tracker"},    {639, "num.pg0", "tracker"},     {640, "numMR.pg0", "trakMdRz"},
                {799, "numMR.pg0", "trakMdRz"}, {800, "numhR.pg0", "trakHiRz"}, {1920, "numhR.pg0", "trakHiRz"}};
    // The widths sit on both sides of each limit: 639 still takes the smallest set and 640 the
    // middle one, 799 the middle and 800 the largest. 1920 shows that the largest set has no upper
    // limit.
    for (const auto& row : rows) {
        const HUDImageSet& set = HUDImageSetForWidth(row.width);
        EXPECT_STREQ(set.Entries[1], row.number) << row.width;
        EXPECT_STREQ(set.Tracker, row.tracker) << row.width;
    }
}

TEST(HUDGraphicsTest, OnlyLevelsWithWaterLoadWaterImages) {
    EXPECT_STREQ(LevelWaterImages("invasion_a")[1], "Envrnmts\\Invasion\\water-shaft.RIM");
    EXPECT_STREQ(LevelWaterImages("fall_m")[0], "Envrnmts\\fall\\stream_water.RIM");
    EXPECT_EQ(LevelWaterImages("hangar")[0], nullptr);
    // A level without water, or no level name at all, still yields a list that can be indexed; its
    // first entry is null.
    EXPECT_EQ(LevelWaterImages(nullptr)[0], nullptr);
}

class HUDLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Install hands back the services it replaces, which are kept for TearDown.
        previous_ = platform::Install(platform::Services{.files = &files_});
        display_.Open();
        ResetHUDGraphics();
    }
    void TearDown() override {
        ResetHUDGraphics();
        ResetEffectImages();
        world::GameState() = world::GameStateRecord{};
        world::SetCurrentLevelName(world::kInitialLevelName);
        ResetImages();
        // The installed services point at files_, a member of this fixture, so the old ones must
        // be back before the fixture is destroyed.
        platform::Install(previous_);
    }
    platform::PosixFileSystem files_{KOV_DATA_DIR};
    test::ScopedTestDisplay display_;
    platform::Services previous_;
};

// The marine's textures need a z-buffer, which the test display lacks: the network game loads them.
TEST_F(HUDLoadTest, EachSpeciesLoadsItsTexturesFromTheDemoData) {
    struct Row {
        int32_t species;
        int32_t network;
        const char* level;
        const char* name;
        bool marine, numbers, noise, tongue, water2;
    };
    // The last two rows differ only in network mode: hosting adds the marine, number and noise
    // images to the Vrask's own and changes the HUD name to "multip". Only the invasion_a rows
    // expect a second water image.
    const Row rows[] = {
        {world::kSpeciesZharkrin, world::kNetworkModeSinglePlayer, "fall", "zharkrin", false, true, true, false, false},
        {world::kSpeciesVrask, world::kNetworkModeSinglePlayer, "invasion_a", "vrask", false, false, false, true, true},
        {world::kSpeciesVrask, world::kNetworkModeHost, "invasion_a", "multip", true, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without a reset, images of the row before would still count as loaded: the Zharkrin's
        // numbers would break the Vrask row, which expects none.
        ResetHUDGraphics();
        ResetImages();
        world::GameState().Species = row.species;
        world::GameState().NetworkMode = row.network;
        ASSERT_TRUE(world::SetCurrentLevelName(row.level));
        switch (row.species) {
            case world::kSpeciesMarine: LoadMarineHUDGraphics(); break;
            case world::kSpeciesZharkrin: LoadZharkrinHUDGraphics(); break;
            default: LoadVraskHUDGraphics(); break;
        }
        const HUDImages& images = GetHUDImages();
        EXPECT_STREQ(HUDName(), row.name);
        // A negative image number means not loaded, so each flag is compared with the sign of its
        // number.
        EXPECT_EQ(images.MarineHUD >= 0, row.marine);
        EXPECT_EQ(images.ZharkrinNumbers >= 0, row.numbers);
        EXPECT_EQ(images.StaticNoise >= 0, row.noise);
        EXPECT_EQ(images.VraskTongue >= 0, row.tongue);
        EXPECT_EQ(images.Water[1] >= 0, row.water2);
        // Loaded whatever the species.
        EXPECT_GE(images.Particles, 0);
        // Particles, flares and the HUD overlays draw with the texture just loaded: without it they
        // draw nothing.
        EXPECT_EQ(ParticleImageNumber(), images.Particles);
        // The decals are cut from the same texture: without it they would draw nothing in the game.
        EXPECT_EQ(DecalImageNumber(), images.Particles);
        EXPECT_GE(images.HUDFonts, 0);
        EXPECT_GE(images.Cloud, 0);
        EXPECT_GE(images.Burning, 0);
    }
}

// Without a z-buffer the marine's HUD finds its 2D set by name in the bitmap list of its HUD file.
TEST_F(HUDLoadTest, WithoutAZBufferTheMarineLoadsTheTwoDimensionalSetOfEachWidth) {
    // Non-zero means no z-buffer. The test stops here if the display has one, as the loader would
    // then not take the 2D path.
    ASSERT_NE(ZBufferMode(), 0);
    chunks::RegisterAllChunkClasses();
    level::RifHandle* hud = level::LoadRifFile("kov_huds\\marine.rif");
    ASSERT_NE(hud, nullptr);
    // False for a null record, an empty one or one whose bytes are all zero, so a surface that was
    // created but never filled fails too.
    const auto hasPixels = [](const AwPixels* pixels) {
        if (!pixels || pixels->width == 0 || pixels->height == 0) return false;
        for (uint8_t byte : pixels->bytes)
            if (byte != 0) return true;
        return false;
    };
    // The screen size is global, so it is kept here and put back after the loop.
    const int32_t width = ScreenWidth(), height = ScreenHeight();
    for (int32_t screenWidth : {320, 640, 800}) {
        SCOPED_TRACE(screenWidth);
        ResetHUDGraphics();
        ResetImages();
        // The size is set before the load because the width picks the set. The heights keep 4:3:
        // 320 x 240, 640 x 480 and 800 x 600.
        SetScreenSize(screenWidth, screenWidth * 3 / 4);
        world::GameState().Species = world::kSpeciesMarine;
        LoadMarineHUDGraphics();
        EXPECT_STREQ(HUDName(), "marine");
        for (int32_t entry = 0; entry < kHUDImageEntries; ++entry) {
            const HUDImageEntry& image = GetHUDImageEntry(entry);
            EXPECT_GT(image.Width, 0) << entry;
            EXPECT_GT(image.Height, 0) << entry;
            EXPECT_TRUE(hasPixels(image.Surface ? AwSurfacePixels(image.Surface) : nullptr)) << entry;
        }
        // These two are held as textures in the image table, unlike the entries above, which are
        // surfaces.
        for (int32_t number : {GetHUDImages().Tracker, GetHUDImages().Scanner}) {
            const ImageHeader* header = GetImageHeader(number);
            ASSERT_NE(header, nullptr);
            EXPECT_TRUE(hasPixels(header->D3DTexture ? AwTexturePixels(header->D3DTexture) : nullptr)) << header->ImageName;
        }
    }
    ResetHUDGraphics();
    SetScreenSize(width, height);
    // The current file is cleared before the unload, so that it does not keep naming a file that
    // is gone.
    level::SetCurrentRifFile(nullptr);
    level::UnloadRifFile(hud);
}

TEST_F(HUDLoadTest, WithoutAZBufferTheMarineTrackerDrawsNothing) {
    ASSERT_NE(ZBufferMode(), 0);  // the test display has none
    LoadMarineHUDGraphics();
    EXPECT_EQ(GetHUDImages().MarineHUD, -1);
    // The drawers are judged by the renderer's triangle count, which must not move when the
    // marine's HUD texture is absent.
    const int32_t before = RenderedTriangleCount();
    DrawMotionTracker(0x8000);
    DrawMotionTrackerBlip(0, 0, 0x10000);
    DrawWeaponDisplayIcon(10, 10, 0, 255);
    EXPECT_EQ(RenderedTriangleCount(), before);
}

}  // namespace
}  // namespace kov::render
