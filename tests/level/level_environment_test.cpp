// The environment data into the engine: bitmap tables, game mode and palette, the player's start and
// the game settings.
#include "level/level_environment.h"

#include <gtest/gtest.h>

#include "level/rif_load.h"
#include "player/inventory.h"
#include "player/player_test_seam.h"
#include "render/images.h"
#include "tools/levelkit/images.h"
#include "shell/game_flow.h"
#include "tests/level/level_builder.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

// Each test writes a small level file from a plan, loads it as a secondary file and runs one
// conversion step on the resulting handle. The results are then read from the handle or from
// engine-wide state: the image list, the palette buffer, the player's start, the sky colour and
// the start kit. That shared state outlives a single load, so the fixture empties the image list
// before each test and resets images, game flow, options and player services afterwards.
class LevelEnvironmentTest : public LevelTest {
protected:
    // The tests compare exact image numbers counted from 0, so images left by an earlier test
    // would shift them.
    LevelEnvironmentTest() { render::ResetImages(); }
    ~LevelEnvironmentTest() override {
        render::ResetImages();
        shell::ResetGameFlow();
        world::ResetGameOptions();
        player::ResetPlayerServices();
    }

    // A test may call this twice: the second plan is registered under the same file name, and the
    // new handle must reflect that plan.
    level::RifHandle* Load(const LevelPlan& plan) {
        AddLevel("level.rif", plan);
        return level::LoadSecondaryRifFile("level.rif");
    }
};

TEST_F(LevelEnvironmentTest, TheBitmapTableHoldsAnImageForEachListedBitmapLoaded) {
    const std::vector<uint8_t> bmp = levelkit::EncodeBmp24(levelkit::Picture(2, 2));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "skip.bmp"}) platform.files.AddFile(name, bmp);
    LevelPlan plan;
    // Names used unchanged (flag 0x1000000); the one with flag 0x800 exists but is not loaded.
    plan.environmentExtra = BitmapNames({{"a.bmp", 0, 0x1000000},
                                         {"b.bmp", 3, 0x1000000},
                                         {"c.bmp", 7, 0x1000000},
                                         {"skip.bmp", 5, 0x1000000 | 0x800}});
    level::RifHandle* handle = Load(plan);
    // The graphics folders hold none of them: only names resolved unchanged would load, so the table
    // keeps its shape with every entry -1.
    ASSERT_EQ(level::LoadEnvironmentBitmaps(handle), 1);
    EXPECT_EQ(handle->highestBitmapIndex, 7);
    // One entry for each index from 0 to the highest listed, so 7 gives 8.
    ASSERT_EQ(handle->imageTable.size(), 8u);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "skip.bmp"})
        platform.files.AddFile(std::string("Graphics/") + name, bmp);
    ASSERT_EQ(level::LoadEnvironmentBitmaps(handle), 1);
    // Positions are the listed indices and values are image numbers in load order: b.bmp at index
    // 3 is the second image, number 1. Index 5 stays -1 for the bitmap passed over.
    const std::vector<int32_t> expected = {0, -1, -1, 1, -1, -1, -1, 2};
    EXPECT_EQ(handle->imageTable, expected);
    // Neither the failed first attempt nor the skipped bitmap used up an image number.
    EXPECT_EQ(render::NumImages(), 3);
    // A file without "BMPNAMES" has no table.
    level::RifHandle* bare = Load(LevelPlan{});
    EXPECT_EQ(level::LoadEnvironmentBitmaps(bare), 0);
    EXPECT_EQ(bare->highestBitmapIndex, 0);
}

