// The tall font measured, kerned and drawn from a small image of three glyph rows.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <array>
#include <vector>

#include "player/tall_font.h"
#include "render/display.h"
#include "render/images.h"
#include "shell/core/fastfile.h"
#include "shell/core/fastfile_writer.h"
#include "tests/render/image_files.h"
#include "tests/support/test_display.h"
#include "tests/support/test_platform.h"

namespace kov::test {
namespace {

using player::TallFont;

// Glyphs 4 rows high in an image 8 pixels wide: A has ink in columns 0..2 of its first row, B in column 5
// of its second row, C has none.
render::SurfaceHandle MakeFontImage(int32_t width, int32_t height, bool glyphs) {
    render::SurfaceHandle surface = render::CreateImageSurface(width, height);
    render::LockedPixels locked;
    EXPECT_EQ(render::LockSurface(surface, locked), render::DD_OK);
    for (int32_t y = 0; y < height; ++y) std::memset(locked.pixels + y * locked.pitch, 0, static_cast<size_t>(width) * 2);
    auto ink = [&](int32_t x, int32_t y) {
        const uint16_t white = 0xFFFF;
        std::memcpy(locked.pixels + y * locked.pitch + x * 2, &white, 2);
    };
    if (glyphs) {
        for (int32_t x = 0; x < 3; ++x) ink(x, 0);
        ink(5, 5);
    } else {
        for (int32_t y = 0; y < height; ++y) ink(0, y);
    }
    render::UnlockSurface(surface);
    return surface;
}

class TallFontTest : public ::testing::Test {
protected:
    ScopedTestDisplay display_;
};

TEST_F(TallFontTest, MeasuresAndKernsFromItsPixels) {
    TallFont font(-1, MakeFontImage(8, 12, true), 4, 5, 'A');
    ASSERT_EQ(font.GlyphCount(), 3);
    struct Width {
        char c;
        int32_t width;
    };
    for (const Width& w : {Width{'A', 3}, Width{'B', 6}, Width{'C', 1}, Width{' ', 5}, Width{'@', 0}, Width{'D', 0}}) {
        EXPECT_EQ(font.GetCharWidth(w.c), w.width) << w.c;
    }
    // B's ink starts right of A's: A's advance before B is nothing; B before A is one pixel.
    EXPECT_EQ(font.GetKernedWidth('A', 'B'), 0);
    EXPECT_EQ(font.GetKernedWidth('B', 'A'), 1);
    // A following character outside the kerned ranges, or not a glyph, takes the plain width.
    EXPECT_EQ(font.GetKernedWidth('A', '!'), 3);
    EXPECT_EQ(font.GetKernedWidth('A', 'D'), 3);
    EXPECT_EQ(font.GetKernedWidth(' ', 'A'), 5);
    EXPECT_EQ(font.GetStringExtent("AB"), (shell::StringExtent{1 + 7, 4}));
    EXPECT_EQ(font.GetStringExtentLimited("AB", 1), (shell::StringExtent{1, 4}));
    EXPECT_TRUE(font.CanRenderChar('C'));
    EXPECT_FALSE(font.CanRenderChar('D'));
    EXPECT_EQ(font.GetMaxCharWidth(), 8);
    EXPECT_EQ(font.GetLineHeight(), 4);
}

TEST_F(TallFontTest, AnImageOfMoreThan255GlyphRowsKeepsTheFirst255) {
    TallFont font(-1, MakeFontImage(2, 300, false), 1, 5, 1);
    EXPECT_EQ(font.GlyphCount(), 255);
    EXPECT_TRUE(font.CanRenderChar(static_cast<char>(255)));
    EXPECT_EQ(font.GetKernedWidth(static_cast<char>(200), static_cast<char>(100)), 1);
}

TEST_F(TallFontTest, DrawsOnlyInsideItsClip) {
    TallFont font(-1, MakeFontImage(8, 12, true), 4, 5, 'A');
    render::LockBackBuffer();
    render::ClearBackBuffer(0);
    player::GadgetPosition at{10, 10};
    font.RenderChar(at, {0, 0, 12, 100}, 1 << 16, 'A');
    auto pixel = [](int32_t x, int32_t y) {
        uint16_t v;
        std::memcpy(&v, render::BackBufferPixels() + y * render::BackBufferPitch() + x * 2, 2);
        return v;
    };
    EXPECT_NE(pixel(10, 10), 0);
    EXPECT_NE(pixel(11, 10), 0);
    EXPECT_EQ(pixel(12, 10), 0);  // beyond the clip's right edge
    // Above the clip's top nothing is drawn; near the screen's edge nothing lands outside it.
    at = {20, 10};
    font.RenderChar(at, {0, 11, 640, 480}, 1 << 16, 'A');
    EXPECT_EQ(pixel(20, 10), 0);
    at = {render::ScreenWidth() - 1, render::ScreenHeight() - 1};
    font.RenderChar(at, {-100, -100, 5000, 5000}, 1 << 16, 'A');
    EXPECT_NE(pixel(render::ScreenWidth() - 1, render::ScreenHeight() - 1), 0);
    render::UnlockBackBuffer();
}

uint16_t PixelAt(int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, render::BackBufferPixels() + y * render::BackBufferPitch() + x * 2, 2);
    return v;
}

// A shimmer that lights only the pixels whose second index is `lit`.
struct RowShimmer {
    std::vector<int32_t> table = std::vector<int32_t>(128 * 128, 0);
    explicit RowShimmer(int32_t lit) {
        for (int32_t a = 0; a < 128; ++a) table[static_cast<size_t>(a * 128 + lit)] = 1 << 16;
    }
};

int32_t NoTime() {
    return 0;
}

TEST_F(TallFontTest, ALoneUnclippedCharacterShimmersDownItsOwnRows) {
    TallFont font(-1, MakeFontImage(8, 12, true), 4, 5, 'A');
    // 'A' has ink in its first row only: drawn at y 10 that is screen row 10, and 4 rows above its foot.
    struct Row {
        int32_t lit;
        bool clippedLit, unclippedLit;
    } rows[] = {{10, true, false}, {14, false, true}, {20, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lit);
        RowShimmer shimmer(r.lit);
        player::SetTallFontShimmer(shimmer.table.data(), NoTime);
        render::LockBackBuffer();
        render::ClearBackBuffer(0);
        player::GadgetPosition at{10, 10};
        font.RenderChar(at, {0, 0, 640, 480}, 1 << 16, 'A');
        at = {30, 10};
        font.RenderCharUnclipped(at, 1 << 16, 'A');
        EXPECT_EQ(PixelAt(10, 10) != 0, r.clippedLit);
        EXPECT_EQ(PixelAt(30, 10) != 0, r.unclippedLit);
        render::UnlockBackBuffer();
    }
    player::SetTallFontShimmer(nullptr, nullptr);
}

class TallFontLoadTest : public ::testing::Test {
protected:
    void TearDown() override {
        player::DeleteIndexedFont(5);
        shell::ResetFastFiles();
    }
    // The glyph image as a file: 8 x 12, white ink on black as MakeFontImage draws it.
    static std::vector<uint8_t> FontFile() {
        render::testfiles::BmpSpec spec;
        spec.width = 8;
        spec.height = -12;
        for (int32_t y = 0; y < 12; ++y) {
            std::vector<uint8_t> row(8 * 3, 0);
            for (int32_t x = 0; x < 8; ++x) {
                if ((y == 0 && x < 3) || (y == 5 && x == 5)) std::fill_n(row.begin() + x * 3, 3, uint8_t{255});
            }
            spec.rows.push_back(row);
        }
        return render::testfiles::MakeBmp(spec);
    }
    ScopedHeadlessPlatform platform_;
    ScopedTestDisplay display_;
};

TEST_F(TallFontLoadTest, TheFontImageComesFromAFastFileOrItsFileAndIsKeptAcrossALostDisplay) {
    const std::vector<uint8_t> image = FontFile();
    for (bool archived : {false, true}) {
        SCOPED_TRACE(archived);
        shell::ResetFastFiles();
        platform_.files.Remove("Menus\\Font.bmp");
        if (archived) {
            const std::array<shell::FastFileSubfile, 1> subfiles{{{"Menus\\Font.bmp", image}}};
            platform_.files.AddFile("fastfile\\menus.ffl", shell::WriteFastFile(subfiles));
            platform_.files.AddFile("fastfile\\ffinfo.txt", "; fonts\r\nMenus\\;menus.ffl\r\n");
            ASSERT_EQ(shell::ffInit("fastfile\\ffinfo.txt", "fastfile\\"), 1);
        } else {
            platform_.files.AddFile("Menus\\Font.bmp", std::string(image.begin(), image.end()));
        }
        const int32_t restorable = render::NumRestorableImages();
        player::CreateTallFont(5, "Menus\\Font.bmp", 4, 5, 'A');
        const auto* font = dynamic_cast<const TallFont*>(player::GetIndexedFont(5));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GlyphCount(), 3);
        EXPECT_EQ(font->GetCharWidth('A'), 3);
        EXPECT_EQ(render::NumRestorableImages(), restorable + 1);
        player::DeleteIndexedFont(5);
        EXPECT_EQ(render::NumRestorableImages(), restorable);
    }
}

}  // namespace
}  // namespace kov::test
