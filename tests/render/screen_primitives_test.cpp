// The screen primitives, overlays, small font, HUD numbers and HUD drawing on the headless display:
// a golden picture of each, drawn over the same background with textures made in code, and the
// clipping of every edge of the screen.
//
// Goldens live in tests/render/golden/primitive_<name>.ppm; refresh them with KOV_REFRESH_GOLDEN=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/hud_graphics.h"
#include "render/hud_graphics_test_seam.h"
#include "render/screen_primitives.h"
#include "render/frustum_clip.h"
#include "render/view_transform.h"
#include "render/render_api.h"
#include "render/vision_modes.h"
#include "render/water_surfaces.h"
#include "shell/core/core_test_seam.h"
#include "world/game_options.h"
#include "world/module.h"
#include "shell/core/random.h"
#include "tests/render/picture.h"
#include "tests/render/recorded_instructions.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr int kGoldenTolerance = 8;
constexpr int kGoldenPixelsBeyond = 4;

// Image numbers of the textures made in code.
enum TestImage : int32_t {
    kFontImage = 1,
    kHUDFontsImage,
    kParticleImage,
    kBurningImage,
    kNoiseImage,
    kNumbersImage,
    kMarineHUDImage,
    kWaterImage,
    kImageCount,
};

struct Made {
    SurfaceHandle surface = nullptr;
    int32_t handle = 0;
    int32_t width = 0, height = 0;
};
std::vector<Made> made(kImageCount);

bool Lookup(int32_t image, ImageTexture& out) {
    if (image <= 0 || image >= kImageCount || !made[static_cast<size_t>(image)].handle) return false;
    const Made& m = made[static_cast<size_t>(image)];
    out = ImageTexture{m.handle, m.width, m.height};
    return true;
}

using Texel = std::function<uint32_t(int x, int y)>;

bool MakeTexture(int32_t image, int width, int height, const Texel& texel) {
    Made m;
    m.width = width;
    m.height = height;
    m.surface = CreateImageSurface(width, height);
    if (!m.surface) return false;
    LockedPixels pixels;
    if (LockSurface(m.surface, pixels) != DD_OK) return false;
    const int bytes = pixels.pitch / pixels.width;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = texel(x, y);
            const uint32_t p = static_cast<uint32_t>(
                DisplayPixel(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)));
            std::memcpy(pixels.pixels + y * pixels.pitch + x * bytes, &p, static_cast<size_t>(bytes));
        }
    }
    UnlockSurface(m.surface);
    m.handle = CreateTextureFromSurface(m.surface);
    made[static_cast<size_t>(image)] = m;
    return m.handle != 0;
}

// A font sheet: each 16-pixel cell framed, with a bar whose height tells the character.
uint32_t FontTexel(int x, int y) {
    const int cx = x & 15, cy = y & 15;
    const int c = (y / 16) * 16 + x / 16 + 32;
    if (cx == 0 || cy == 0) return 0x000000;
    if (cx >= 2 && cx <= 4 && cy >= 15 - (c % 12)) return 0xFFFFFF;
    if (cy == 2 && cx >= 2 && cx <= 12) return 0xFFC040;
    return (cx + cy) % 7 == 0 ? 0x80FF80 : 0x000000;
}

uint32_t Gradient(int x, int y) {
    return (static_cast<uint32_t>(x * 2) << 16) | (static_cast<uint32_t>(y * 2) << 8) | 0x40;
}

class ScreenPrimitivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Install(platform::Services{.display = &display_});
        ResetDisplay();
        ResetExecuteRenderer();
        ResetHUDGraphics();
        shell::SetFrameTimePhaseForTesting(0);
        ResetVisionServices();
        ResetViewTransform();
        ResetFrustumClipping();
        ResetWaterSurfaces();
        shell::ResetRandom();
        VideoSettings settings;
        settings.windowed = 1;
        SetVideoSettings(settings);
        ScreenDescriptor& screen = GetScreenDescriptor();
        screen.Width = kWidth;
        screen.Height = kHeight;
        screen.DepthClass = 1;
        SetZBufferOption(1);
        ASSERT_TRUE(CreateDirectDrawObject());
        ASSERT_TRUE(SetUpVideoMode(6));
        ASSERT_TRUE(MakeTexture(kFontImage, 256, 256, FontTexel));
        ASSERT_TRUE(MakeTexture(kHUDFontsImage, 256, 256, [](int x, int y) {
            return (x / 16 + y / 24) % 2 ? 0xFFE000u : (((x & 15) > 3 && (y % 24) > 5) ? 0x30A0FFu : 0x202020u);
        }));
        ASSERT_TRUE(MakeTexture(kParticleImage, 64, 64, [](int x, int y) {
            const int dx = x - 32, dy = y - 32;
            const int d = dx * dx + dy * dy;
            return d < 900 ? 0xFFFFFFu - static_cast<uint32_t>(d / 4) * 0x010101u : 0u;
        }));
        ASSERT_TRUE(MakeTexture(kBurningImage, 32, 32, [](int x, int y) { return ((x ^ y) & 8) ? 0xFF8020u : 0x401000u; }));
        ASSERT_TRUE(MakeTexture(kNoiseImage, 32, 32, [](int x, int y) {
            const uint32_t v = static_cast<uint32_t>((x * 73 + y * 151 + x * y * 7) & 255);
            return v * 0x010101u;
        }));
        ASSERT_TRUE(MakeTexture(kNumbersImage, 256, 104, Gradient));
        ASSERT_TRUE(MakeTexture(kWaterImage, 64, 64, [](int x, int y) {
            return ((x / 8 + y / 8) & 1) ? 0x3060C0u : 0x80C0FFu;
        }));
        ASSERT_TRUE(MakeTexture(kMarineHUDImage, 256, 256, [](int x, int y) {
            if (x < 130 && y < 130) return ((x - 65) * (x - 65) + (y - 65) * (y - 65) < 4000) ? 0x30C050u : 0u;
            return ((x + y) & 4) ? 0x50FF70u : 0x103018u;
        }));
        SetImageTextureLookup(Lookup);
        HUDImages images;
        images.HUDFonts = kHUDFontsImage;
        images.Particles = kParticleImage;
        images.Burning = kBurningImage;
        images.StaticNoise = kNoiseImage;
        images.ZharkrinNumbers = kNumbersImage;
        images.MarineHUD = kMarineHUDImage;
        images.Water = {kWaterImage, kWaterImage};
        SetHUDImagesForTesting(images);
        SetSmallFontImageForTesting(kFontImage);
        SetHUDNameForTesting("marine");
        for (int c = 0; c < 256; ++c) world::SetMenuFontWidth(static_cast<unsigned char>(c), 6 + c % 5);
        world::GameState().Species = world::kSpeciesMarine;
    }
    void TearDown() override {
        SetImageTextureLookup(nullptr);
        for (Made& m : made) {
            if (m.surface) ReleaseDDSurface(m.surface);
            m = Made{};
        }
        SetSmallFontImageForTesting(-1);
        world::ResetMenuFontWidths();
        ResetHUDGraphics();
        shell::SetFrameTimePhaseForTesting(0);
        ResetVisionServices();
        ResetWaterSurfaces();
        world::SetEnvironmentModuleList(0, nullptr);
        world::SetCurrentLevelName(world::kInitialLevelName);
        world::GameState() = world::GameStateRecord{};
        ResetExecuteRenderer();
        ResetDisplay();
        platform::Install(previous_);
    }

    // One frame: the background (a grey ramp and a few bars), then what the case draws.
    test::Picture Draw(const std::function<void()>& draw) {
        ClearZBuffer();
        BeginFrameRendering();
        ClearBackBuffer(DisplayPixel(20, 30, 60));
        EXPECT_TRUE(ExecuteBufferLocked());
        for (int i = 0; i < 4; ++i) {
            DrawColouredRectangle({i * 32, 60, i * 32 + 24, 90}, 60 + 60 * i, 200 - 40 * i, 80, 255);
        }
        FlushAndClearZBuffer();
        draw();
        EndFrameRendering();
        return test::ReadSurface(lpDDSBack());
    }

    void ExpectGolden(const std::string& name, const test::Picture& picture) {
        test::SaveForViewing("primitive_" + name, picture);
        ASSERT_FALSE(test::RefreshGolden("primitive_" + name, picture)) << "golden refreshed";
        const std::optional<test::Picture> golden = test::LoadGolden("primitive_" + name);
        ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, kGoldenPixelsBeyond) << "largest " << d.largest << " mean " << d.meanChannel;
    }

    platform::HeadlessDisplay display_;
    platform::Services previous_;
};

