// The display layer and the 3D device set-up on the headless display: the device choice, the texture
// format table, the z-buffer, lost surfaces and the release of everything.
#include <gtest/gtest.h>

#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/render_api.h"
#include "shell/core/dx_error_text.h"
#include "tests/render/picture.h"
#include "tests/render/render_scene.h"

namespace kov::render {
namespace {

using platform::TextureFormatInfo;

// Gives each test a headless display of its own, whose devices, texture formats and faults can be
// set before the renderer is brought up on it.
class DisplaySetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Install hands back the services that were in force, which are kept so that TearDown can
        // restore them.
        previous_ = platform::Install(platform::Services{.display = &display_});
        ResetDisplay();
    }
    void TearDown() override {
        // The scene is taken down while this test's display is still installed, so its surfaces
        // are released through the display that made them. Only then do the previous services
        // return, before display_ is destroyed with the fixture.
        test::TearDownSceneDisplay();
        platform::Install(previous_);
    }

    platform::HeadlessDisplay display_;
    platform::Services previous_;
};

TEST_F(DisplaySetupTest, TheTextureFormatNearestToEightBitsIsChosen) {
    const TextureFormatInfo pal8{platform::kTexturePalette8, 8, 0, 0, 0, 0};
    const TextureFormatInfo rgb565{platform::kTextureRgb, 16, 0xF800, 0x07E0, 0x001F, 0};
    const TextureFormatInfo rgb555{platform::kTextureRgb, 16, 0x7C00, 0x03E0, 0x001F, 0};
    const TextureFormatInfo rgb332{platform::kTextureRgb, 8, 0xE0, 0x1C, 0x03, 0};
    const TextureFormatInfo alpha{platform::kTextureRgb | platform::kTextureAlphaPixels, 16, 0x0F00, 0xF0, 0xF, 0xF000};
    const TextureFormatInfo fourcc{platform::kTextureFourCC, 0, 0, 0, 0, 0};
    // The chosen index counts places in the renderer's table, not in the device's list. In the
    // third row the alpha and FourCC formats are passed over, so rgb565 is second in the list but
    // index 0 in a table of one. In the second row both formats are 16 bits wide, but rgb555 has
    // 15 colour bits against 16 and wins as index 1.
    const struct {
        std::vector<TextureFormatInfo> formats;
        int chosen;
        int counted;
    } rows[] = {
        {{pal8, rgb565, rgb332}, 0, 3},
        {{rgb565, rgb555}, 1, 2},
        {{alpha, rgb565, fourcc}, 0, 1},
        {{rgb332}, 0, 1},
    };
    for (const auto& row : rows) {
        // The formats must be in place before the set-up, because that is when the renderer fills
        // its table from the device.
        display_.Device().SetTextureFormats(row.formats);
        ASSERT_TRUE(test::SetUpSceneDisplay());
        EXPECT_EQ(NumTextureFormats(), row.counted);
        EXPECT_EQ(ChosenTextureFormat(), row.chosen);
    }
}

TEST_F(DisplaySetupTest, TheTextureFormatTableKeepsTenAndPassesOverTheRest) {
    // The palette format would be the nearest to eight bits, but as the fifteenth entry it comes
    // after the table is full. The choice therefore falls on one of the identical 565 entries,
    // whose red mask 0xF800 has the five bits checked below.
    std::vector<TextureFormatInfo> many(14, TextureFormatInfo{platform::kTextureRgb, 16, 0xF800, 0x07E0, 0x001F, 0});
    many.push_back(TextureFormatInfo{platform::kTexturePalette8, 8, 0, 0, 0, 0});
    display_.Device().SetTextureFormats(many);
    ASSERT_TRUE(test::SetUpSceneDisplay());
    EXPECT_EQ(NumTextureFormats(), kMaxTextureFormats);
    EXPECT_EQ(TextureFormatRecord(ChosenTextureFormat()).RedBits, 5);
}

