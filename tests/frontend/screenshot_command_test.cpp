/*
 * Checks EncodeScreenshotBmp and the SCREENSHOT command against back buffers whose pixels are
 * known in advance. MakeBuffer packs formula-driven colours into a given pixel format and records
 * beside them the colours the encoder should give back; ExpectPixels then compares the header
 * fields and pixel rows of a BMP with that record. Views made by hand cover white, palettised and
 * unreadable input. For the command, a fixture installs a back buffer source that hands out such a
 * buffer and counts locks and unlocks, while the files land in a headless platform.
 */
#include "frontend/screenshot_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "shell/core/bytes.h"
#include "tests/support/test_platform.h"

namespace kov::frontend {
namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A known back buffer: W x H pixels of a format, each from a component formula, with spare bytes at the
// end of every row so the pitch is not the row's width.
struct KnownBuffer {
    // view.Pixels points into bytes, so moving the struct keeps it valid, but a copy would still
    // point at the original's storage.
    BackBufferView view;
    std::vector<uint8_t> bytes;
    std::vector<Rgb> expected;  // top row first
};

KnownBuffer MakeBuffer(int w, int h, int bits, uint32_t rm, uint32_t gm, uint32_t bm) {
    KnownBuffer k;
    const int bpp = bits / 8;
    k.view.Width = w;
    k.view.Height = h;
    k.view.Pitch = w * bpp + 6;
    k.view.BitsPerPixel = bits;
    k.view.PixelFormat = bits == 16 ? kPixelFormat16Bit : kPixelFormatTrueColour;
    k.view.RedMask = rm;
    k.view.GreenMask = gm;
    k.view.BlueMask = bm;
    // The six spare bytes of each row keep 0xEE, so an encoder that stepped by width instead of
    // Pitch would pick them up as colour. Three 16-bit pixels have a pitch of 3 * 2 + 6 = 12.
    k.bytes.assign(static_cast<size_t>(k.view.Pitch * h), 0xEE);
    // Scales the level to the channel's width and shifts it into place: 97 in mask 0xF800 gives 97
    // * 31 / 255 = 11, stored as 11 << 11.
    auto put = [](uint32_t mask, uint32_t level) {  // level 0..255 into the channel
        const int shift = __builtin_ctz(mask);
        const uint32_t top = mask >> shift;
        return ((level * top / 255) << shift) & mask;
    };
    // Repeats the rounding of put, then widens by the whole factor 255 / top: 8 for five bits, 4
    // for six, 1 for eight. Level 97 in five bits comes back as 11 * 8 = 88, and full level as
    // 248, not 255.
    auto get = [](uint32_t mask, uint32_t level) {
        const int shift = __builtin_ctz(mask);
        const uint32_t top = mask >> shift;
        return static_cast<uint8_t>((level * top / 255) * (255 / top));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t r = (x * 97 + y * 31) % 256, g = (x * 13 + y * 151) % 256, b = (x * 211 + y * 7) % 256;
            const uint32_t pixel = put(rm, r) | put(gm, g) | put(bm, b);
            // Lowest byte first, so the masks apply to the pixel read as a little-endian value.
            for (int i = 0; i < bpp; ++i)
                k.bytes[static_cast<size_t>(y * k.view.Pitch + x * bpp + i)] = static_cast<uint8_t>(pixel >> (8 * i));
            k.expected.push_back({get(rm, r), get(gm, g), get(bm, b)});
        }
    }
    k.view.Pixels = k.bytes.data();
    return k;
}

// Each read moves the reader on, so the header checks must stay in file order. A failed ASSERT
// returns from this helper only; the calling test carries on.
void ExpectPixels(const std::vector<uint8_t>& bmp, const KnownBuffer& k) {
    const int w = k.view.Width, h = k.view.Height;
    // Rows are padded to a multiple of four bytes, and for three-byte pixels w % 4 is that
    // padding: width 3 gives 9 + 3 = 12, width 5 gives 15 + 1 = 16.
    const size_t row = static_cast<size_t>(w * 3 + w % 4);
    ASSERT_EQ(bmp.size(), 54 + row * static_cast<size_t>(h));
    shell::ByteReader r(bmp.data(), bmp.size());
    EXPECT_EQ(r.U16(), 0x4D42);
    EXPECT_EQ(r.U32(), bmp.size());
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 54u);
    EXPECT_EQ(r.U32(), 40u);
    EXPECT_EQ(r.I32(), w);
    EXPECT_EQ(r.I32(), h);
    EXPECT_EQ(r.U16(), 1);
    EXPECT_EQ(r.U16(), 24);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), row * static_cast<size_t>(h));
    // The two resolution fields of the BMP header are expected to carry the picture's width and
    // height.
    EXPECT_EQ(r.I32(), w);
    EXPECT_EQ(r.I32(), h);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    for (int fileRow = 0; fileRow < h; ++fileRow) {
        // The file starts with the bottom row and expected with the top one, so for h = 3 file row
        // 0 is compared with y = 2. Within a pixel the file holds blue, green, red.
        const int y = h - 1 - fileRow;
        const uint8_t* at = bmp.data() + 54 + row * static_cast<size_t>(fileRow);
        for (int x = 0; x < w; ++x) {
            const Rgb got{at[x * 3 + 2], at[x * 3 + 1], at[x * 3]};
            ASSERT_EQ(got, k.expected[static_cast<size_t>(y * w + x)]) << x << "," << y;
        }
        for (size_t p = static_cast<size_t>(w * 3); p < row; ++p) EXPECT_EQ(at[p], 0);
    }
}

