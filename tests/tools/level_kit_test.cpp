// The level kit's own workings: faces with their portals cut out, portals and lines of sight between
// boxes, and the image formats decoded as the game's loaders read them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/levelkit/geometry.h"
#include "tools/levelkit/images.h"
#include "tools/levelkit/level_source.h"
#include "tools/levelkit/pictures.h"

namespace kov::levelkit {
namespace {

int64_t Area(const Rect& r) {
    return int64_t{r.u1 - r.u0} * (r.v1 - r.v0);
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.u0 < b.u1 && b.u0 < a.u1 && a.v0 < b.v1 && b.v0 < a.v1;
}

TEST(LevelKitGeometry, SubtractingHolesLeavesTheRestOfTheFaceWithoutOverlaps) {
    const Rect area{0, 0, 100, 60};
    struct Case {
        std::vector<Rect> holes;
        int64_t left;
    } cases[] = {
        {{}, 6000},
        {{{30, 20, 60, 50}}, 6000 - 900},
        {{{30, 20, 60, 60}, {70, 0, 100, 60}}, 6000 - 1200 - 1800},  // a doorway to the floor, a whole side
        {{{-10, -10, 200, 200}}, 0},                                   // a hole wider than the face
        {{{10, 10, 20, 20}, {15, 15, 40, 40}}, 6000 - 100 - 625 + 25},  // overlapping holes
    };
    for (const Case& c : cases) {
        const std::vector<Rect> rects = SubtractRects(area, c.holes);
        int64_t total = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_FALSE(rects[i].Empty());
            total += Area(rects[i]);
            for (const Rect& hole : c.holes) EXPECT_FALSE(Overlap(rects[i], hole));
            for (size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(Overlap(rects[i], rects[j]));
        }
        EXPECT_EQ(total, c.left);
    }
    // Runs of equal width are stacked into one rectangle: a doorway leaves three pieces, not a grid.
    EXPECT_EQ(SubtractRects(area, {{30, 20, 60, 60}}).size(), 3u);
}

TEST(LevelKitGeometry, PortalsAreTheRectanglesWhereBoxesTouch) {
    const std::vector<Box> boxes = {
        {{0, -3000, 0}, {4000, 0, 4000}},      // 0: a room
        {{4000, -2500, 1000}, {6000, 0, 2000}},  // 1: a corridor against its east wall
        {{1000, 0, 1000}, {2000, 1000, 2000}},   // 2: a pit under its floor
        {{4000, 0, 4000}, {5000, 1000, 5000}},   // 3: touching room 0 on an edge only
    };
    const std::vector<Portal> portals = FindPortals(boxes);
    ASSERT_EQ(portals.size(), 2u);
    EXPECT_EQ(portals[0].low, 0);
    EXPECT_EQ(portals[0].high, 1);
    EXPECT_EQ(portals[0].axis, 0);
    EXPECT_EQ(portals[0].plane, 4000);
    EXPECT_EQ(portals[0].rect, (Rect{1000, -2500, 2000, 0}));  // u along z, v along y
    EXPECT_EQ(portals[0].FaceOf(0), kEast);
    EXPECT_EQ(portals[0].FaceOf(1), kWest);
    EXPECT_EQ(portals[1].axis, 1);
    EXPECT_EQ(portals[1].FaceOf(0), kFloor);
    EXPECT_EQ(portals[1].FaceOf(2), kCeiling);
}

TEST(LevelKitGeometry, ModulesSeeAlongOpenLinesOnly) {
    // A row of three rooms joined by narrow corridors, and a fourth room round a corner from the third.
    const std::vector<Box> boxes = {
        {{0, -3000, 0}, {4000, 0, 4000}},
        {{4000, -2500, 1500}, {5000, 0, 2500}},
        {{5000, -3000, 0}, {9000, 0, 4000}},
        {{9000, -2500, 1500}, {10000, 0, 2500}},
        {{10000, -3000, 0}, {14000, 0, 4000}},
        {{10000, -3000, 4000}, {11000, 0, 5000}},   // a passage north from the last room's west end
        {{10000, -3000, 5000}, {20000, 0, 9000}},   // a room beyond it, stretching east
    };
    VisibilityOptions options;
    const std::vector<std::vector<int>> visible = ComputeVisibility(boxes, FindPortals(boxes), options);
    EXPECT_EQ(visible[0].front(), 0);
    EXPECT_THAT(visible[0], ::testing::IsSupersetOf({0, 1, 2, 3, 4}));  // straight down the row
    EXPECT_THAT(visible[0], ::testing::Not(::testing::Contains(6)));    // round two corners
    EXPECT_THAT(visible[4], ::testing::IsSupersetOf({5, 6}));
    // Lines of sight run both ways.
    for (size_t a = 0; a < visible.size(); ++a)
        for (int b : visible[a]) EXPECT_THAT(visible[static_cast<size_t>(b)], ::testing::Contains(static_cast<int>(a)));
}

TEST(LevelKitGeometry, SegmentsLeaveTheBoxesWhereNoBoxTouches) {
    const Box a{{0, 0, 0}, {10, 10, 10}}, b{{10, 0, 0}, {20, 10, 10}};
    const double from[3] = {5, 5, 5};
    const double inside[3] = {15, 5, 5};
    const double outside[3] = {25, 5, 5};
    EXPECT_TRUE(SegmentInsideBoxes(from, inside, {&a, &b}));
    EXPECT_FALSE(SegmentInsideBoxes(from, outside, {&a, &b}));
    EXPECT_FALSE(SegmentInsideBoxes(from, inside, {&a}));
}

Picture TestPicture() {
    PictureDesc desc;
    desc.width = 37;  // odd widths exercise row padding and plane rows
    desc.height = 9;
    desc.pattern = "bricks";
    desc.colour = {200, 30, 10};
    desc.colour2 = {10, 220, 30};
    desc.cellWidth = 6;
    desc.cellHeight = 3;
    desc.noise = 20;
    return DrawPicture(desc);
}

TEST(LevelKitImages, EveryFormatDecodesAsTheLoadersReadIt) {
    const Picture picture = TestPicture();
    const Palette palette = StandardPalette();
    std::string why;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool exact;
    } cases[] = {
        {"bmp24", EncodeBmp24(picture), true},
        {"bmp8", EncodeBmp8(picture, palette), false},
        {"ilbm packed", EncodeIlbm(picture, {palette}, {}), false},
        {"ilbm plain", EncodeIlbm(picture, {palette}, {false, -1}), false},
        {"ppm", EncodePpm(picture), true},
    };
    for (const Case& c : cases) {
        const std::optional<DecodedImage> decoded = DecodeImage(c.bytes, why);
        ASSERT_TRUE(decoded) << c.name << ": " << why;
        ASSERT_EQ(decoded->picture.width, picture.width) << c.name;
        if (c.exact) {
            EXPECT_EQ(decoded->picture, picture) << c.name;
        } else {
            EXPECT_EQ(decoded->palette, palette) << c.name;
            EXPECT_EQ(decoded->indices, QuantisePicture(picture, palette)) << c.name;
        }
    }
    // 24-bit rows of 37 pixels carry 1 padding byte: 54 + 9 x 112 bytes.
    EXPECT_EQ(EncodeBmp24(picture).size(), 54u + 9 * 112);
}

TEST(LevelKitImages, IlbmVersionsAndTransparencyFollowTheLoader) {
    const Picture picture = TestPicture();
    Palette small = StandardPalette();
    small.resize(16);
    const std::vector<uint8_t> file = EncodeIlbm(picture, {small, StandardPalette()}, {true, 3});
    std::string why;
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "LIST");
    const auto any = DecodeImage(file, why);
    ASSERT_TRUE(any) << why;
    EXPECT_EQ(any->versions, 2);
    EXPECT_EQ(any->palette.size(), 256u);  // no limit: the most colours
    EXPECT_EQ(any->transparentIndex, 3);
    const auto limited = DecodeImage(file, why, 63);
    ASSERT_TRUE(limited) << why;
    EXPECT_EQ(limited->palette.size(), 16u);
    EXPECT_FALSE(DecodeImage(file, why, 8));
}

