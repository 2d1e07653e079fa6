// Decoded images on the display: surfaces filled in the display's format with their colour key, textures
// in the 3D device, a level's image drawn by the renderer through the image table (a golden picture), lost
// image surfaces refilled, and the SCREENSHOT of a frame matching the back buffer it was taken from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screenshot_command.h"
#include "platform/execute_device.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/display_internal.h"
#include "render/image_surfaces.h"
#include "render/images.h"
#include "tests/render/image_files.h"
#include "tests/render/image_frame.h"
#include "tests/render/render_scene.h"
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

using namespace testfiles;

constexpr int kGoldenTolerance = 8;
constexpr int kGoldenPixelsBeyond = 4;

platform::MemoryDisplay& Memory() {
    return dynamic_cast<platform::MemoryDisplay&>(detail::Platform());
}

// Clears a surface to black through the display.
int32_t Fill(SurfaceHandle surface) {
    return detail::DdResult(detail::Platform().Fill(surface->id, nullptr, 0));
}

uint32_t SurfacePixel(const LockedPixels& locked, int bytes, int x, int y) {
    const uint8_t* q = locked.pixels + static_cast<int64_t>(y) * locked.pitch + x * bytes;
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | q[i];
    return v;
}

// The 24-bit image of the tables: 5 x 3, each pixel its own colour, one black (the keyed colour).
std::vector<uint8_t> TrueColourBmp() {
    BmpSpec s;
    s.width = 5;
    s.height = -3;
    for (int y = 0; y < 3; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 5; ++x) {
            const bool black = x == 4 && y == 2;
            row.push_back(black ? 0 : static_cast<uint8_t>(40 * x + 10));  // blue
            row.push_back(black ? 0 : static_cast<uint8_t>(100 + 50 * y));  // green
            row.push_back(black ? 0 : static_cast<uint8_t>(250 - 30 * x));  // red
        }
        s.rows.push_back(row);
    }
    return MakeBmp(s);
}

// 4 x 2 with a palette of four colours; index 0 is the transparent one.
std::vector<uint8_t> PaletteBmp() {
    BmpSpec s;
    s.width = 4;
    s.height = -2;
    s.bits = 8;
    s.coloursUsed = 4;
    s.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 20, 40, 250};
    s.rows = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    return MakeBmp(s);
}

struct SurfaceCase {
    const char* name;
    bool bits32;
    bool palette;      // the palettised image (else the 24-bit one)
    bool transparent;  // loaded with the transparent flag
    bool palettisedLoader;  // the loader converts to an 8-bit palette first
};

// The case's image loaded into a new surface.
SurfaceHandle LoadCase(const SurfaceCase& c) {
    const std::vector<uint8_t> file = c.palette ? PaletteBmp() : TrueColourBmp();
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.flags = c.transparent ? kAwTransparent : 0;
    return AwLoadSurface(options);
}

class ImageSurfaceTest : public ::testing::TestWithParam<SurfaceCase> {
protected:
    void SetUp() override {
        ResetImages();
        ASSERT_TRUE(test::SetUpSceneDisplay(GetParam().bits32));
    }
    void TearDown() override {
        ResetImages();
        test::TearDownSceneDisplay();
    }
};