TEST_F(LevelEnvironmentTest, AnEntryWithFlag2LoadsItsImageWithItsTransparentColour) {
    const std::vector<uint8_t> bmp = levelkit::EncodeBmp24(levelkit::Picture(2, 2));
    for (const char* name : {"key.bmp", "plain.bmp"}) platform.files.AddFile(std::string("Graphics/") + name, bmp);
    LevelPlan plan;
    plan.environmentExtra = BitmapNames({{"key.bmp", 0, 0x1000000 | 2}, {"plain.bmp", 1, 0x1000000}});
    level::RifHandle* handle = Load(plan);
    ASSERT_EQ(level::LoadEnvironmentBitmaps(handle), 1);
    ASSERT_EQ(handle->imageTable, (std::vector<int32_t>{0, 1}));
    for (int32_t number : {0, 1}) {
        SCOPED_TRACE(number);
        const render::ImageHeader* header = render::GetImageHeader(number);
        ASSERT_NE(header, nullptr);
        // An image may be held as a texture or as a surface, so the pixels are taken from
        // whichever the header has.
        const render::AwPixels* pixels =
            header->D3DTexture ? render::AwTexturePixels(header->D3DTexture) : render::AwSurfacePixels(header->DDSurface);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->hasColourKey, number == 0);
    }
}

// Builds a palette chunk whose colour bytes all share one value, so a test can tell from any byte
// which palette was loaded. The bytes are padded to a multiple of 4: 2 colours give 6 bytes and 2
// of padding, 256 give 768 and none.
Hook Palette(int32_t count, int32_t flags, uint8_t value) {
    return [=](ChunkBuilder& b) {
        b.Begin("ENVPALET").I32(count).I32(flags);
        const size_t mark = b.PayloadSize();
        for (int32_t i = 0; i < count * 3; ++i) b.U8(value);
        while ((b.PayloadSize() - mark) % 4) b.U8(0);
        b.End();
    };
}

TEST_F(LevelEnvironmentTest, ThePaletteIsTheFirstUsableOneOfTheSelectedGameMode) {
    LevelPlan plan;
    plan.environmentExtra = [](ChunkBuilder& b) {
        Palette(256, 8, 0x10)(b);   // passed over: flag bit 3
        Palette(300, 0, 0x20)(b);   // passed over: more than 256 entries
        Palette(256, 0, 0x40)(b);   // taken, each byte shifted right by 2
        b.Begin("GAMEMODE");
        b.Begin("GMODHEAD").I32(0).I32s({0, 0, 0}).I32(0).StringGroup({"night", ""}).End();
        Palette(2, 0, 0x80)(b);
        b.End();
    };
    level::RifHandle* handle = Load(plan);
    // Neither no name nor an unlisted one matches "night", so the selection falls back to the
    // environment data itself.
    for (const char* name : {static_cast<const char*>(nullptr), "day"}) {
        SCOPED_TRACE(name ? name : "no game mode");
        render::SetCurrentGameModeName(name);
        ASSERT_EQ(level::SelectCurrentGameMode(handle), 1);
        EXPECT_EQ(handle->gameModeChunk, handle->environmentData);
        // Cleared on each pass, so values from the previous load cannot satisfy the checks.
        level::LevelPaletteBuffer().fill(0);
        ASSERT_EQ(level::LoadEnvironmentPalette(handle), 1);
        // 0x40 shifted right by 2 is 0x10; the two palettes passed over would have given 0x04 and
        // 0x08.
        EXPECT_EQ(level::LevelPaletteBuffer()[0], 0x10);
        EXPECT_EQ(level::LevelPaletteBuffer()[767], 0x10);
    }
    // The file spells the name in lower case, so this also shows that the match ignores case. The
    // selection must come before the palette load, which searches the selected chunk.
    render::SetCurrentGameModeName("NIGHT");
    level::SelectCurrentGameMode(handle);
    EXPECT_NE(handle->gameModeChunk, handle->environmentData);
    level::LevelPaletteBuffer().fill(0);
    ASSERT_EQ(level::LoadEnvironmentPalette(handle), 1);
    // Two colours fill bytes 0 to 5 with 0x80 >> 2 = 0x20; byte 6 keeps the zero from the fill.
    EXPECT_EQ(level::LevelPaletteBuffer()[5], 0x20);
    EXPECT_EQ(level::LevelPaletteBuffer()[6], 0);
}