TEST_F(DisplaySetupTest, TheHardwareDeviceIsChosenAndTheFifthDeviceIsTheLast) {
    platform::Device3DInfo software = platform::ExecuteDevice::StandardDevice();
    software.hardware = false;
    software.name = "software";
    platform::Device3DInfo hardware = platform::ExecuteDevice::StandardDevice();
    hardware.name = "hardware";
    // Seven devices are offered, more than the table holds. The hardware one is third, within the
    // part that is kept, so it has to be picked as index 2 over the two software devices ahead of
    // it.
    display_.Device().SetDevices({software, software, hardware, software, software, software, software});
    // No video mode is set here: creating the display object and probing are enough to fill the
    // device table and make the choice.
    ASSERT_TRUE(CreateDirectDrawObject());
    EXPECT_EQ(ProbeDirect3DDevice(), 1);
    EXPECT_EQ(NumDirect3DDevices(), kMaxDirect3DDevices);
    EXPECT_EQ(ChosenDirect3DDevice(), 2);
    EXPECT_EQ(Direct3DMode(), 3);
    EXPECT_EQ(HardwareDeviceExists(), 1);
    // Each caller gets its own copy of the name.
    std::string first = ChosenDeviceName();
    std::string second = ChosenDeviceName();
    first += " changed";
    EXPECT_EQ(second, "hardware");
    // An index of -1 or past the list reads the first record.
    EXPECT_EQ(Direct3DDeviceRecord(-1).Description.name, "software");
    EXPECT_EQ(Direct3DDeviceRecord(99).Description.name, "software");
}

TEST_F(DisplaySetupTest, NoMatchingDeviceFallsBackToTheFirstNotToNone) {
    platform::Device3DInfo rgb = platform::ExecuteDevice::StandardDevice();
    rgb.hardware = false;
    display_.Device().SetDevices({rgb});
    ASSERT_TRUE(test::SetUpSceneDisplay());
    SetRendererKind(2);  // a monochrome device is asked for; there is none
    // The scene was already set up before the renderer kind changed, so the mode is set up again
    // with the new kind in force.
    ASSERT_TRUE(SetUpVideoMode(6));
    EXPECT_EQ(ChosenDirect3DDevice(), 0);
    EXPECT_EQ(Direct3DMode(), 1);
    EXPECT_NE(D3DDevice(), nullptr);
}

TEST_F(DisplaySetupTest, AMachineWithoutA3DDeviceFailsTheVideoModeSoftly) {
    display_.Device().SetDevices({});
    EXPECT_FALSE(test::SetUpSceneDisplay());
    EXPECT_EQ(D3DDevice(), nullptr);
    EXPECT_EQ(ChosenDirect3DDevice(), -1);
    // The frame calls still do nothing harmful.
    BeginFrameRendering();
    EndFrameRendering();
    // Only the 3D part failed. The back buffer was made all the same and outlives the failed
    // set-up, so callers can't take a false result to mean that no surfaces exist.
    EXPECT_NE(lpDDSBack(), nullptr);
}

TEST_F(DisplaySetupTest, ZBufferOptionsDecideTheZBuffer) {
    // Mode 0 means that a z-buffer exists and mode 2 that there is none, as the pointer check
    // below ties together. Option 0 gives none even on a device with 16-bit depth, option 1 gives
    // none when only 8-bit depth is offered, and option 2 gives none on a software device but does
    // give one on hardware with 32-bit depth.
    const struct {
        int option;
        bool hardware;
        uint32_t depths;
        int mode;
    } rows[] = {
        {0, true, platform::kDepthBits16, 2},  {1, true, platform::kDepthBits16, 0},
        {1, true, platform::kDepthBits8, 2},   {2, false, platform::kDepthBits24, 2},
        {2, true, platform::kDepthBits32, 0},
    };
    for (const auto& row : rows) {
        platform::Device3DInfo info = platform::ExecuteDevice::StandardDevice();
        info.hardware = row.hardware;
        info.depthBits = row.depths;
        display_.Device().SetDevices({info});
        ASSERT_TRUE(test::SetUpSceneDisplay());
        SetRendererKind(1);
        // Kind and option are set after the scene's own set-up, and the second mode set-up then
        // builds the z-buffer, or leaves it out, by this row's values.
        SetZBufferOption(row.option);
        ASSERT_TRUE(SetUpVideoMode(6));
        EXPECT_EQ(ZBufferMode(), row.mode) << row.option;
        EXPECT_EQ(lpZBuffer() != nullptr, row.mode == 0) << row.option;
        ClearZBuffer();  // does nothing without one
    }
}

TEST_F(DisplaySetupTest, ReleasingEverythingReleasesTheExecuteBufferToo) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    // Checked before the release as well, so that the zero afterwards shows a buffer being freed
    // and not one that was never made.
    EXPECT_EQ(display_.Device().LiveExecuteBuffers(), 1);
    ReleaseAllDirectXObjects();
    EXPECT_EQ(display_.Device().LiveExecuteBuffers(), 0);
    EXPECT_EQ(display_.Device().LiveTextures(), 0);
    EXPECT_FALSE(display_.Device().Exists());
    EXPECT_EQ(lpDDSPrimary(), nullptr);
    EXPECT_EQ(lpZBuffer(), nullptr);
    EXPECT_FALSE(DirectDrawObjectExists());
    // Twice is safe.
    ReleaseAllDirectXObjects();
}