struct GoldenCase {
    const char* name;
    std::function<void()> draw;
};

TEST_F(ScreenPrimitivesTest, EachPrimitiveDrawsItsGoldenPicture) {
    const GoldenCase cases[] = {
        {"menu_widgets",
         [] {
             DrawMenuSliderBar(-20, 4, 0x10000);     // longer than the screen: cut at both sides
             DrawMenuSliderKnob(30, 7, 0x8000);
             DrawMenuFrameBox(8, 24, 60, 30, 0xC000);
             DrawMenuFrameBox(100, 80, 40, 30, 0x10000);  // past the right and bottom edges
         }},
        {"gradient_bar", [] { DrawColourGradientBar(10, 40, 0x10000, 0x8000, 0x4000); }},
        {"screen_tint", [] { DrawScreenTint(0x4000, 0xC02020); }},
        {"burning", [] { DrawBurningOverlay(); }},
        {"damage_marine",
         [] {
             shell::SetFrameTimePhaseForTesting(1600);
             DrawDamageOverlay(160);
         }},
        {"vrask_vision",
         [] {
             shell::SetFrameTimePhaseForTesting(800);
             DrawVraskVisionOverlay();
         }},
        {"invert", [] { DrawInvertScreen(); }},
        {"static_noise", [] { DrawStaticNoiseOverlay(200); }},
        {"zoom_half", [] { DrawZoomTransitionOverlay(0x8000); }},
        {"zoom_full", [] { DrawZoomTransitionOverlay(0x10000); }},
        {"rectangles",
         [] {
             DrawColouredRectangle({-10, -10, 30, 20}, 255, 0, 0, 255);   // past the left and top edges
             DrawColouredRectangle({100, 50, 200, 200}, 0, 255, 0, 255);  // past the right and bottom edges
             DrawColouredRectangle({40, 10, 90, 40}, 0, 0, 255, 128);
             DrawColouredRectangle({40, 50, 90, 50}, 255, 255, 255, 255);  // top equals bottom: nothing
         }},
        {"small_font",
         [] {
             DrawSmallFontText("Kov 42", 2, 2, 0xFFFFFFFFu);
             DrawSmallFontStringCentred("MID", 64, 22, 0xFF80FF80u);
             DrawSmallFontTextClippedTop("TOP", 80, -8, 0xFFFFFF00u);
             DrawSmallFontStringVertical("UP", 110, 90, 0xFF8080FFu);
             DrawSmallFontText("EDGE", 100, 40, 0xFFFFFFFFu);  // runs off the right edge
         }},
        {"hud_numbers",
         [] {
             SetHUDScaleForTesting(0x10000);
             DrawHUDNumber(7, 30, 2, 0xFFFFFFFFu);
             DrawHUDNumber(12345, 64, 28, 0xFF5FB327u);
             DrawHUDNumber(654321, 64, 54, 0xFFFF0000u);  // only its last five digits
             DrawHUDText("HP", 110, 4, 0xFFFFFFFFu);
         }},
        {"health_bars",
         [] {
             SetHUDNameForTesting("zharkrin");
             DrawHealthAndArmourDisplay(150, 0);
         }},
        {"water_in_view",
         [] {
             SetVisionMode(0);
             DrawWaterSurface({-150, 150, 200, 800, 100}, 1, 1, kWaterImage, 300);
         }},
        {"water_cut_by_the_view",
         [] {
             // Its near edge lies behind the eye and its sides beyond the view.
             DrawWaterSurface({-900, 900, -200, 600, 60}, 1, 1, kWaterImage, 1800);
         }},
        {"grapple_rope",
         [] {
             std::array<shell::Vector3, kGrappleRopePoints> points;
             for (int i = 0; i < kGrappleRopePoints; ++i) points[static_cast<size_t>(i)] = {-200 + 9 * i, 60 - 2 * i, 300 + 4 * i};
             shell::SetFrameTimePhaseForTesting(300);
             DrawGrappleRope(points, shell::Matrix3{65536, 0, 0, 0, 65536, 0, 0, 0, 65536});
         }},
        {"motion_tracker",
         [] {
             SetUpTrackerForTesting();
             SetMotionTrackerDigits({1, 2, 3, 4});
             DrawMotionTracker(0xC000);
             DrawMotionTrackerBlip(0x8000, 0x4000, 0x10000);
             DrawMotionTrackerBlip(-0x10000, 0x2000, 0x20000);  // cut by the left edge
             DrawWeaponDisplayIcon(120, 10, 1, 255);
         }},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ResetRandom();
        shell::SetFrameTimePhaseForTesting(0);  // each case at the same moment of game time
        ExpectGolden(c.name, Draw(c.draw));
    }
}