TEST_F(LevelEnvironmentTest, ThePlayerStartsAtTheScaledStartOrAtTheOrigin) {
    level::RifHandle* none = Load(LevelPlan{});
    level::SetUpStartPosition(none);
    EXPECT_EQ(level::PlayerStartPosition(), (shell::Vector3{0, 0, 0}));
    EXPECT_EQ(level::PlayerStartOrientation().m11, shell::kFixedOne);
    EXPECT_EQ(level::PlayerStartOrientation().m22, shell::kFixedOne);

    LevelPlan plan;
    plan.specialObjects = [](ChunkBuilder& b) {
        b.Begin("KOVSTART").I32s({3, -3, 7}).I32s({0, 0, 65536, 0, 65536, 0, -65536, 0, 0}).I32s({0, 0}).End();
        // A second start with different values, to show that the first one is used.
        b.Begin("KOVSTART").I32s({99, 99, 99}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).I32s({0, 0}).End();
    };
    level::RifHandle* handle = Load(plan);
    level::SetLevelScaleFactor(0.5);
    level::SetUpStartPosition(handle);
    // The scale factor is global, so it is put back as soon as the start is set up.
    level::SetLevelScaleFactor(1.0);
    // Halves are cut towards zero: 1.5 becomes 1, -1.5 becomes -1 and not -2, and 3.5 becomes 3.
    EXPECT_EQ(level::PlayerStartPosition(), (shell::Vector3{1, -1, 3}));
    // The nine values are stored row by row, so the third is m13 and the seventh m31. The scale
    // factor leaves them unchanged.
    EXPECT_EQ(level::PlayerStartOrientation().m13, 65536);
    EXPECT_EQ(level::PlayerStartOrientation().m31, -65536);
}

TEST_F(LevelEnvironmentTest, GameSettingsGiveTheSkyAndTheStartKit) {
    // A level without "KOVENVIR" gets the default block.
    level::RifHandle* none = Load(LevelPlan{});
    level::ApplyGameEnvironmentSettings(none->environmentData);
    EXPECT_EQ(render::GetSkyColour().red, 200);
    EXPECT_EQ(render::GetSkyColour().blue, 200);
    // Flags 0x17: bits 0, 1, 2, 4 become start-kit bits 1, 2, 3, 4.
    EXPECT_EQ(player::GetStartKitSettings().Flags, 0x1E);
    EXPECT_EQ(player::GetStartKitSettings().Amount, 30);

    LevelPlan plan;
    plan.environmentExtra = [](ChunkBuilder& b) { b.Begin("KOVENVIR").I32s({24, 10, 20, 30, 0x60, 5}).End(); };
    level::RifHandle* handle = Load(plan);
    // Set beforehand so that the zero expected below proves the call clears it.
    player::GetStartKitSettings().SecondFlags = 1;
    level::ApplyGameEnvironmentSettings(handle->environmentData);
    EXPECT_EQ(render::GetSkyColour().red, 10);
    EXPECT_EQ(render::GetSkyColour().green, 20);
    EXPECT_EQ(render::GetSkyColour().blue, 30);
    EXPECT_TRUE(render::GetSkyColour().stars);
    // Flag bit 5 is start-kit bit 0.
    EXPECT_EQ(player::GetStartKitSettings().Flags, 0x01);
    EXPECT_EQ(player::GetStartKitSettings().Amount, 5);
    EXPECT_EQ(player::GetStartKitSettings().SecondFlags, 0);

    // A network game takes bits 1 to 4 from the game's options, and no amount when the fifth is off.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    // The first and third options are on, giving start-kit bits 1 and 3 (0x02 and 0x08). Bit 0
    // still comes from the level's own flags, and the level's amount of 5 is replaced by 0.
    world::MultiplayerGameOptions() = {1, 0, 1, 0, 0};
    level::ApplyGameEnvironmentSettings(handle->environmentData);
    EXPECT_EQ(player::GetStartKitSettings().Flags, 0x01 | 0x02 | 0x08);
    EXPECT_EQ(player::GetStartKitSettings().Amount, 0);
}

}  // namespace
}  // namespace kov::test