TEST(LevelKitImages, GreyAndBlackAndWhiteAnymapsUseTheLoadersPalettes) {
    Picture picture(4, 2);
    const uint8_t greys[8] = {0, 85, 170, 255, 255, 170, 85, 0};
    for (int i = 0; i < 8; ++i) picture.pixels[static_cast<size_t>(i)] = {greys[i], greys[i], greys[i]};
    std::string why;
    const auto grey = DecodeImage(EncodePgm(picture, 3), why);
    ASSERT_TRUE(grey) << why;
    // The loader's ramp for a maximum of 3: 0, 85, 170, 255.
    ASSERT_EQ(grey->palette.size(), 4u);
    EXPECT_EQ(grey->palette[1], (Rgb{85, 85, 85}));
    EXPECT_EQ(grey->indices, (std::vector<uint8_t>{0, 1, 2, 3, 3, 2, 1, 0}));
    const auto mask = DecodeImage(EncodePbm(picture), why);
    ASSERT_TRUE(mask) << why;
    EXPECT_EQ(mask->indices, (std::vector<uint8_t>{0, 0, 1, 1, 1, 1, 0, 0}));  // 0 black, 1 white
    const std::vector<uint8_t> ppm = EncodePpm(picture);
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + 3), "P6\n");
}

TEST(LevelKitImages, GlyphSheetsPlaceEachCharacterInItsCell) {
    PictureDesc desc;
    desc.width = 256;
    desc.height = 256;
    desc.pattern = "font";
    desc.colour = {0, 0, 0};
    desc.textColour = {255, 255, 255};
    desc.cellWidth = desc.cellHeight = 16;
    const Picture sheet = DrawPicture(desc);
    const auto inked = [&sheet](char c) {
        const int cell = c - 32;
        int count = 0;
        for (int y = (cell / 16) * 16; y < (cell / 16) * 16 + 16; ++y)
            for (int x = (cell % 16) * 16; x < (cell % 16) * 16 + 16; ++x) count += sheet.At(x, y).r != 0;
        return count;
    };
    EXPECT_EQ(inked(' '), 0);
    for (char c : std::string("AZaz09.?+")) EXPECT_GT(inked(c), 4) << c;
    EXPECT_TRUE(HasGlyph('m'));
    EXPECT_FALSE(HasGlyph('~'));
}

}  // namespace
}  // namespace kov::levelkit

namespace kov::levelkit {
namespace {

TEST(LevelKitSource, ANameSpellingAFlagIsOnlyAName) {
    const std::string text =
        "level words\n"
        "texture t picture=wall_brick\n"
        "start at=0,0,0\n"
        "room r at=0,-100,0 size=100,100,100 walls=t floor=t ceiling=t\n"
        "sound once at=0,0,0 file=a.wav\n"
        "sound twice at=0,0,0 file=\"b c.wav\" once off\n";
    LevelDescription level;
    SourceError error;
    ASSERT_TRUE(ParseLevelSource(text, "words.lvl", level, error)) << error.Text();
    ASSERT_EQ(level.sounds.size(), 2u);
    EXPECT_EQ(level.sounds[0].name, "once");
    EXPECT_FALSE(level.sounds[0].once);
    EXPECT_EQ(level.sounds[1].soundFile, "b c.wav");
    EXPECT_TRUE(level.sounds[1].once);
    EXPECT_TRUE(level.sounds[1].off);
}

}  // namespace
}  // namespace kov::levelkit