// A few pixels of the pictures above worked out by hand, checked in the picture drawn and in the golden,
// so that a golden refreshed from faulty code cannot pass. The background is (20, 30, 60) kept in 16 bits
// (5-6-5, widened by repeating the top bits): (16, 28, 57). Rectangles and the ramp's bars blend in
// mode 4 (source times alpha, added to what is there); the inversion writes 255 minus what is there.
TEST_F(ScreenPrimitivesTest, PixelsWorkedOutByHandAreInTheDrawingAndTheGolden) {
    const struct {
        const char* name;
        std::function<void()> draw;
        int x, y;
        uint32_t rgb;
    } rows[] = {
        // Red, alpha 255, over the background: (16 + 255, 28, 57), the red saturated.
        {"rectangles", [] { DrawColouredRectangle({-10, -10, 30, 20}, 255, 0, 0, 255); }, 5, 5, 0xFF1C39},
        // Blue at alpha 128 adds 128 to the blue: 57 + 128 = 185.
        {"rectangles", [] { DrawColouredRectangle({40, 10, 90, 40}, 0, 0, 255, 128); }, 60, 20, 0x101CB9},
        // A rectangle whose top equals its bottom draws nothing.
        {"rectangles", [] { DrawColouredRectangle({40, 50, 90, 50}, 255, 255, 255, 255); }, 60, 50, 0x101C39},
        // The ramp's first bar, (60, 200, 80) at alpha 255, over the background: (76, 228, 137).
        {"rectangles", [] {}, 2, 65, 0x4CE489},
        // The background inverted: (255 - 16, 255 - 28, 255 - 57).
        {"invert", [] { DrawInvertScreen(); }, 1, 1, 0xEFE3C6},
        // The tint at fade 0x4000 has alpha 255 - 0x40 = 191 and blends in mode 1 (source times alpha, what is
        // there times 255 - alpha): red (192 * 191 + 16 * 64) / 255 = 148, green (32 * 191 + 28 * 64) / 255 = 31,
        // blue (32 * 191 + 57 * 64) / 255 = 38; in 5-6-5 (148, 28, 33).
        {"screen_tint", [] { DrawScreenTint(0x4000, 0xC02020); }, 1, 1, 0x941C21},
        // Over the ramp's first bar (76, 228, 137): (192 * 191 + 76 * 64) / 255 = 163, 81, 58.
        {"screen_tint", [] { DrawScreenTint(0x4000, 0xC02020); }, 2, 65, 0xA3513A},
        // The gradient bar is opaque; step i of 255 is gamma(i) times (1, 1/2, 1/4), and the neutral gamma
        // leaves i as it is. Half way across, i = 127.5: (128, 64, 32); in 5-6-5 (132, 65, 33).
        {"gradient_bar", [] { DrawColourGradientBar(10, 40, 0x10000, 0x8000, 0x4000); }, 64, 20, 0x844121},
        // Its first steps are near black; above its top the background stays.
        {"gradient_bar", [] { DrawColourGradientBar(10, 40, 0x10000, 0x8000, 0x4000); }, 1, 20, 0x000000},
        {"gradient_bar", [] { DrawColourGradientBar(10, 40, 0x10000, 0x8000, 0x4000); }, 64, 5, 0x101C39},
        // The zoom half way: the numbers' sheet (texel (x, y) = (2x, 2y, 64), 256 by 104) from u 0.2 to 0.8
        // at alpha round(1.5 * 64) = 96, mode 1. At x = 40, u = 0.2 + 0.6 * 40.5 / 128 = 0.39, texel 99.3:
        // red 198.6, blended (198.6 * 96 + 16 * 159) / 255 = 85. v is 1, on the seam of the wrapped sheet,
        // so the filter averages its last row (206) and first (0): green (103 * 96 + 28 * 159) / 255 = 56,
        // blue (64 * 96 + 57 * 159) / 255 = 60; in 5-6-5 (82, 56, 57).
        {"zoom_half", [] { DrawZoomTransitionOverlay(0x8000); }, 40, 20, 0x553C3C},
    };
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8) return false;
        return true;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.x) + "," + std::to_string(row.y));
        const test::Picture drawn = Draw(row.draw);
        EXPECT_TRUE(near(drawn.At(row.x, row.y), row.rgb)) << std::hex << drawn.At(row.x, row.y);
        const std::optional<test::Picture> golden = test::LoadGolden(std::string("primitive_") + row.name);
        ASSERT_TRUE(golden);
        EXPECT_TRUE(near(golden->At(row.x, row.y), row.rgb)) << std::hex << golden->At(row.x, row.y);
    }
}