TEST_F(DisplaySetupTest, TheDisplayObjectGoesToTheSecondCardAndBackAndIsReleased) {
    platform::DisplayDeviceInfo card;
    card.has3D = true;
    card.renderBits = platform::kRenderBits16;
    card.name = "card";
    // The order of this list gives the device numbers checked below: 0 is the standard display and
    // 1 the card.
    display_.SetDevices({platform::StandardDisplayDevice(), card});
    VideoSettings settings = GetVideoSettings();
    settings.windowed = 0;
    SetVideoSettings(settings);
    SetUse3DCardDriver(1);
    ASSERT_TRUE(CreateDirectDrawObject());
    EXPECT_EQ(DirectDrawObjectDevice(), 1);
    EXPECT_EQ(OnSecondaryCard(), 1);
    // Without the card's driver the object moves to the primary display.
    SetUse3DCardDriver(0);
    // The call reports 1 when the object has moved. Changing the driver option alone is not relied
    // on to move it.
    EXPECT_EQ(ChangeDirectDrawObject(), 1);
    EXPECT_EQ(DirectDrawObjectDevice(), 0);
    EXPECT_EQ(OnSecondaryCard(), 0);

    // The surfaces go, the object stays; then the object goes too.
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_NE(lpDDSPrimary(), nullptr);
    // Takes the primary and back surfaces but leaves the display object, which needs the separate
    // release below.
    finiObjectsExceptDD();
    EXPECT_EQ(lpDDSPrimary(), nullptr);
    EXPECT_EQ(lpDDSBack(), nullptr);
    EXPECT_TRUE(DirectDrawObjectExists());
    ReleaseDirectDrawObject();
    EXPECT_FALSE(DirectDrawObjectExists());
    // The option is not part of the fixture, so it is left at 1 rather than at the 0 set halfway
    // through the test.
    SetUse3DCardDriver(1);
}

TEST_F(DisplaySetupTest, FullScreenMakesAFlippingChainAndFlipsIt) {
    // Goes through both back buffer options, with the scene set up afresh for each. The separate
    // flip surface is expected only with option 0, yet with either option the flip must show the
    // cleared picture.
    for (int videoMemory : {0, 1}) {
        ASSERT_TRUE(test::SetUpSceneDisplay());
        VideoSettings settings = GetVideoSettings();
        settings.windowed = 0;
        SetVideoSettings(settings);
        SetVideoMemoryBackBufferOption(videoMemory);
        // The option only records a wish; it is decided here, before the mode set-up that creates
        // the surfaces.
        DecideVideoMemoryBackBuffer();
        GetScreenDescriptor().Width = 640;
        GetScreenDescriptor().Height = 480;
        ASSERT_TRUE(SetUpVideoMode(6));
        EXPECT_EQ(WindowedMode(), 0);
        EXPECT_EQ(lpDDSFlipBack() != nullptr, videoMemory == 0);
        ClearBackBuffer(DisplayPixel(0, 255, 0));
        // Counted just before the flip, so that anything presented during set-up does not matter.
        const uint64_t shown = display_.PresentCount();
        FlipBuffers();
        EXPECT_EQ(display_.PresentCount(), shown + 1);
        EXPECT_EQ(display_.ShownPicture().at(0), 0xFF00FF00u);
    }
}

TEST_F(DisplaySetupTest, ALostPrimaryCostsOneFrameAndIsRestored) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    VideoSettings settings = GetVideoSettings();
    settings.windowed = 0;
    SetVideoSettings(settings);
    GetScreenDescriptor().Width = 640;
    GetScreenDescriptor().Height = 480;
    ASSERT_TRUE(SetUpVideoMode(6));
    display_.LoseSurfaces();
    const uint64_t shown = display_.PresentCount();
    // The first flip finds the primary lost and presents nothing, so the count stays at shown.
    // That same call restores the surface, and the second flip then brings the count to shown + 1.
    FlipBuffers();
    EXPECT_EQ(display_.PresentCount(), shown);
    EXPECT_EQ(IsSurfaceLost(lpDDSPrimary()), DD_OK);
    FlipBuffers();
    EXPECT_EQ(display_.PresentCount(), shown + 1);
}