// Every pixel of the surface is the image's colour in the display's format; keyed pixels carry the key.
TEST_P(ImageSurfaceTest, TheSurfaceHoldsTheImageInTheDisplaysFormat) {
    const SurfaceCase& c = GetParam();
    if (c.palettisedLoader) AwSetSurfaceFormat(AwPalettisedDescription(8));
    SurfaceHandle surface = LoadCase(c);
    ASSERT_NE(surface, nullptr) << AwLastError();
    const AwPixels& pixels = *AwSurfacePixels(surface);
    const platform::PixelFormat format = DisplayPixelFormat();
    EXPECT_EQ(SurfacePixelFormat(surface), format);
    EXPECT_EQ(SurfaceWidth(surface), c.palette ? 4 : 8);  // widths are padded to a multiple of 4

    const platform::MemoryDisplay::Surface* record = Memory().Find(surface->id);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->colourKey.has_value(), c.transparent);
    const int bytes = platform::BytesPerPixel(format);
    LockedPixels locked;
    ASSERT_EQ(LockSurface(surface, locked), DD_OK);
    const int width = c.palette ? 4 : 5, height = c.palette ? 2 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = SurfacePixel(locked, bytes, x, y);
            const bool keyed = c.transparent && pixels.PixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == pixels.colourKey;
            if (keyed) {
                EXPECT_EQ(pixel, *record->colourKey) << x << "," << y;
                continue;
            }
            if (c.transparent) {
                EXPECT_NE(pixel, *record->colourKey) << x << "," << y;
            }
            // The colour the file gave, within what the display's format keeps.
            const uint32_t argb = platform::UnpackPixel(format, pixel);
            uint8_t r = 0, g = 0, b = 0;
            if (c.palette) {
                static const uint8_t kPalette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 20, 40, 250};
                const int index = y == 0 ? x : 3 - x;
                r = kPalette[index * 3], g = kPalette[index * 3 + 1], b = kPalette[index * 3 + 2];
            } else if (!(x == 4 && y == 2)) {
                r = static_cast<uint8_t>(250 - 30 * x), g = static_cast<uint8_t>(100 + 50 * y), b = static_cast<uint8_t>(40 * x + 10);
            }
            const int slack = format == platform::PixelFormat::X8R8G8B8 ? 1 : 8;
            EXPECT_NEAR(static_cast<int>((argb >> 16) & 0xFF), r, slack) << x << "," << y;
            EXPECT_NEAR(static_cast<int>((argb >> 8) & 0xFF), g, slack) << x << "," << y;
            EXPECT_NEAR(static_cast<int>(argb & 0xFF), b, slack) << x << "," << y;
        }
    }
    UnlockSurface(surface);
    ReleaseDDSurface(surface);
    EXPECT_EQ(LiveImageSurfaces(), 0);
}