TEST(ScreenClipTest, PolygonsAreCutAtEveryEdgeOfTheScreen) {
    auto quad = [](float l, float t, float r, float b) {
        std::vector<platform::TLVertex> q(4);
        const float xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b}, us[4] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            q[static_cast<size_t>(i)].sx = xs[i];
            q[static_cast<size_t>(i)].sy = ys[i];
            q[static_cast<size_t>(i)].tu = us[i];
        }
        return q;
    };
    const struct {
        const char* name;
        std::vector<platform::TLVertex> in;
        size_t count;
        float minX, maxX, minY, maxY;
    } rows[] = {
        {"inside", quad(10, 10, 50, 50), 4, 10, 50, 10, 50},
        {"past the left", quad(-20, 10, 20, 50), 4, 0, 20, 10, 50},
        {"past the right", quad(100, 10, 200, 50), 4, 100, 128, 10, 50},
        {"past the top", quad(10, -30, 50, 20), 4, 10, 50, 0, 20},
        {"past the bottom", quad(10, 80, 50, 300), 4, 10, 50, 80, 96},
        {"past every edge", quad(-50, -50, 500, 500), 4, 0, 128, 0, 96},
        {"wholly outside", quad(200, 10, 300, 50), 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<platform::TLVertex> out(row.in.size() + 4);
        const size_t n = ClipPolygonToRectangle(row.in, out, 0, 0, 128, 96);
        ASSERT_EQ(n, row.count);
        if (!n) continue;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (size_t i = 0; i < n; ++i) {
            minX = std::min(minX, out[i].sx);
            maxX = std::max(maxX, out[i].sx);
            minY = std::min(minY, out[i].sy);
            maxY = std::max(maxY, out[i].sy);
        }
        EXPECT_FLOAT_EQ(minX, row.minX);
        EXPECT_FLOAT_EQ(maxX, row.maxX);
        EXPECT_FLOAT_EQ(minY, row.minY);
        EXPECT_FLOAT_EQ(maxY, row.maxY);
    }
    // Texture coordinates follow the cut: half of the quad across the left edge keeps half its texture.
    std::vector<platform::TLVertex> out(8);
    ASSERT_EQ(ClipPolygonToRectangle(quad(-10, 0, 10, 10), out, 0, 0, 128, 96), 4u);
    EXPECT_FLOAT_EQ(out[0].tu, 0.5f);
}

