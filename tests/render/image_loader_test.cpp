/*
 * Feeds small files built in memory to the byte media, the BMP, PNM and IFF/ILBM readers and the
 * image table, and checks the pixels, palettes and error codes that come back. Most format tests
 * go through the fixture's Load, which runs AwLoadSurface on a memory block; on null the reason is
 * in AwLastError and has to be read before another load. The target format, the device rules and
 * the image table are shared state, so they are set before a load and cleared with ResetImages.
 * Counts of live objects reveal a missing release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/image_iff.h"
#include "render/image_loader.h"
#include "render/image_media.h"
#include "render/images.h"
#include "render/images_test_seam.h"
#include "tests/render/image_files.h"
#include "tests/support/test_display.h"

namespace kov::render {
namespace {

using namespace testfiles;

// Load keeps a record of the surfaces it makes, so a test may load many times and still use
// earlier pixels; the surfaces are released together in TearDown. A test that calls the loader
// directly releases its result itself or leaves it to the image table.
class ImageLoaderTest : public ::testing::Test {
protected:
    // As a member the display exists before SetUp and outlives TearDown, so surfaces are released
    // while it is still there.
    test::ScopedTestDisplay display_;
    void SetUp() override { ResetImages(); }
    void TearDown() override {
        // The surfaces go before the counts are checked, or the test's own references would show
        // up as leaks.
        for (SurfaceHandle s : surfaces) ReleaseDDSurface(s);
        ResetImages();
        EXPECT_EQ(AwLiveObjects(), 0);
        EXPECT_EQ(IffLiveObjects(), 0);
    }
    // Loads the file as a surface; the pixels, or null with AwLastError set.
    const AwPixels* Load(const std::vector<uint8_t>& file, uint32_t flags = 0) {
        AwLoadOptions options;
        options.memory = file.data();
        options.sourceSize = static_cast<int64_t>(file.size());
        options.flags = flags;
        options.widthOut = &width;
        options.heightOut = &height;
        // The surface is the image as stored, possibly larger than width and height, which receive
        // the size of the picture in the file.
        surface = AwLoadSurface(options);
        if (surface) surfaces.push_back(surface);
        return surface ? AwSurfacePixels(surface) : nullptr;
    }
    // These set the target for later loads until ResetImages. A test that calls neither gets
    // 16-bit pixels with 5, 6 and 5 bits, hence expected values such as 0xF800 for red.
    void SetPalettised8() { AwSetSurfaceFormat(AwPalettisedDescription(8)); }
    void SetRgb32() { AwSetSurfaceFormat(AwRgbDescription(32, 0xFF0000, 0xFF00, 0xFF)); }
    int32_t width = 0, height = 0;
    SurfaceHandle surface = nullptr;
    std::vector<SurfaceHandle> surfaces;
};

// ---- Byte media ----

TEST(ByteMediumTest, ReadsPastTheEndSetTheDocumentedBits) {
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    // The subrange holds its own reference to the medium below it. The test can therefore drop its
    // reference at once, and releasing the range later ends both.
    auto* memory = new MemoryByteMedium(data);
    auto* range = new SubrangeByteMedium(memory, 6);
    memory->Release();
    EXPECT_EQ(range->ReadLong(), 0x04030201u);
    EXPECT_EQ(range->errorFlags, 0);
    range->ReadLong();  // two bytes left
    EXPECT_EQ(range->errorFlags & kMediumOutOfRange, kMediumOutOfRange);
    range->Release();

    // With nothing left at all, a single-byte read sets both bits, and the exact value is
    // compared. The long read above had two bytes left, and just its out-of-range bit is checked
    // there.
    auto* memory2 = new MemoryByteMedium(data);
    auto* one = new SubrangeByteMedium(memory2, 1);
    memory2->Release();
    one->ReadByte();
    EXPECT_EQ(one->errorFlags, 0);
    one->ReadByte();
    EXPECT_EQ(one->errorFlags, kMediumOutOfRange | kMediumShort);
    one->Release();
}

TEST(ByteMediumTest, SubrangeRefusesABlockPastItsEndAndMemoryKnowsNoSize) {
    uint8_t data[16] = {};
    uint8_t out[12] = {9};
    auto* memory = new MemoryByteMedium(data);
    EXPECT_EQ(memory->GetRemainingSize(), -1);
    auto* range = new SubrangeByteMedium(memory, 10);
    // Twelve bytes asked of a range of ten are refused as a whole: no part is copied, so out[0]
    // keeps its 9, and the position stays at 0.
    range->ReadBlock(out, 12);
    EXPECT_EQ(range->errorFlags, kMediumOutOfRange);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(range->GetPos(), 0);
    range->Release();
    memory->Release();

    // A medium over a null block can be made; reading from it sets the unsupported bit.
    auto* none = new MemoryByteMedium(nullptr);
    none->ReadByte();
    EXPECT_EQ(none->errorFlags & kMediumUnsupported, kMediumUnsupported);
    none->Release();
}

TEST(ByteMediumTest, MovingBackInsideALentBufferLeavesTheMediumWhereTheReaderStopped) {
    uint8_t data[32];
    for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(i);
    auto* memory = new MemoryByteMedium(data);
    auto* range = new SubrangeByteMedium(memory, 32);
    memory->Release();
    // Two longs bring the reader to 8, skipping -3 brings it back to 5, and the byte read there
    // has the value 5 and leaves the position at 6. Furthest keeps the 8 reached before the step
    // back.
    range->ReadLong();
    range->ReadLong();
    range->Skip(-3);
    EXPECT_EQ(range->ReadByte(), 5);
    // The buffers are handed back before the position is asked for, so the check covers what the
    // medium itself holds once reading from the buffer has ended.
    range->ReleaseBuffers();
    EXPECT_EQ(range->GetPos(), 6);
    EXPECT_EQ(range->Furthest(), 8);
    range->Release();
}

// ---- Pixel formats and packing ----

TEST(PixelFormatTest, ShiftsAndLossesComeFromTheMasks) {
    AwPixelFormat f;
    // The shift is the lowest set bit of the mask and the loss is 8 less the bits in it. Red
    // 0xF800 has five bits from bit 11, so shift 11 and loss 3; green 0x07E0 has six from bit 5,
    // so shift 5 and loss 2.
    const AwFormatDescription rgb565 = AwRgbDescription(16, 0xF800, 0x07E0, 0x001F);
    ASSERT_EQ(AwConvertPixelFormat(&f, &rgb565), 0);
    EXPECT_EQ(f.redShift, 11);
    EXPECT_EQ(f.redLoss, 3);
    EXPECT_EQ(f.greenShift, 5);
    EXPECT_EQ(f.greenLoss, 2);
    EXPECT_EQ(f.blueShift, 0);
    EXPECT_EQ(f.blueLoss, 3);
    // A depth of 12 bits is refused, and the format filled by the successful call before must no
    // longer count as valid.
    AwFormatDescription bad = AwRgbDescription(12, 0xF00, 0xF0, 0xF);
    EXPECT_EQ(AwConvertPixelFormat(&f, &bad), 2);
    EXPECT_FALSE(f.Valid());
    // Each of these properties is accepted without the other elsewhere; a palettised format with
    // alpha is refused.
    AwFormatDescription alphaPalette = AwPalettisedDescription(8);
    alphaPalette.alphaPixels = true;
    EXPECT_EQ(AwConvertPixelFormat(&f, &alphaPalette), 2);
}

TEST(PixelFormatTest, AVisibleColourNeverPacksToTheTransparentZero) {
    AwPixelFormat f565, f555;
    const AwFormatDescription d565 = AwRgbDescription(16, 0xF800, 0x07E0, 0x001F);
    const AwFormatDescription d555 = AwRgbDescription(16, 0x7C00, 0x03E0, 0x001F);
    AwConvertPixelFormat(&f565, &d565);
    AwConvertPixelFormat(&f555, &d555);
    // Black, and a colour so dark that its bits are lost, would pack to 0 and vanish under a
    // colour key of 0. The result becomes one step of a channel instead: 0x20 is the lowest green
    // bit of 565, 0x400 the lowest red bit of 555. White already packs to non-zero and stays as it
    // is.
    EXPECT_EQ(PackRgbNonZero(f565, 0, 0, 0), 0x20u);
    EXPECT_EQ(PackRgbNonZero(f565, 1, 1, 1), 0x20u);
    EXPECT_EQ(PackRgbNonZero(f555, 1, 1, 0), 0x400u);
    EXPECT_EQ(PackRgbNonZero(f565, 255, 255, 255), 0xFFFFu);
}

TEST(TextureRulesTest, SizesFollowTheDeviceRules) {
    // There is no fixture here, so the test clears the shared device rules itself, before and
    // after.
    ResetImages();
    uint32_t w = 0, h = 0;
    AwDeviceRules rules;
    rules.powerOfTwo = true;
    AwSetD3DDevice(&rules);
    // Each side goes up to the next power of two: 100 becomes 128 and 30 becomes 32.
    EXPECT_EQ(AwApplyTextureSizeRules(&w, &h, 100, 30), 0);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 32u);
    // The square rule takes the larger side, 128, for both. That is above the limit of 64, so the
    // call fails, yet it still writes the size it worked out.
    rules.squareOnly = true;
    rules.maxWidth = rules.maxHeight = 64;
    AwSetD3DDevice(&rules);
    EXPECT_EQ(AwApplyTextureSizeRules(&w, &h, 100, 30), kAwTextureTooLarge);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 128u);
    // Without a device there are no rules to apply, and even a 4 x 4 texture is refused as not
    // ready.
    AwSetD3DDevice(nullptr);
    EXPECT_EQ(AwApplyTextureSizeRules(&w, &h, 4, 4), kAwNotReady);
    ResetImages();
}

// ---- BMP ----

TEST_F(ImageLoaderTest, A24BitBmpPadsItsSurfaceByRepeatingTheLastColumnAndRow) {
    // Five pixels take 15 bytes, so this also covers a file row with a pad byte.
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    // Bottom row first: rows of red, green and blue pixels (blue, green, red in the file).
    for (const std::vector<uint8_t>& bgr : std::vector<std::vector<uint8_t>>{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 5; ++x) row.insert(row.end(), bgr.begin(), bgr.end());
        s.rows.push_back(row);
    }
    const AwPixels* p = Load(MakeBmp(s));
    ASSERT_NE(p, nullptr) << AwLastError();
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    // The reported size stays 5 x 3 while the surface is 8 x 4; the checks below tell picture from
    // padding.
    EXPECT_EQ(p->width, 8u);
    EXPECT_EQ(p->height, 4u);
    EXPECT_EQ(p->PixelAt(0, 0), 0x001Fu);  // top row: the file's last row, blue
    EXPECT_EQ(p->PixelAt(4, 1), 0x07E0u);
    EXPECT_EQ(p->PixelAt(5, 2), 0xF800u);  // column 5 repeats column 4
    EXPECT_EQ(p->PixelAt(0, 3), 0xF800u);  // row 3 repeats row 2
    EXPECT_EQ(p->PixelAt(6, 0), 0u);       // the rest of the padding is untouched
}

TEST_F(ImageLoaderTest, PaletteBmpsOfEveryDepthAndHeaderKeepTheirIndices) {
    // With a palettised target PixelAt gives the stored index, not a colour.
    SetPalettised8();
    struct Row {
        uint32_t header;
        uint16_t bits;
        uint32_t paletteEntries;
        uint32_t coloursUsed;
        int32_t width;
        std::vector<uint8_t> packed;
        std::vector<uint32_t> indices;
    };
    // Pixels are packed from the high bits down: 0b11100100 at two bits is 3, 2, 1, 0, and 0x1F,
    // 0x20 at four bits is 1, 15, 2 with the last half byte unused. A colour count of 0 stands for
    // the full table of the depth, such as 16 entries at four bits; the last row states a shorter
    // table for 8 bits.
    const std::vector<Row> rows = {
        {40, 1, 2, 0, 4, {0b10110000}, {1, 0, 1, 1}},
        {12, 1, 2, 0, 3, {0b10100000}, {1, 0, 1}},
        {40, 2, 4, 0, 4, {0b11100100}, {3, 2, 1, 0}},
        {12, 4, 16, 0, 3, {0x1F, 0x20}, {1, 15, 2}},
        {64, 4, 16, 0, 2, {0x5A}, {5, 10}},
        {40, 8, 256, 0, 3, {7, 200, 255}, {7, 200, 255}},
        {40, 8, 16, 16, 3, {1, 2, 15}, {1, 2, 15}},
    };
    for (const Row& r : rows) {
        BmpSpec s;
        s.headerSize = r.header;
        s.bits = r.bits;
        s.width = r.width;
        s.coloursUsed = r.coloursUsed;
        // The entries have the same colour throughout, so a loader that merged equal colours would
        // change the indices and fail.
        s.palette.assign(r.paletteEntries * 3, 9);
        s.rows = {r.packed};
        const AwPixels* p = Load(MakeBmp(s));
        ASSERT_NE(p, nullptr) << "header " << r.header << " bits " << r.bits << " error " << AwLastError();
        for (size_t x = 0; x < r.indices.size(); ++x) EXPECT_EQ(p->PixelAt(static_cast<uint32_t>(x), 0), r.indices[x]);
        EXPECT_EQ(p->palette.size(), r.paletteEntries * 3);
    }
}

TEST_F(ImageLoaderTest, ATopDownBmpAndAGapBeforeThePixelsAreRead) {
    SetPalettised8();
    BmpSpec s;
    s.bits = 8;
    s.width = 1;
    // A negative height marks the first file row as the top one. The loader reports it as 2 and
    // leaves the rows in file order.
    s.height = -2;
    s.palette.assign(256 * 3, 0);
    s.rows = {{1}, {2}};
    // The pixels start at 14 + 40 + 1024 + 6 = 1084. A reader that went straight on after the
    // colour table would take the zeros of the gap for pixels.
    s.offsetDelta = 6;
    const AwPixels* p = Load(MakeBmp(s));
    ASSERT_NE(p, nullptr) << AwLastError();
    EXPECT_EQ(height, 2);
    EXPECT_EQ(p->PixelAt(0, 0), 1u);
    EXPECT_EQ(p->PixelAt(0, 1), 2u);
}

TEST_F(ImageLoaderTest, ATransparentPaletteBmpKeysIndexZeroAndMovesABlackEntry) {
    BmpSpec s;
    s.bits = 8;
    s.width = 2;
    s.palette.assign(256 * 3, 0);  // every entry black
    s.rows = {{0, 5}};
    // Index 0 becomes the key value 0. Index 5 is black as well and would pack to the same 0, so
    // it is moved to 0x20 and stays visible.
    const AwPixels* p = Load(MakeBmp(s), kAwTransparent);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PixelAt(0, 0), 0u);
    EXPECT_EQ(p->PixelAt(1, 0), 0x20u);
    EXPECT_TRUE(p->hasColourKey);
    EXPECT_EQ(p->colourKey, 0u);
}

// The colours packed for a palette are kept between rows and loads; each load must still see its own
// palette, transparency and target format.
TEST_F(ImageLoaderTest, EachPaletteBmpGetsItsOwnColoursLoadAfterLoad) {
    // Entry 0 is black, entry 1 has the given red and entry 2 is green, so the steps can change
    // one colour and leave the others as they were.
    const auto bmp = [](uint8_t red) {
        BmpSpec s;
        s.bits = 8;
        s.width = 4;
        s.palette.assign(256 * 3, 0);
        s.palette[3 * 1] = red;  // red, green, blue triples
        s.palette[3 * 2 + 1] = 0xFF;
        s.rows = {{1, 2, 0, 1}};
        return MakeBmp(s);
    };
    struct Step {
        const char* name;
        uint8_t red;
        uint32_t flags;
        bool deep;
        std::vector<uint32_t> pixels;
    };
    // Neighbouring steps differ in little, so colours kept from the load before would show. Red
    // 0x80 loses three bits and gives 16, which at bit 11 is 0x8000. Black under the key becomes
    // 0x0020 and must return to 0 in the next step, where the palette is the same and the flag is
    // gone.
    const std::vector<Step> steps = {
        {"red", 0xFF, 0, false, {0xF800, 0x07E0, 0, 0xF800}},
        {"darker red", 0x80, 0, false, {0x8000, 0x07E0, 0, 0x8000}},
        {"darker red, keyed", 0x80, kAwTransparent, false, {0x8000, 0x07E0, 0, 0x8000}},
        {"black, keyed", 0x00, kAwTransparent, false, {0x0020, 0x07E0, 0, 0x0020}},
        {"black", 0x00, 0, false, {0, 0x07E0, 0, 0}},
        {"darker red in 32 bits", 0x80, 0, true, {0x800000, 0x00FF00, 0, 0x800000}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The 32-bit format would stay set for later loads; the step that asks for it is the last.
        if (step.deep) AwSetSurfaceFormat(AwRgbDescription(32, 0xFF0000, 0xFF00, 0xFF));
        const AwPixels* p = Load(bmp(step.red), step.flags);
        ASSERT_NE(p, nullptr) << AwLastError();
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(p->PixelAt(x, 0), step.pixels[x]) << "pixel " << x;
    }
}

TEST_F(ImageLoaderTest, DamagedBmpsAreRefusedWithTheirError) {
    // The base is a sound 2 x 2 file with four colours. Each case starts from a new copy, so the
    // error belongs to the one thing changed.
    auto base = [] {
        BmpSpec s;
        s.bits = 8;
        s.width = 2;
        s.height = 2;
        s.palette.assign(4 * 3, 0);
        s.coloursUsed = 4;
        s.rows = {{0, 1}, {2, 3}};
        return s;
    };
    struct Case {
        const char* what;
        BmpSpec spec;
        int32_t error;
    };
    std::vector<Case> cases;
    BmpSpec s = base();
    s.compression = 1;
    cases.push_back({"compressed", s, kAwUnsupported});
    s = base();
    s.planes = 2;
    cases.push_back({"two planes", s, kAwInvalidData});
    s = base();
    s.bits = 16;
    cases.push_back({"16 bits", s, kAwInvalidData});
    s = base();
    s.headerSize = 20;
    cases.push_back({"header size 20", s, kAwUnsupported});
    s = base();
    // Four colours allow the indices 0 to 3, so 4 is the first one past the table.
    s.rows = {{0, 1}, {2, 4}};
    cases.push_back({"index past the palette", s, kAwInvalidData});
    s = base();
    // The product is 2 to the power of 60. Calculated in 32 bits it would wrap to 0 and pass for a
    // tiny image.
    s.width = 0x40000000;
    s.height = 0x40000000;
    cases.push_back({"overflowing size", s, kAwInvalidData});
    s = base();
    s.width = -2;
    cases.push_back({"negative width", s, kAwInvalidData});
    s = base();
    // The offset becomes 14 + 40 + 16 - 20 = 50, while the header runs up to 54.
    s.offsetDelta = -20;
    cases.push_back({"pixels inside the header", s, kAwInvalidData});
    s = base();
    // The last row is two pixels and two pad bytes. Cutting three bytes takes one pixel too;
    // cutting two would remove padding alone.
    s.truncateTo = MakeBmp(base()).size() - 3;
    cases.push_back({"rows past the end", s, kAwDataEnded});
    s = base();
    // Twenty bytes hold the 14-byte file header and just six bytes of the next one.
    s.truncateTo = 20;
    cases.push_back({"header cut short", s, kAwDataEnded});
    for (const Case& c : cases) {
        EXPECT_EQ(Load(MakeBmp(c.spec)), nullptr) << c.what;
        EXPECT_EQ(AwLastError(), c.error) << c.what;
    }
    // A refusal late in the load, such as one in the middle of the rows, must not leave its
    // surface behind.
    EXPECT_EQ(LiveImageSurfaces(), 0);
}

// A colour table of more than 256 entries passes the header; the conversion refuses it by its target.
TEST_F(ImageLoaderTest, MoreThan256ColoursAreRefusedByTheConversionForItsTarget) {
    struct Case {
        const char* what;
        uint32_t colours;
        bool palettised;  // the 8-bit palettised surface format, else 16-bit RGB
        int32_t error;
    };
    const Case cases[] = {
        {"300 colours into 8-bit palettes", 300, true, kAwPaletteTooBig},
        {"300 colours into RGB", 300, false, kAwInvalidData},
        {"every colour into 8-bit palettes", 0xFFFFFFFFu, true, kAwPaletteTooBig},
        {"every colour into RGB", 0xFFFFFFFFu, false, kAwInvalidData},
    };
    for (const Case& c : cases) {
        // The format set for a palettised case would carry over, so each case starts again from
        // the 16-bit target.
        ResetImages();
        if (c.palettised) SetPalettised8();
        BmpSpec s;
        s.bits = 8;
        s.width = 2;
        s.height = 1;
        s.coloursUsed = c.colours;
        // The files that claim 0xFFFFFFFF colours carry no table at all. The claim has to be
        // refused by its number, before memory is sized by it or entries are read.
        if (c.colours == 300) s.palette.assign(300 * 3, 7);
        s.rows = {{0, 1}};
        const std::vector<uint8_t> file = MakeBmp(s);

        // The header alone is accepted.
        auto* medium = new MemoryByteMedium(file.data());
        AwImageLoader* loader = AwCreateLoaderFor(medium);
        ASSERT_NE(loader, nullptr) << c.what;
        // LoadHeaderInfo is judged here by the last error alone, so an error left by an earlier
        // case has to be cleared first.
        AwSetLastError(kAwOk);
        loader->LoadHeaderInfo(medium);
        EXPECT_EQ(AwLastError(), kAwOk) << c.what;
        EXPECT_EQ(loader->paletteSize, c.colours) << c.what;
        loader->Release();
        medium->Release();

        EXPECT_EQ(Load(file), nullptr) << c.what;
        EXPECT_EQ(AwLastError(), c.error) << c.what;
    }
    EXPECT_EQ(LiveImageSurfaces(), 0);
}

TEST_F(ImageLoaderTest, UnknownMagicAndBadSourcesAreRefused) {
    EXPECT_EQ(Load(Bytes("GIF89a")), nullptr);
    EXPECT_EQ(AwLastError(), kAwUnsupported);
    AwLoadOptions options;
    options.fileName = "no such file.bmp";
    EXPECT_EQ(AwLoadSurface(options), nullptr);
    EXPECT_EQ(AwLastError(), kAwOpenFailed);
    const uint8_t block[2] = {'B', 'M'};
    AwLoadOptions unbounded;
    // A memory block without a source size is refused as bad options, even though its first bytes
    // are those of a BMP.
    unbounded.memory = block;
    EXPECT_EQ(AwLoadSurface(unbounded), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
}

TEST_F(ImageLoaderTest, OptionLettersDescribeALoad) {
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.rows.assign(3, std::vector<uint8_t>(15, 1));
    const std::vector<uint8_t> file = MakeBmp(s);
    unsigned w = 0, h = 0, used = 0;
    // The letters take the arguments after the string in order: p the block, x its size, N where
    // to put the bytes used, f the flags, X and Y the picture's width and height. Arguments are
    // variadic, so number and types must match the letters.
    SurfaceHandle loaded = AwLoadSurface("pxNfXY", file.data(), static_cast<unsigned>(file.size()), &used, 0u, &w, &h);
    ASSERT_NE(loaded, nullptr) << AwLastError();
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(used, file.size());
    ReleaseDDSurface(loaded);
    unsigned tw = 0, th = 0;
    // W and H give the size of the texture, 8 x 4, where X and Y gave the 5 x 3 of the picture.
    TextureHandle texture = AwLoadTexture("pxfWH", file.data(), static_cast<unsigned>(file.size()), 0u, &tw, &th);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(tw, 8u);
    EXPECT_EQ(th, 4u);
    ReleaseTexture(texture);
    // Refusals read no argument after the refused letter.
    EXPECT_EQ(AwLoadSurface("ss", "a.bmp"), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
    // An unknown letter and, below it, options that name no source get the same error as the
    // second source above.
    EXPECT_EQ(AwLoadSurface("q"), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
    EXPECT_EQ(AwLoadSurface("f", 0u), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
    unsigned x = 0, y = 0;
    // These letters are valid, so the failure comes from opening the file and has its own error.
    EXPECT_EQ(AwLoadSurface("sfXY", "missing.bmp", 0u, &x, &y), nullptr);
    EXPECT_EQ(AwLastError(), kAwOpenFailed);
}

TEST_F(ImageLoaderTest, APaletteLargerThanThePalettisedFormatIsRefused) {
    // Four bits address 16 colours, so a table of 17 is one too many. It is refused for its size,
    // although the only pixel uses index 1.
    AwSetSurfaceFormat(AwPalettisedDescription(4));
    BmpSpec s;
    s.bits = 8;
    s.palette.assign(17 * 3, 0);
    s.coloursUsed = 17;
    s.rows = {{1}};
    EXPECT_EQ(Load(MakeBmp(s)), nullptr);
    EXPECT_EQ(AwLastError(), kAwPaletteTooBig);
}

TEST_F(ImageLoaderTest, ATextureLoadAppliesTheSizeRules) {
    AwDeviceRules rules;
    rules.powerOfTwo = true;
    AwSetD3DDevice(&rules);
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.rows.assign(3, std::vector<uint8_t>(15, 200));
    const std::vector<uint8_t> file = MakeBmp(s);
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.widthOut = &width;
    options.heightOut = &height;
    TextureHandle texture = AwLoadTexture(options);
    ASSERT_NE(texture, nullptr);
    // For a texture the reported size is the one after the device rules, unlike a surface load,
    // which reports the picture's own.
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    // Texel (5, 3) lies where the repeated column and the repeated row meet, so it shows that the
    // corner of the padding is filled too.
    EXPECT_EQ(AwTexturePixels(texture)->PixelAt(5, 3), PackRgb(AwCurrentFormat(), 200, 200, 200));
    ReleaseTexture(texture);
}

// ---- PNM ----

TEST_F(ImageLoaderTest, PnmFilesDecode) {
    SetRgb32();
    std::vector<uint8_t> p6 = Bytes("P6\n# a comment\n4 2\n255\n");
    // Pixel (1, 1) is number 1 * 4 + 1 = 5, so it takes bytes 15 to 17: 150, 160 and 170.
    for (int i = 0; i < 24; ++i) p6.push_back(static_cast<uint8_t>(i * 10));
    const AwPixels* p = Load(p6);
    ASSERT_NE(p, nullptr) << AwLastError();
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(p->PixelAt(1, 1), (150u << 16) | (160u << 8) | 170u);

    std::vector<uint8_t> p15 = Bytes("P6 1 1 15\n");
    // Samples are stretched from the stated maximum to 255: 15 becomes 255 and 7 becomes 7 * 255 /
    // 15 = 119.
    p15.insert(p15.end(), {15, 7, 0});
    p = Load(p15);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PixelAt(0, 0), (255u << 16) | (119u << 8));

    SetPalettised8();
    // A grey file becomes a palette with one entry for each level. A maximum of 3 gives four greys
    // 85 apart, and the samples serve as indices.
    std::vector<uint8_t> p5 = Bytes("P5 4 1 3\n");
    p5.insert(p5.end(), {0, 1, 2, 3});
    p = Load(p5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->palette, (std::vector<uint8_t>{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
    EXPECT_EQ(p->PixelAt(3, 0), 3u);

    std::vector<uint8_t> p4 = Bytes("P4 2 1\n");
    // In 0x80 the first pixel's bit is set and the second's is clear. A set bit, black in PBM,
    // comes out as index 0 and a clear one as index 1.
    p4.push_back(0x80);
    p = Load(p4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PixelAt(0, 0), 0u);
    EXPECT_EQ(p->PixelAt(1, 0), 1u);
}

TEST_F(ImageLoaderTest, DamagedPnmsAreRefusedWithTheirError) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t error;
    };
    // Blanks may part the numbers, but after the maximum a space is refused where a newline is
    // accepted. The literals ending in \x00 lose that byte in the conversion to a string, so these
    // files are the header alone and are refused on it. The short P6 needs 2 * 2 * 3 = 12 bytes
    // and has three.
    std::vector<Case> cases = {
        {"blank after the maximum", Bytes("P6 1 1 255 \x01\x02\x03"), kAwInvalidData},
        {"maximum 0", Bytes("P5 1 1 0\n\x00"), kAwInvalidData},
        {"P6 maximum over 255", Bytes("P6 1 1 256\n\x01\x02\x03"), kAwUnsupported},
        {"P5 maximum 256", Bytes("P5 1 1 256\n\x01"), kAwUnsupported},
        {"number too long", Bytes("P5 " + std::string(600, '1') + " 1 255\n\x01"), kAwInvalidData},
        {"number of letters", Bytes("P5 x 1 255\n\x01"), kAwInvalidData},
        {"data short of the size", Bytes("P6 2 2 255\n\x01\x02\x03"), kAwDataEnded},
        {"header ended", Bytes("P4 2"), kAwDataEnded},
        {"zero width", Bytes("P4 0 1\n\x00"), kAwInvalidData},
        {"grey past the maximum", Bytes("P5 1 1 3\n\x09"), kAwInvalidData},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.file), nullptr) << c.what;
        EXPECT_EQ(AwLastError(), c.error) << c.what;
    }
}

// ---- IFF and ILBM ----

// Reads the bytes as an IFF file; the file, or null when the read failed.
IffFile* ReadIff(const std::vector<uint8_t>& bytes, bool& ok) {
    auto* memory = new MemoryByteMedium(bytes.data());
    auto* range = new SubrangeByteMedium(memory, static_cast<int32_t>(bytes.size()));
    memory->Release();
    auto* file = new IffFile;
    // The file object is returned whether or not the read succeeded. Callers look at ok before
    // using the contents and release the object on both paths.
    ok = file->Read(range);
    range->Release();
    return file;
}

// The counter arrives through the user pointer, since the callback is a plain function. Returning
// true lets the walk go on.
bool CountChunk(IffChunk*, void* user) {
    ++*static_cast<int*>(user);
    return true;
}

TEST(IffTest, FilesAreReadWithPadsPropertiesAndRawChunks) {
    {
        bool ok = true;
        IffFile* file = ReadIff(Chunk("RIFF", Bytes("WAVE")), ok);
        EXPECT_FALSE(ok);
        file->Release();
    }
    // A list with a PROP holding a BMHD, a form using it, a form with its own, and an odd-sized raw chunk.
    const std::vector<uint8_t> bytes = Group("LIST", "ILBM", {
        Group("PROP", "ILBM", {Bmhd(1, 1, 1)}),
        Group("FORM", "ILBM", {Chunk("ANNO", Bytes("odd")), Cmap(2), Chunk("BODY", {0x80})}),
        Group("FORM", "ILBM", {Bmhd(2, 1, 1), Cmap(2), Chunk("BODY", {0x40})}),
        Group("CAT ", "ILBM", {Group("PROP", "ILBM", {Bmhd(3, 1, 1)})}),
    });
    bool ok = false;
    IffFile* file = ReadIff(bytes, ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(file->contents, nullptr);
    std::vector<IffChunk*> bodies;
    // The lambda captures nothing, as it must turn into a function pointer; the vector travels
    // through the user argument instead.
    file->contents->EnumChunks(IffId("ILBM"), IffId("BODY"), [](IffChunk* c, void* user) {
        static_cast<std::vector<IffChunk*>*>(user)->push_back(c);
        return true;
    }, &bodies);
    ASSERT_EQ(bodies.size(), 2u);
    // The first form has no BMHD, so the search goes outwards and finds the one in the list's
    // PROP. The second form has its own, which comes before the shared one.
    IffChunk* fromProp = GetProperty(bodies[0], IffId("BMHD"));
    IffChunk* own = GetProperty(bodies[1], IffId("BMHD"));
    ASSERT_NE(fromProp, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(fromProp->parent->id, IffId("PROP"));
    EXPECT_EQ(own->parent, bodies[1]->parent);
    EXPECT_EQ(GetProperty(bodies[0], IffId("ANNO")), nullptr);  // raw chunks are never properties
    // The ANNO chunk is in the file but was kept raw, and the walk passes over raw chunks, so the
    // count stays 0.
    int annos = 0;
    file->contents->EnumChunks(0, IffId("ANNO"), CountChunk, &annos);
    EXPECT_EQ(annos, 0);
    // The PROP inside the CAT stays raw.
    IffComposite* cat = static_cast<IffComposite*>(file->contents->last->chunk);
    EXPECT_TRUE(cat->first->chunk->IsUnknown());
    // Releasing the file releases the whole tree of chunks, which the count below confirms.
    // Pointers such as fromProp and own are borrowed and end here.
    file->Release();
    EXPECT_EQ(IffLiveObjects(), 0);
}

TEST(IffTest, AChunkLargerThanItsParentFailsTheRead) {
    // The chunk claims 1000 bytes inside a form whose size is 4 + 8 + 2 = 14.
    std::vector<uint8_t> form = Group("FORM", "ILBM", {Chunk("BODY", {1, 2}, 1000)});
    bool ok = true;
    IffFile* file = ReadIff(form, ok);
    EXPECT_FALSE(ok);
    file->Release();
    // Deep nesting is cut off rather than recursed without end.
    std::vector<uint8_t> deep = Chunk("XXXX", {});
    // Each turn wraps the data in one more list with a correct size, so the nesting alone makes
    // the read fail.
    for (int i = 0; i < 200; ++i) deep = Group("LIST", "ILBM", {deep});
    file = ReadIff(deep, ok);
    EXPECT_FALSE(ok);
    file->Release();
    // Both reads failed partway; the chunks they had already made must be gone as well.
    EXPECT_EQ(IffLiveObjects(), 0);
}

// A row of a plane is rounded up to 16 bits, so the default 10 pixels need two bytes. An
// uncompressed body therefore has 2 * planes * height bytes: 16 for eight planes and one row.
std::vector<uint8_t> IlbmForm(uint32_t colours, uint8_t planes, const std::vector<uint8_t>& body, uint8_t masking = 0,
                              uint8_t compression = 0, uint16_t width = 10, uint16_t height = 1,
                              uint16_t transparent = 0) {
    return Group("FORM", "ILBM", {Bmhd(width, height, planes, masking, compression, transparent), Cmap(colours),
                                  Chunk("BODY", body)});
}

TEST_F(ImageLoaderTest, AnIlbmListUsesTheVersionThatFitsTheTarget) {
    // The bodies differ so that a pixel tells which version was used. The 256-colour one gives
    // index 255, the first 16-colour one gives 15 and then 0, and the remaining two give 0
    // throughout.
    const std::vector<uint8_t> list = Group("LIST", "ILBM", {
        IlbmForm(256, 8, std::vector<uint8_t>(16, 0xFF)),
        IlbmForm(16, 4, std::vector<uint8_t>(8, 0x80)),
        IlbmForm(64, 6, std::vector<uint8_t>(12, 0x00)),
        IlbmForm(16, 4, std::vector<uint8_t>(8, 0x00)),
    });
    SetPalettised8();
    const AwPixels* p = Load(list);
    ASSERT_NE(p, nullptr) << AwLastError();
    EXPECT_EQ(p->PixelAt(0, 0), 255u);
    EXPECT_EQ(p->palette.size(), 256u * 3);
    AwSetSurfaceFormat(AwPalettisedDescription(4));
    p = Load(list);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PixelAt(0, 0), 15u);  // the first 16-colour version
    EXPECT_EQ(p->PixelAt(1, 0), 0u);
    SetRgb32();
    p = Load(list);
    ASSERT_NE(p, nullptr);
    // White is entry 255 of the grey map, so an RGB target also takes the 256-colour version; the
    // 16-colour one would have given 0x0F0F0F.
    EXPECT_EQ(p->PixelAt(0, 0), 0xFFFFFFu & ((255u << 16) | (255u << 8) | 255u));
}

TEST_F(ImageLoaderTest, IlbmByteRunDecodesAndKeyedMaskingMakesIndexZeroTransparent) {
    SetPalettised8();
    // One plane, 10 pixels: 2 bytes a row; row 0 a run of two 0xAA, row 1 two literal bytes.
    const AwPixels* p = Load(IlbmForm(2, 1, {0xFF, 0xAA, 0x01, 0x55, 0x00}, 2, 1, 10, 2));
    ASSERT_NE(p, nullptr) << AwLastError();
    EXPECT_EQ(p->PixelAt(0, 0), 1u);
    EXPECT_EQ(p->PixelAt(1, 0), 0u);
    EXPECT_EQ(p->PixelAt(8, 0), 1u);
    EXPECT_EQ(p->PixelAt(0, 1), 0u);
    EXPECT_EQ(p->PixelAt(1, 1), 1u);
    // Masking 2 names a transparent colour in the header, here index 0, and that turns into the
    // surface's colour key without the transparent flag on the load.
    EXPECT_TRUE(p->hasColourKey);
    EXPECT_EQ(p->colourKey, 0u);
}

TEST_F(ImageLoaderTest, DamagedIlbmsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t error;
    };
    // Sizes are right except where they are the point: two rows need four bytes and the short body
    // has three, while 40 planes do get their 80 bytes and are refused for the number of planes.
    // Two full planes give index 3, past a map of two colours.
    const std::vector<Case> cases = {
        {"short BODY", IlbmForm(2, 1, {0xFF, 0xFF, 0xFF}, 0, 0, 10, 2), kAwDataEnded},
        {"index past the CMAP", IlbmForm(2, 2, {0xFF, 0xFF, 0xFF, 0xFF}), kAwInvalidData},
        {"masking 1", IlbmForm(2, 1, {0xFF, 0xFF}, 1), kAwInvalidData},
        {"transparent colour past the CMAP", IlbmForm(2, 1, {0xFF, 0xFF}, 2, 0, 10, 1, 7), kAwInvalidData},
        {"no CMAP", Group("FORM", "ILBM", {Bmhd(1, 1, 1), Chunk("BODY", {0})}), kAwInvalidData},
        {"not an IFF", Bytes("FORM"), kAwInvalidData},
        {"40 planes", IlbmForm(2, 40, std::vector<uint8_t>(80, 0)), kAwInvalidData},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.file), nullptr) << c.what;
        EXPECT_EQ(AwLastError(), c.error) << c.what;
    }
}

// ---- Image table and restore registry ----

TEST_F(ImageLoaderTest, TheTableRefusesA401stHeaderALongNameAndNumberMinusOne) {
    for (int i = 0; i < kMaxImageHeaders; ++i) ASSERT_NE(AllocateImageHeader(), nullptr);
    EXPECT_EQ(AllocateImageHeader(), nullptr);
    EXPECT_EQ(NumImages(), kMaxImageHeaders);
    EXPECT_EQ(GetImageHeader(-1), nullptr);
    ImageHeader* header = GetImageHeader(0);
    // A name as long as the field leaves no room for the closing zero. It is refused whole and the
    // header keeps its empty name; one character less fits.
    EXPECT_FALSE(SetImageHeaderName(header, std::string(kImageHeaderNameSize, 'a').c_str()));
    EXPECT_EQ(header->ImageName[0], 0);
    EXPECT_TRUE(SetImageHeaderName(header, std::string(kImageHeaderNameSize - 1, 'a').c_str()));
    // The name was stored in small letters and is sought in capitals, so the lookup ignores case.
    EXPECT_EQ(GetImageHeaderIndexByName(std::string(kImageHeaderNameSize - 1, 'A').c_str()), 0);
    // Emptying the table sets the count back, so the next header makes it 1 again.
    DeallocateAllImages();
    AllocateImageHeader();
    EXPECT_EQ(NumImages(), 1);
}

TEST_F(ImageLoaderTest, LostImagesAreRefilledFromTheirRestoreHandles) {
    BmpSpec s;
    s.width = 4;
    s.height = 4;
    s.rows.assign(4, std::vector<uint8_t>(12, 255));
    const std::vector<uint8_t> file = MakeBmp(s);
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    AwRestoreHandle* surfaceHandle = nullptr;
    // Asking for a restore handle makes the load return the means to fill the same surface again;
    // the header keeps it in hBackup and the registry pairs it with the surface.
    options.restoreHandleOut = &surfaceHandle;
    ImageHeader* header = AllocateImageHeader();
    header->DDSurface = AwLoadSurface(options);
    header->hBackup = surfaceHandle;
    ASSERT_NE(header->DDSurface, nullptr);
    ASSERT_NE(surfaceHandle, nullptr);
    RegisterRestorableSurface(header->DDSurface, surfaceHandle, __FILE__, __LINE__, "surface");

    // An ILBM texture is its own restore handle.
    const std::vector<uint8_t> ilbm = IlbmForm(2, 1, {0xFF, 0xFF});
    AwLoadOptions textureOptions;
    textureOptions.memory = ilbm.data();
    textureOptions.sourceSize = static_cast<int64_t>(ilbm.size());
    AwRestoreHandle* textureHandle = nullptr;
    textureOptions.restoreHandleOut = &textureHandle;
    ImageHeader* textureHeader = AllocateImageHeader();
    textureHeader->D3DTexture = AwLoadTexture(textureOptions);
    textureHeader->hBackup = textureHandle;
    ASSERT_NE(textureHeader->D3DTexture, nullptr) << AwLastError();
    RegisterRestorableTexture(textureHeader->D3DTexture, textureHandle, __FILE__, __LINE__, "texture");
    EXPECT_EQ(NumRestorableImages(), 2);

    // The accessors give read-only pixels. The test casts that away to spoil them, because a
    // reload can be noticed only when the contents have changed.
    auto& pixels = const_cast<AwPixels&>(*AwSurfacePixels(header->DDSurface));
    auto& texels = const_cast<AwPixels&>(*AwTexturePixels(textureHeader->D3DTexture));
    const std::vector<uint8_t> good = pixels.bytes;
    const std::vector<uint8_t> goodTexels = texels.bytes;
    // Not lost: nothing is reloaded.
    std::fill(pixels.bytes.begin(), pixels.bytes.end(), 0);
    // The picture is white, so its good bytes differ from zeros. They must still differ after this
    // call, as neither image is marked lost.
    RestoreRegisteredImages();
    EXPECT_NE(AwSurfacePixels(header->DDSurface)->bytes, good);
    // The surface is still zeroed from the step before and the texels are cleared below, so equal
    // bytes afterwards can come only from a reload.
    SetImageSurfaceLostForTesting(header->DDSurface, true);
    SetTextureLostForTesting(textureHeader->D3DTexture, true);
    std::fill(texels.bytes.begin(), texels.bytes.end(), 0);
    RestoreRegisteredImages();
    EXPECT_EQ(AwLastError(), 0);
    EXPECT_EQ(AwSurfacePixels(header->DDSurface)->bytes, good);
    EXPECT_EQ(AwTexturePixels(textureHeader->D3DTexture)->bytes, goodTexels);

    // Minimizing empties the registry but leaves the restore handle in the header. The handles go
    // with the headers in DeallocateAllImages, after which both live counts must be 0.
    MinimizeAllImages();
    EXPECT_EQ(NumRestorableImages(), 0);
    EXPECT_NE(header->hBackup, nullptr);
    DeallocateAllImages();
    EXPECT_EQ(AwLiveObjects(), 0);
    EXPECT_EQ(LiveImageObjects(), 0);
}

}  // namespace
}  // namespace kov::render