// The surface's record holds the surface's own rows, the padding too: the column and the row past the
// image repeat its last ones, the rest of the padding is black.
TEST_P(ImageSurfaceTest, TheRecordHoldsTheSurfacesRowsWithTheirPadding) {
    const SurfaceCase& c = GetParam();
    if (c.palettisedLoader) GTEST_SKIP() << "a palettised record is converted for the display";
    SurfaceHandle surface = LoadCase(c);
    ASSERT_NE(surface, nullptr) << AwLastError();
    const int bytes = platform::BytesPerPixel(SurfacePixelFormat(surface));
    const AwPixels& pixels = *AwSurfacePixels(surface);
    LockedPixels locked;
    ASSERT_EQ(LockSurface(surface, locked), DD_OK);
    ASSERT_EQ(pixels.width, static_cast<uint32_t>(SurfaceWidth(surface)));
    ASSERT_EQ(pixels.height, 4u);
    ASSERT_EQ(pixels.bytes.size(), uint64_t{pixels.pitch} * pixels.height);
    const int width = c.palette ? 4 : 5, height = c.palette ? 2 : 3;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < static_cast<int>(pixels.width); ++x) {
            const uint32_t stored = pixels.PixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            EXPECT_EQ(stored, SurfacePixel(locked, bytes, x, y)) << x << "," << y;
            const int fromX = x == width ? width - 1 : x, fromY = y == height ? height - 1 : y;
            if (x > width || y > height) {
                EXPECT_EQ(stored, 0u) << x << "," << y;
            } else if (x != fromX || y != fromY) {
                EXPECT_EQ(stored, pixels.PixelAt(static_cast<uint32_t>(fromX), static_cast<uint32_t>(fromY))) << x << "," << y;
            }
        }
    }
    UnlockSurface(surface);
    ReleaseLoadedSurface(surface);
    EXPECT_EQ(LiveImageSurfaces(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageSurfaceTest,
                         ::testing::Values(SurfaceCase{"rgb_into_16_bits", false, false, false, false},
                                           SurfaceCase{"rgb_keyed_into_16_bits", false, false, true, false},
                                           SurfaceCase{"rgb_keyed_into_32_bits", true, false, true, false},
                                           SurfaceCase{"palette_into_16_bits", false, true, false, false},
                                           SurfaceCase{"palette_keyed_into_32_bits", true, true, true, false},
                                           SurfaceCase{"through_an_8_bit_palette", false, true, true, true},
                                           SurfaceCase{"rgb_through_an_8_bit_palette_32", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class ImageDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetImages();
        ASSERT_TRUE(test::SetUpSceneDisplay());
        device = dynamic_cast<platform::ExecuteDevice*>(D3DDevice());
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        ResetImages();
        test::TearDownSceneDisplay();
    }
    platform::ExecuteDevice* device = nullptr;
    test::ScopedHeadlessPlatform platform_;
};

// A level's texture goes to the device; the image table's header carries the device's handle and the
// renderer finds it by the image number.
TEST_F(ImageDeviceTest, ALevelTextureReachesTheDeviceThroughTheImageTable) {
    const int32_t image = test::LoadLevelImageTexture(test::kLevelImagePath);
    ASSERT_GE(image, 0) << AwLastError();
    const ImageHeader* header = GetImageHeader(image);
    EXPECT_EQ(device->LiveTextures(), 1);
    const platform::TextureImage* texels = device->FindTexture(static_cast<platform::TextureId>(header->D3DHandle));
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(texels->width, 64);
    EXPECT_EQ(texels->height, 64);
    const AwPixels& pixels = *AwTexturePixels(header->D3DTexture);
    platform::PixelFormat format = platform::PixelFormat::R5G6B5;
    ASSERT_TRUE(SurfaceFormatOfPixels(pixels.format, format));
    for (uint32_t y = 0; y < 64; y += 9) {
        for (uint32_t x = 0; x < 64; x += 7) {
            EXPECT_EQ(texels->texels[y * 64 + x] & 0xFFFFFFu,
                      platform::UnpackPixel(format, pixels.PixelAt(x, y)) & 0xFFFFFFu);
        }
    }
    DeallocateAllImages();
    EXPECT_EQ(device->LiveTextures(), 0);
    EXPECT_EQ(LiveImageObjects(), 0);
}

// The display set up again keeps the images but not the device's textures: a reload makes a new one.
TEST_F(ImageDeviceTest, ATextureReloadedAfterTheDeviceWasMadeAgainGetsANewDeviceTexture) {
    const std::vector<uint8_t> file = TrueColourBmp();
    AwRestoreHandle* handle = nullptr;
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.restoreHandleOut = &handle;
    TextureHandle texture = AwLoadTexture(options);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(SetUpVideoMode(6));
    device = dynamic_cast<platform::ExecuteDevice*>(D3DDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->LiveTextures(), 0);
    AwLoadOptions reload;
    reload.restoreHandle = handle;
    reload.targetTexture = texture;
    reload.flags = kAwKeepFlags;
    ASSERT_EQ(AwLoadTexture(reload), texture);
    EXPECT_EQ(device->LiveTextures(), 1);
    ImageHeader* header = AllocateImageHeader();
    header->D3DTexture = texture;
    header->hBackup = handle;
    ASSERT_EQ(GetTextureHandle(header), 1);
    EXPECT_NE(device->FindTexture(static_cast<platform::TextureId>(header->D3DHandle)), nullptr);
}

// A texture loaded while there is no device is named apart from every device handle, so a device made
// later never draws another texture's texels for it.
TEST_F(ImageDeviceTest, ATextureMadeWithoutADeviceNeverSharesADeviceHandle) {
    const std::vector<uint8_t> file = TrueColourBmp();
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    test::TearDownSceneDisplay();
    ASSERT_EQ(D3DDevice(), nullptr);
    TextureHandle early = AwLoadTexture(options);
    ASSERT_NE(early, nullptr);
    ImageHeader* first = AllocateImageHeader();
    first->D3DTexture = early;
    ASSERT_EQ(GetTextureHandle(first), 1);
    EXPECT_NE(first->D3DHandle, 0);
    ASSERT_TRUE(test::SetUpSceneDisplay());
    device = dynamic_cast<platform::ExecuteDevice*>(D3DDevice());
    ASSERT_NE(device, nullptr);
    TextureHandle later = AwLoadTexture(options);
    ASSERT_NE(later, nullptr);
    ImageHeader* second = AllocateImageHeader();
    second->D3DTexture = later;
    ASSERT_EQ(GetTextureHandle(second), 1);
    ASSERT_NE(device->FindTexture(static_cast<platform::TextureId>(second->D3DHandle)), nullptr);
    EXPECT_NE(first->D3DHandle, second->D3DHandle);
    EXPECT_EQ(device->FindTexture(static_cast<platform::TextureId>(first->D3DHandle)), nullptr);
}

TEST_F(ImageDeviceTest, TheLevelImageDrawsItsGoldenPicture) {
    const int32_t image = test::LoadLevelImageTexture(test::kLevelImagePath);
    ASSERT_GE(image, 0);
    test::DrawLevelImageFrame(image);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("headless_level_image", picture);
    ASSERT_FALSE(test::RefreshGolden("level_image", picture)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("level_image");
    ASSERT_TRUE(golden);
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, kGoldenPixelsBeyond) << "largest " << d.largest << " mean " << d.meanChannel;
}

// A surface whose memory went is refilled from its restore handle when the display comes back.
TEST_F(ImageDeviceTest, ALostImageSurfaceIsRefilledWithItsPicture) {
    const std::vector<uint8_t> file = TrueColourBmp();
    AwRestoreHandle* handle = nullptr;
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.restoreHandleOut = &handle;
    SurfaceHandle surface = AwLoadSurface(options);
    ASSERT_NE(surface, nullptr);
    RegisterRestorableSurface(surface, handle, "test", __LINE__, "a restorable surface");
    const test::Picture before = test::ReadSurface(surface);
    SimulateLostSurfaces();
    ASSERT_EQ(IsSurfaceLost(surface), DDERR_SURFACELOST);
    for (SurfaceHandle own : {lpDDSPrimary(), lpDDSBack(), lpZBuffer()}) RestoreSurface(own);
    RestoreAllLostSurfaces();
    EXPECT_EQ(IsSurfaceLost(surface), DD_OK);
    const test::Picture after = test::ReadSurface(surface);
    EXPECT_EQ(after.rgb, before.rgb);
    EXPECT_NE(after.At(0, 0), 0u);
    UnregisterRestorableSurface(surface);
    AwReleaseRestoreHandle(handle);
    ReleaseDDSurface(surface);
}

// Reloads into a target: restored first when it was lost, and left alone when it was not (0x200).
TEST_F(ImageDeviceTest, AReloadRestoresALostTargetAndCanLeaveAWholeOneAlone) {
    const std::vector<uint8_t> file = TrueColourBmp();
    AwRestoreHandle* handle = nullptr;
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.restoreHandleOut = &handle;
    SurfaceHandle surface = AwLoadSurface(options);
    ASSERT_NE(surface, nullptr);
    const test::Picture picture = test::ReadSurface(surface);
    struct Row {
        bool lost;
        uint32_t flags;
        bool refilled;
    };
    for (const Row row : {Row{true, kAwRestoreLostTarget, true}, Row{false, kAwRestoreLostTarget | kAwOnlyLostTarget, false},
                          Row{false, kAwRestoreLostTarget, true}}) {
        ASSERT_EQ(Fill(surface), DD_OK);
        if (row.lost) SimulateLostSurfaces();
        AwLoadOptions reload;
        reload.restoreHandle = handle;
        reload.targetSurface = surface;
        reload.flags = row.flags;
        ASSERT_EQ(AwLoadSurface(reload), surface) << AwLastError();
        EXPECT_EQ(IsSurfaceLost(surface), DD_OK);
        EXPECT_EQ(test::ReadSurface(surface).rgb == picture.rgb, row.refilled) << row.flags;
    }
    AwReleaseRestoreHandle(handle);
    ReleaseDDSurface(surface);
}

// A reload into a target of another size is refused and leaves the target as it was.
TEST_F(ImageDeviceTest, AReloadIntoATargetOfAnotherSizeIsRefused) {
    const std::vector<uint8_t> file = PaletteBmp();
    SurfaceHandle target = CreateImageSurface(16, 16);
    ASSERT_NE(target, nullptr);
    AwRestoreHandle* handle = nullptr;
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.targetSurface = target;
    options.restoreHandleOut = &handle;
    EXPECT_EQ(AwLoadSurface(options), nullptr);
    EXPECT_EQ(AwLastError(), kAwTargetMismatch);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(AwLiveObjects(), 0);
    ReleaseDDSurface(target);
}

// The 8-bit component SCREENSHOT writes for a channel: its value times 255 / its largest value.
uint8_t ShotChannel(uint32_t pixel, uint32_t mask) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * (255u / (mask >> shift)));
}

class ScreenshotOfTheDisplayTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ResetImages();
        ASSERT_TRUE(test::SetUpSceneDisplay(GetParam()));
        frontend::SetScreenshotBackBufferSource({});
    }
    void TearDown() override {
        ResetImages();
        test::TearDownSceneDisplay();
    }
    test::ScopedHeadlessPlatform platform_;
};

// The shot of a frame holds every pixel of the back buffer, converted as the file format asks, and the
// game's own BMP loader reads it back.
TEST_P(ScreenshotOfTheDisplayTest, TheShotIsTheBackBufferPixelForPixel) {
    const int32_t image = test::LoadLevelImageTexture(test::kLevelImagePath);
    ASSERT_GE(image, 0);
    test::DrawLevelImageFrame(image);
    frontend::SCREENSHOT();
    const std::optional<std::string> shot = platform_.files.Contents("KOV00.bmp");
    ASSERT_TRUE(shot.has_value());
    const std::vector<uint8_t> bmp(shot->begin(), shot->end());
    const std::optional<test::Picture> picture = test::PictureOfScreenshot(bmp);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, test::kSceneWidth);
    ASSERT_EQ(picture->height, test::kSceneHeight);

    const platform::PixelFormat format = SurfacePixelFormat(lpDDSBack());
    const platform::PixelLayout layout = platform::LayoutOf(format);
    LockedPixels locked;
    ASSERT_EQ(LockSurface(lpDDSBack(), locked), DD_OK);
    int differing = 0;
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            const uint32_t pixel = SurfacePixel(locked, platform::BytesPerPixel(format), x, y);
            const uint32_t expected = (uint32_t{ShotChannel(pixel, layout.redMask)} << 16) |
                                      (uint32_t{ShotChannel(pixel, layout.greenMask)} << 8) | ShotChannel(pixel, layout.blueMask);
            differing += picture->At(x, y) != expected;
        }
    }
    UnlockSurface(lpDDSBack());
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(BackBufferPixels(), nullptr);  // the shot left the back buffer unlocked

    AwSetSurfaceFormat(AwRgbDescription(32, 0xFF0000, 0xFF00, 0xFF));
    AwLoadOptions options;
    options.memory = bmp.data();
    options.sourceSize = static_cast<int64_t>(bmp.size());
    SurfaceHandle read = AwLoadSurface(options);
    ASSERT_NE(read, nullptr) << AwLastError();
    const AwPixels& back = *AwSurfacePixels(read);
    for (int y = 0; y < picture->height; y += 5) {
        for (int x = 0; x < picture->width; x += 3) {
            EXPECT_EQ(back.PixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), picture->At(x, y));
        }
    }
    ReleaseDDSurface(read);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenshotOfTheDisplayTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "thirty_two_bits" : "sixteen_bits"; });

}  // namespace
}  // namespace kov::render