TEST(ScreenshotTest, AKnownBackBufferIsWrittenPixelForPixelInEveryFormat) {
    const struct {
        int bits;
        uint32_t r, g, b;
    } formats[] = {
        {16, 0xF800, 0x07E0, 0x001F},                 // 5-6-5
        {16, 0x7C00, 0x03E0, 0x001F},                 // 5-5-5
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000},     // blue high
        {24, 0x00FF0000, 0x0000FF00, 0x000000FF},
    };
    for (const auto& f : formats) {
        // Widths 1 to 5 meet each remainder of 4, so padding of 1, 2, 3 and 0 bytes is tried with
        // each format.
        for (int w : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << f.bits << " bits " << std::hex << f.r << " width " << std::dec << w);
            const KnownBuffer k = MakeBuffer(w, 3, f.bits, f.r, f.g, f.b);
            ExpectPixels(EncodeScreenshotBmp(k.view), k);
        }
    }
}

TEST(ScreenshotTest, White16BitScreenIs248_252_248) {
    KnownBuffer k;
    k.view.Width = 640;
    k.view.Height = 480;
    k.view.Pitch = 1280;
    k.view.RedMask = 0xF800;
    k.view.GreenMask = 0x07E0;
    k.view.BlueMask = 0x001F;
    k.bytes.assign(1280 * 480, 0xFF);
    k.view.Pixels = k.bytes.data();
    const std::vector<uint8_t> bmp = EncodeScreenshotBmp(k.view);
    // 640 is a multiple of 4, so the rows have no padding and the last byte of the file is a red
    // component.
    ASSERT_EQ(bmp.size(), 54u + 1920u * 480u);
    EXPECT_EQ(bmp[54], 248);
    EXPECT_EQ(bmp[55], 252);
    EXPECT_EQ(bmp[56], 248);
    EXPECT_EQ(bmp.back(), 248);
}

TEST(ScreenshotTest, PalettisedPixelsUseThePaletteTimesFour) {
    std::array<uint8_t, 768> palette{};
    // Entry 7 starts at byte 21 as red, green, blue. Times four, 63, 1 and 32 become 252, 4 and
    // 128, and the file stores them blue first.
    palette[3 * 7] = 63;
    palette[3 * 7 + 1] = 1;
    palette[3 * 7 + 2] = 32;
    const uint8_t pixels[4] = {7, 0, 0, 0};
    BackBufferView v;
    v.Width = 1;
    v.Height = 1;
    v.Pitch = 4;
    v.PixelFormat = kPixelFormatPalettised;
    v.BitsPerPixel = 8;
    v.Pixels = pixels;
    v.Palette = palette.data();
    const std::vector<uint8_t> bmp = EncodeScreenshotBmp(v);
    // 54 header bytes, one three-byte pixel and one byte of padding.
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp[54], 128);
    EXPECT_EQ(bmp[55], 4);
    EXPECT_EQ(bmp[56], 252);
}

TEST(ScreenshotTest, ViewsItCannotReadGiveNothing) {
    uint8_t pixels[16] = {};
    // One view is altered step by step, so each check starts from what the earlier ones left in
    // it.
    BackBufferView v;
    v.Width = 4;
    v.Height = 1;
    v.Pitch = 4;  // less than a 16-bit row
    v.Pixels = pixels;
    EXPECT_TRUE(EncodeScreenshotBmp(v).empty());
    v.Pitch = 8;
    v.PixelFormat = kPixelFormatTrueColour;
    v.BitsPerPixel = 12;
    EXPECT_TRUE(EncodeScreenshotBmp(v).empty());
    v.PixelFormat = kPixelFormatPalettised;  // without a palette
    EXPECT_TRUE(EncodeScreenshotBmp(v).empty());
}

// The source's callbacks capture this, so the destructor clears the source while buffer_ and the
// counters still exist.
class ScreenshotCommandTest : public ::testing::Test {
protected:
    ScreenshotCommandTest() : buffer_(MakeBuffer(3, 2, 16, 0xF800, 0x07E0, 0x001F)) {
        SetScreenshotBackBufferSource({[this](BackBufferView& v) {
                                           ++locks_;
                                           v = buffer_.view;
                                           return true;
                                       },
                                       [this] { ++unlocks_; }});
    }
    ~ScreenshotCommandTest() override { SetScreenshotBackBufferSource({}); }

    test::ScopedHeadlessPlatform platform_;
    KnownBuffer buffer_;
    int locks_ = 0;
    int unlocks_ = 0;
};

TEST_F(ScreenshotCommandTest, TheFirstFreeNameIsTakenAndGapsAreFilledFirst) {
    platform_.files.AddFile("KOV00.bmp", "x");
    platform_.files.AddFile("KOV02.bmp", "x");
    SCREENSHOT();
    const auto shot = platform_.files.Contents("KOV01.bmp");
    ASSERT_TRUE(shot.has_value());
    ExpectPixels(std::vector<uint8_t>(shot->begin(), shot->end()), buffer_);
    EXPECT_EQ(locks_, 1);
    EXPECT_EQ(unlocks_, 1);
    SCREENSHOT();
    EXPECT_TRUE(platform_.files.Contents("KOV03.bmp").has_value());
}

TEST_F(ScreenshotCommandTest, WithAllHundredNamesTakenNothingIsWritten) {
    for (int n = 0; n < 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "KOV%02d.bmp", n);
        platform_.files.AddFile(name, "x");
    }
    // The lock count stays 0, so the search for a free name has to come before the back buffer is
    // locked.
    SCREENSHOT();
    EXPECT_EQ(platform_.files.AllFiles().size(), 100u);
    EXPECT_EQ(locks_, 0);
}

}  // namespace
}  // namespace kov::frontend