TEST_F(DisplaySetupTest, ALostSurfaceIsRestoredAndDrawnAgain) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawScene();
    const test::Picture before = test::ReadSurface(lpDDSBack());
    SimulateLostSurfaces();
    EXPECT_EQ(IsSurfaceLost(lpDDSBack()), DDERR_SURFACELOST);
    EXPECT_EQ(IsSurfaceLost(lpZBuffer()), DDERR_SURFACELOST);
    // While lost nothing can be read.
    LockedPixels pixels;
    EXPECT_EQ(LockSurface(lpDDSBack(), pixels), DDERR_SURFACELOST);
    // Each surface is restored by its own call, the z-buffer included, since all of them were lost
    // together.
    for (SurfaceHandle s : {lpDDSPrimary(), lpDDSBack(), lpZBuffer()}) EXPECT_EQ(RestoreSurface(s), DD_OK);
    const test::Picture cleared = test::ReadSurface(lpDDSBack());
    // Restoring brings back the surface but not its picture: the pixel reads 0 until the scene is
    // drawn again.
    EXPECT_EQ(cleared.At(40, 40), 0u);
    test::DrawScene();
    const test::Picture after = test::ReadSurface(lpDDSBack());
    // With a tolerance of 0 and no pixels beyond it, the redrawn picture must match the first one
    // exactly.
    EXPECT_EQ(test::Compare(before, after, 0).pixelsBeyond, 0);
}

TEST_F(DisplaySetupTest, ABackBufferBusyThroughTwoLocksEndsTheProgram) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    // The statement runs in a child process, so neither the injected fault nor the exit reaches
    // this test's own display. The fault makes two locks in a row report that drawing is still
    // going on, enough to use up the retry. The expected code is masked because a process's exit
    // status keeps only its low eight bits.
    EXPECT_EXIT(
        {
            display_.InjectFault(platform::MemoryDisplay::FaultPoint::Lock, platform::DisplayResult::StillDrawing, 2);
            LockBackBuffer();
        },
        ::testing::ExitedWithCode(kExitBackBufferBusy & 0xFF), "");
}

TEST_F(DisplaySetupTest, PlatformFailuresBecomeTheGamesCodes) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    display_.InjectFault(platform::MemoryDisplay::FaultPoint::Lock, platform::DisplayResult::SurfaceLost);
    LockedPixels pixels;
    EXPECT_EQ(LockSurface(lpDDSBack(), pixels), shell::DDERR_SURFACELOST);
    // The lock above failed and so took no hold of the surface, which makes this unlock one
    // without a lock.
    EXPECT_EQ(UnlockSurface(lpDDSBack()), shell::DDERR_NOTLOCKED);
    EXPECT_STREQ(shell::DxErrorText(shell::DDERR_NOTLOCKED),
                 "The surface was not locked: an attempt was made to unlock a surface that was not locked.");
}

TEST(DxErrorTextTest, TheTableHasItsCodesOnceAndItsFixedTexts) {
    // Fixes the size of the table, so adding or removing an entry means changing this number too.
    EXPECT_EQ(shell::DxErrorTableSize(), 130u);
    for (size_t i = 0; i < shell::DxErrorTableSize(); ++i) {
        // Starting at i + 1 compares each pair once and no entry with itself: 130 entries make
        // 8385 pairs.
        for (size_t j = i + 1; j < shell::DxErrorTableSize(); ++j) {
            EXPECT_NE(shell::DxErrorTableCode(i), shell::DxErrorTableCode(j)) << i << " " << j;
        }
    }
    EXPECT_STREQ(shell::DxErrorText(0), "No error.");
    // A code that is not in the table still gets a readable text, not a null pointer.
    EXPECT_STREQ(shell::DxErrorText(0x1234), "Unrecognized error value.");
    EXPECT_STREQ(shell::DxErrorText(shell::DDERR_ALREADYINITIALIZED), "This object is already initialized.");
    EXPECT_STREQ(shell::DxErrorText(shell::D3DERR_EXECUTE_LOCKED), "D3DERR_EXECUTE_LOCKED");
    EXPECT_STREQ(shell::DxErrorText(shell::D3DERR_TEXTURE_LOCKED), "D3DERR_TEXTURELOCKED");
    EXPECT_STREQ(shell::DxErrorText(shell::D3DRMERR_FILENOTFOUND), "The file was not found.");
    EXPECT_STREQ(shell::DxErrorText(shell::DDERR_NOSTRETCHHW),
                 "Operation could not be carried out because there is no hardware support for stretching.");
}

}  // namespace
}  // namespace kov::render