TEST(ScreenClipTest, FadesGiveTheAlphasOfWidgetsAndTints) {
    const struct {
        int32_t fade, menu, tint;
    } rows[] = {{-5, 0, 255}, {0, 0, 255}, {0x8000, 128, 127}, {0xFFFF, 255, 0}, {0x10000, 255, 0}, {0x30000, 255, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(MenuFadeAlpha(row.fade), row.menu) << row.fade;
        EXPECT_EQ(TintFadeAlpha(row.fade), row.tint) << row.fade;
    }
}

TEST_F(ScreenPrimitivesTest, ASpaceDrawsNothingInEitherFont) {
    BeginFrameRendering();
    const int32_t before = RenderedTriangleCount();
    DrawHUDFontChar(HUDCharacter{' ', 10, 10});
    DrawTextprintCharQuad(' ', 10, 10);
    EXPECT_EQ(RenderedTriangleCount(), before);
    DrawHUDFontChar(HUDCharacter{'A', 10, 10});
    DrawTextprintCharQuad('A', 10, 10);
    EXPECT_EQ(RenderedTriangleCount(), before + 4);
    EndFrameRendering();
}

// The triangle instructions of the recorded runs, as their record counts, and whether each run's
// triangle records started on an 8-byte boundary.
struct TriangleRuns {
    std::vector<int> counts;
    bool aligned = true;
};

TriangleRuns TrianglesOf(const std::vector<platform::RecordedExecute>& runs) {
    TriangleRuns out;
    for (const platform::RecordedExecute& run : runs) {
        test::WalkInstructions(run, [&out](uint8_t op, int count, size_t at) {
            if (op != platform::kOpTriangle) return;
            out.counts.push_back(count);
            if (count == 450 && (at + 4) % 8 != 0) out.aligned = false;
        });
    }
    return out;
}

TEST_F(ScreenPrimitivesTest, APatchWhollyInViewIsOneInstructionOf450AlignedTriangles) {
    BeginFrameRendering();
    display_.Device().TakeRecordedExecutes();
    DrawWaterSurface({-150, 150, 200, 800, 100}, 1, 1, kWaterImage, 300);
    EndFrameRendering();
    const TriangleRuns runs = TrianglesOf(display_.Device().TakeRecordedExecutes());
    std::vector<int> drawn;
    for (int c : runs.counts) {
        if (c) drawn.push_back(c);
    }
    EXPECT_EQ(drawn, std::vector<int>{450});
    EXPECT_TRUE(runs.aligned);
    EXPECT_EQ(GetWaterSurfaceState().PatchWidth, 300);
    EXPECT_FLOAT_EQ(GetWaterSurfaceState().TextureScaleU, 4.0f / 300.0f);
}

TEST_F(ScreenPrimitivesTest, APatchWithACornerBehindTheEyeTakesTheClippedPath) {
    BeginFrameRendering();
    display_.Device().TakeRecordedExecutes();
    DrawWaterSurface({-300, 300, -200, 600, 100}, 1, 1, kWaterImage, 600);
    EndFrameRendering();
    EXPECT_FALSE(WaterMesh()[0].InView);
    const TriangleRuns runs = TrianglesOf(display_.Device().TakeRecordedExecutes());
    int total = 0;
    for (int c : runs.counts) total += c;
    EXPECT_GT(total, 0);
    for (int c : runs.counts) EXPECT_LT(c, 450);
}

TEST_F(ScreenPrimitivesTest, LevelWaterIsDrawnOnlyWhereTheLevelAndAVisibleModuleCallForIt) {
    world::Module well;
    well.Name = "well03";
    world::Module other;
    other.Name = "well09";
    world::DisplayBlock* shown = reinterpret_cast<world::DisplayBlock*>(&other);
    well.DisplayPtr = shown;
    other.DisplayPtr = shown;
    world::Module* list[] = {&other, &well, nullptr};
    world::SetEnvironmentModuleList(0, list);
    world::GameState().Environment = 0;
    struct Row {
        const char* level;
        bool wellVisible;
        bool drawn;
    };
    const Row rows[] = {{"fall", true, true}, {"fall_m", true, true}, {"fall", false, false}, {"hangar", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        ASSERT_TRUE(world::SetCurrentLevelName(row.level));
        well.DisplayPtr = row.wellVisible ? shown : nullptr;
        ResetWaterSurfaces();
        DrawLevelWaterSurfaces();
        EXPECT_EQ(GetWaterSurfaceState().PatchWidth != 0, row.drawn);
        if (row.drawn) {
            EXPECT_EQ(GetWaterSurfaceState().PatchWidth, 19288 / 4);
            EXPECT_EQ(GetWaterSurfaceState().TextureOriginX, 68581);
        }
    }
}

TEST_F(ScreenPrimitivesTest, WaterIsTintedByTheVisionMode) {
    const struct {
        int32_t mode;
        uint32_t rgb;
    } rows[] = {{0, 0xFFFFFF}, {2, 0x003300}, {3, 0x00001C}, {5, 0x00001C}};
    for (const auto& row : rows) {
        SetVisionMode(row.mode);
        DrawWaterPatch(0, 0, 100);
        EXPECT_EQ(WaterMesh()[0].Colour, 0x80000000u | row.rgb) << row.mode;
    }
}

}  // namespace
}  // namespace kov::render
