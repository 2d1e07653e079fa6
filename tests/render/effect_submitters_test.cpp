// The effect submitters on the headless display: decal and particle colours, depths and textures by
// kind, the rain drop, the light level, the sky pass's clear rules, polygons of more than eight
// vertices, and a golden picture of them together.
#include "render/effect_submitters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "level/setup_records.h"
#include "objects/inanimate_objects.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "platform/execute_buffer.h"
#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "player/player_status.h"
#include "render/cameras.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/decals.h"
#include "render/frame_render.h"
#include "render/particle_kinds.h"
#include "render/render_api.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/debug_display.h"
#include "shell/game_console.h"
#include "tests/render/effects_scene.h"
#include "tests/render/picture.h"
#include "tests/render/render_scene.h"
#include "tests/render/scene_fixture.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

using platform::RecordedExecute;

// A pixel counts against the golden picture when it differs by more than this, and the picture
// still passes with up to kGoldenPixelsBeyond such pixels.
constexpr int kGoldenTolerance = 8;
constexpr int kGoldenPixelsBeyond = 4;

using test::TexelVertex;

// One z serves the whole square, so the tests can work out sz and rhw from that number alone: at z
// = 200 they expect rhw = 1/200.
std::vector<ClipVertex> Square(float x0, float y0, float x1, float y1, int32_t z) {
    return test::TexelSquare(x0, y0, x1, y1, z);
}

class EffectSubmittersTest : public test::HeadlessSceneTest {
protected:
    // The base set-up must run first. A fatal failure in it ends only that function, so it is
    // tested for here before anything touches the display. Both image numbers point at the checker
    // because the submitters drop textured polygons whose image has no texture.
    void SetUp() override {
        test::HeadlessSceneTest::SetUp();
        if (HasFatalFailure()) return;
        SetParticleImageNumber(test::kCheckerImage);
        SetDecalImageNumber(test::kCheckerImage);
        logWas_ = shell::ServiceCallLogEnabled();
        shell::EnableServiceCallLog(true);
        // Throws away whatever was logged earlier, so a test reads back only the calls it caused
        // itself.
        shell::TakeServiceCalls();
    }
    // The settings undone here are global and would leak into the next test: images, vision mode,
    // view, renderer settings, no-clear flag, debug flags and bonus mode. A test may therefore
    // change them and leave without restoring them. The base tear-down comes last, mirroring
    // SetUp.
    void TearDown() override {
        shell::TakeServiceCalls();
        shell::EnableServiceCallLog(logWas_);
        ResetEffectImages();
        ResetVisionServices();
        ResetFrameRender();
        ResetViewTransform();
        ResetRendererSettings();
        player::SetPlayerStatusNoClearFlag(false);
        shell::SetDebugDisplayFlags(0);
        world::SetBonusMode(world::kBonusModeNone);
        test::HeadlessSceneTest::TearDown();
    }

    // The vertices of the one buffer the frame ran.
    std::vector<platform::TLVertex> FrameVertices() {
        // Taking the records also removes them, so this is called once per frame, after
        // EndFrameRendering. A frame that queued nothing is still expected to run one buffer,
        // which is why the rows with 0 vertices use it too.
        const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value. The empty case is therefore handled by hand below.
        EXPECT_EQ(runs.size(), 1u);
        std::vector<platform::TLVertex> out;
        if (runs.empty()) return out;
        AppendRunVertices(runs[0], out);
        return out;
    }

    // Whether the call log was on before the test. If SetUp leaves early, TearDown still runs and
    // uses this default.
    bool logWas_ = false;
};

// Each row draws one square at depth 200 in a frame of its own and checks the first vertex. A row
// with 0 vertices expects the kind to be refused, and its colour and translucency are then not
// looked at. Kind 10 is refused as past the table, so the highest usable decal kind is 9.
TEST_F(EffectSubmittersTest, DecalsByKind) {
    const struct Row {
        const char* name;
        int32_t kind;
        int32_t vision;
        bool texture;
        int vertices;
        uint32_t colour;
        int32_t translucency;
    } rows[] = {
        {"kind 0 draws nothing", 0, 0, true, 0, 0, 0},
        {"blood, grey", 1, 0, true, 4, 0xFF808080, 2},
        {"blood in vision mode 5", 1, 5, true, 4, 0xFF000000, 2},
        // Lit kinds take the light at the centre: none here, so the least level, 2560.
        {"lit kind 4", 4, 0, true, 4, 0x80090900, 4},
        {"kind 8 is untextured", 8, 0, false, 4, 0x40FFFFC0, 4},
        {"a kind past the table", 10, 0, true, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // The vision mode stays set from one row to the next, so it is set for each row, including
        // those that want 0.
        SetVisionMode(r.vision);
        BeginFrameRendering();
        SubmitDecalPolygon(r.kind, {0, 0, 0}, Square(10, 10, 30, 30, 200));
        // Read while the frame is still open, straight after the decal has chosen its mode.
        const int32_t mode = CurrentTranslucencyMode();
        EndFrameRendering();
        const std::vector<platform::TLVertex> v = FrameVertices();
        // ASSERT stops the test here on a wrong count, since the checks below index into v.
        ASSERT_EQ(static_cast<int>(v.size()), r.vertices) << r.name;
        if (v.empty()) continue;
        // A lit channel is the colour times the light level over 65536, rounded down: with no
        // light about, 255 x 2560 / 65536 = 9.96 gives the 09 of kind 4. The alpha, 0x80, is not
        // dimmed.
        EXPECT_EQ(v[0].colour, r.colour) << r.name;
        EXPECT_EQ(v[0].specular, 0u) << r.name;
        EXPECT_EQ(mode, r.translucency) << r.name;
        // Nearer than a wall polygon at the same depth: 1 - 64 / (200 - 50).
        EXPECT_FLOAT_EQ(v[0].sz, 1.0f - 64.0f / 150.0f) << r.name;
        // The bias of 50 moves only the depth used for hiding. The perspective term keeps the true
        // depth of 200, so a decal wins over its wall without its texture shifting.
        EXPECT_FLOAT_EQ(v[0].rhw, 1.0f / 200.0f) << r.name;
        if (r.texture) {
            EXPECT_FLOAT_EQ(v[2].tu, 7.5f / 8.0f) << r.name;
        }
    }
}

TEST_F(EffectSubmittersTest, ADecalWithoutItsTextureOrTooNearStaysSane) {
    // No texture exists for image 99, so the textured kind 1 must queue nothing. The exact count
    // of 4 further down also shows that it added nothing to the frame it shares with the second
    // decal.
    SetDecalImageNumber(99);
    BeginFrameRendering();
    SubmitDecalPolygon(1, {0, 0, 0}, Square(10, 10, 30, 30, 200));
    EXPECT_EQ(QueuedVertexCount(), 0);
    // Flat kinds need no texture; nearer than the bias the depth stays in range.
    SubmitDecalPolygon(9, {0, 0, 0}, Square(10, 10, 30, 30, 40));
    EndFrameRendering();
    const std::vector<platform::TLVertex> v = FrameVertices();
    ASSERT_EQ(v.size(), 4u);
    for (const platform::TLVertex& t : v) EXPECT_GE(t.sz, 0.0f);
}

// The colour comes from one of three places: the record's own, the record's own dimmed by the
// light, or the kind's colour dimmed by the light. The own colour 0x80123456 is chosen so that a
// row shows which was used. Kind 39 is refused, so the highest usable particle kind is 38.
TEST_F(EffectSubmittersTest, ParticlesByKind) {
    const struct Row {
        const char* name;
        int32_t kind;
        int32_t vision;
        uint32_t own;
        int vertices;
        uint32_t colour;
        float sz;  // < 0: 1 - near / z
    } rows[] = {
        {"unlit kind 0 keeps its own colour", 0, 0, 0x80123456, 4, 0x80123456, -1},
        {"lit blood takes the kind's colour, lit", 1, 0, 0x80123456, 4, 0x80090900, -1},
        {"blood is unlit in vision mode 4", 1, 4, 0x80123456, 4, 0x80123456, -1},
        {"kind 3 is lit in its own colour", 3, 0, 0xFF808080, 4, 0xFF050505, -1},
        {"a flare is nearest", 28, 0, 0xFFFFFFFF, 4, 0xFFFFFFFF, 0.0f},
        {"a star is farthest", 29, 0, 0xFFFFFFFF, 4, 0xFFFFFFFF, 1.0f},
        {"a kind past the table", 39, 0, 0xFFFFFFFF, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SetVisionMode(r.vision);
        ParticleDrawRecord particle;
        particle.ParticleKind = r.kind;
        particle.Colour = r.own;
        BeginFrameRendering();
        SubmitParticlePolygon(particle, Square(10, 10, 30, 30, 200));
        EndFrameRendering();
        const std::vector<platform::TLVertex> v = FrameVertices();
        ASSERT_EQ(static_cast<int>(v.size()), r.vertices) << r.name;
        if (v.empty()) continue;
        // For kind 3, 128 x 2560 / 65536 is exactly 5, hence 0xFF050505. Lit blood ends at
        // 0x80090900, which has nothing left of the record's 0x123456.
        EXPECT_EQ(v[0].colour, r.colour) << r.name;
        // Particles carry a full specular alpha, where decals leave the whole specular word at 0.
        EXPECT_EQ(v[0].specular, 0xFF000000u) << r.name;
        // There is no bias here as there is for decals: 1 - 64/200 = 0.68 at the true depth. Kinds
        // 28 and 29 are pinned to the two ends of the depth range although their vertices also lie
        // at 200, and their rhw still follows the 200.
        EXPECT_FLOAT_EQ(v[0].sz, r.sz < 0 ? 1.0f - 64.0f / 200.0f : r.sz) << r.name;
        EXPECT_FLOAT_EQ(v[0].rhw, 1.0f / 200.0f) << r.name;
    }
}

TEST_F(EffectSubmittersTest, AParticleWhoseImageHasNoTextureDrawsNothing) {
    SetParticleImageNumber(99);
    BeginFrameRendering();
    SubmitParticlePolygon(ParticleDrawRecord{}, Square(10, 10, 30, 30, 200));
    // Counted before the frame ends, while the queue still belongs to this polygon.
    EXPECT_EQ(QueuedVertexCount(), 0);
    EndFrameRendering();
}

// Bonus mode 16 makes the colour channels unpredictable, so only the alpha can be checked: 0x80,
// the same as kind 4 has in DecalsByKind.
TEST_F(EffectSubmittersTest, TheRandomColourModeKeepsTheKindsAlpha) {
    world::SetBonusMode(16);
    BeginFrameRendering();
    SubmitDecalPolygon(4, {0, 0, 0}, Square(10, 10, 30, 30, 200));
    EndFrameRendering();
    const std::vector<platform::TLVertex> v = FrameVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour >> 24, 0x80u);
}

// The drop is one triangle. Its tip is the previous point passed as the second argument, and its
// base runs from Position + Offset to Position - Offset. Here that is a tip at (0, 0, 100) and a
// base from x = 20 to x = -20 at depth 400.
TEST_F(EffectSubmittersTest, ARainDropIsAStreakFromWhereItWas) {
    // No view: view space is world space.
    ParticleDrawRecord drop;
    drop.Position = {0, 100, 400};
    drop.Offset = {20, 0, 0};
    BeginFrameRendering();
    // The two refused calls differ from the good one only in the previous point, so it is that
    // point, not the drop's Position, that decides whether anything is drawn.
    DrawRainDrop(drop, {200, 0, 100});  // outside the pyramid: |x| > z
    DrawRainDrop(drop, {0, 0, 0});      // at the eye
    EXPECT_EQ(QueuedVertexCount(), 0);
    DrawRainDrop(drop, {0, 0, 100});
    EXPECT_EQ(CurrentTranslucencyMode(), 1);
    EndFrameRendering();
    const std::vector<platform::TLVertex> v = FrameVertices();
    ASSERT_EQ(v.size(), 3u);
    const SubmitterView& view = GetSubmitterView();
    // The plain projection: scale * x / z + centre, without the + 1 of the polygons.
    EXPECT_FLOAT_EQ(v[0].sx, static_cast<float>(view.CentreX));
    EXPECT_FLOAT_EQ(v[1].sx, static_cast<float>(view.ScaleX * 20 / 400 + view.CentreX));
    EXPECT_FLOAT_EQ(v[2].sx, static_cast<float>(view.ScaleX * -20 / 400 + view.CentreX));
    EXPECT_FLOAT_EQ(v[1].sy, static_cast<float>(view.ScaleY * 100 / 400 + view.CentreY));
    // The tip has no red and the base is white, at the same low alpha of 0x20, so the colour
    // shifts along the streak.
    EXPECT_EQ(v[0].colour, 0x2000FFFFu);
    EXPECT_EQ(v[1].colour, 0x20FFFFFFu);
    EXPECT_EQ(v[2].colour, 0x20FFFFFFu);
    EXPECT_FLOAT_EQ(v[0].sz, 1.0f - 64.0f / 100.0f);
    EXPECT_EQ(v[0].rhw, 0.0f);
}

// A light's brightness falls off linearly to nothing at its range, the lights of the drawn blocks
// add up, and the sum is held between kMinimumLightLevel and 65536. The lights sit on the x axis
// so that distances can be read off directly.
TEST_F(EffectSubmittersTest, TheLightLevelAtAPoint) {
    world::LightBlock near{.LightWorld = {500, 0, 0}, .LightBright = 40000, .LightRange = 1000};
    world::LightBlock bright{.LightWorld = {0, 0, 0}, .LightBright = 60000, .LightRange = 1000};
    world::DisplayBlock lit;
    lit.ObLightCount = 1;
    lit.ObLightList[0] = &near;
    world::DisplayBlock dark;
    world::DisplayBlock* one[] = {&lit};
    world::DisplayBlock* none[] = {&dark};

    EXPECT_EQ(GetLightLevelAtPoint({0, 0, 0}), kMinimumLightLevel) << "nothing drawn";
    // The list refers to the blocks themselves, so the changes made to lit further down take
    // effect without setting the list again.
    SetDrawnDisplayBlocks(one);
    // 500 of the 1000 range is used up, leaving half of 40000.
    EXPECT_EQ(GetLightLevelAtPoint({0, 0, 0}), 20000) << "half way to the edge of its range";
    // The light is at x = 500, so the distance is 1100 against a range of 1000.
    EXPECT_EQ(GetLightLevelAtPoint({-600, 0, 0}), kMinimumLightLevel) << "out of range";
    lit.ObLightCount = 2;
    lit.ObLightList[1] = &bright;
    // The second light is at the point itself and gives its full 60000. With the 20000 of the
    // first that makes 80000, which is cut to 65536.
    EXPECT_EQ(GetLightLevelAtPoint({0, 0, 0}), 65536) << "capped at 1.0";
    // A light count past the list is not read past it.
    lit.ObLightCount = 1000;
    EXPECT_EQ(GetLightLevelAtPoint({0, 0, 0}), 65536);
    // The frame's list keeps at most its bound.
    std::vector<world::DisplayBlock*> crowd(kMaxOnScreenBlocks + 10, &dark);
    SetDrawnDisplayBlocks(crowd);
    EXPECT_EQ(NumDrawnDisplayBlocks(), kMaxOnScreenBlocks);
    // The one block left has no lights, so whatever level comes back below must be the view's
    // ambient one, taken from word 15 of its settings.
    SetDrawnDisplayBlocks(none);
    VDB* view = AddActiveVDB();
    int32_t words[kVDBSettingWords] = {};
    words[15] = 30000;
    ConfigureVDB(view, words);
    EXPECT_EQ(GetLightLevelAtPoint({0, 0, 0}), 30000) << "the ambient level";
}

// The rows fix an order of precedence as well as the single rules. Game modes 9 and 10 win over
// everything set beside them, wireframe wins over the debug flag and the sky, the debug flag wins
// over the sky, and a visible sky clears even when the player's no-clear flag is set.
TEST_F(EffectSubmittersTest, TheSkyPassClearRules) {
    // One module that shows the sky, seen directly by the camera.
    world::Module skyModule;
    skyModule.Flags = kModuleShowsSky;
    world::VisibilityEntry entries[2];
    // The module lists itself as visible, so marking its list for the camera marks the module. The
    // second entry is just the end mark, yet VisibilityCount includes it.
    entries[0].ModulePtr = &skyModule;
    entries[1].EndFlag = 1;
    skyModule.VisibilityList = entries;
    skyModule.VisibilityCount = 2;
    world::Module* modules[] = {&skyModule, nullptr};
    const int32_t environment = world::GameState().Environment;
    world::SetEnvironmentModuleList(environment, modules);
    // The arrays are made for the module list set just above, and the marks below need them, so
    // these three calls must stay in this order.
    ASSERT_EQ(world::AllocateModuleVisArrays(), 1);
    world::MarkVisibilityList(&skyModule, world::kCameraVisible);
    world::DisplayBlock inSky;
    inSky.ObOwnerModule = &skyModule;
    world::DisplayBlock* blocks[] = {&inSky};

    // Painted into the back buffer before the sky pass. Finding it again afterwards shows that the
    // pass did not clear.
    constexpr int32_t kUntouched = 0x1234;
    const struct Row {
        const char* name;
        int32_t bonus;
        int32_t wireframe;
        uint32_t debug;
        bool sky;
        bool noClear;
        int32_t expected;  // the colour left in the back buffer
        bool stars;
    } rows[] = {
        {"plain: cleared to black", world::kBonusModeNone, 0, 0, false, false, 0, false},
        {"game mode 9 draws no sky", 9, 0, 0, false, false, kUntouched, false},
        {"game mode 10 draws no sky", 10, 1, 0, true, false, kUntouched, false},
        {"wireframe only clears", world::kBonusModeNone, 2, kDebugFlatSky, true, false, 0, false},
        {"the debug flag clears to 2016", world::kBonusModeNone, 0, kDebugFlatSky, true, false,
         kFlatSkyColour, false},
        {"a sky module: cleared, stars and clouds", world::kBonusModeNone, 0, 0, true, true, 0, true},
        {"the player's no-clear flag", world::kBonusModeNone, 0, 0, false, true, kUntouched, false},
        {"game mode 19 ignores no-clear", 19, 0, 0, false, true, 0, false},
    };
    for (const Row& r : rows) {
        // The expected colour is painted and read back first, so that the comparison is between
        // two pixels that went through the same conversion. The raw 16-bit number need not equal
        // what ReadSurface returns.
        ClearBackBuffer(r.expected);
        const uint32_t wanted = test::ReadSurface(lpDDSBack()).At(1, 1);
        world::SetBonusMode(r.bonus);
        GetRendererSettings().WireframeMode = r.wireframe;
        shell::SetDebugDisplayFlags(r.debug);
        // The module stays marked as visible for the whole table. What turns the sky on or off is
        // whether a block owned by it is among the drawn ones.
        SetDrawnDisplayBlocks(r.sky ? std::span<world::DisplayBlock* const>(blocks)
                                    : std::span<world::DisplayBlock* const>());
        player::SetPlayerStatusNoClearFlag(r.noClear);
        ClearBackBuffer(kUntouched);
        // Drops earlier log entries, so the names found below come from DrawSky alone.
        shell::TakeServiceCalls();
        DrawSky();
        EXPECT_EQ(test::ReadSurface(lpDDSBack()).At(1, 1), wanted) << r.name;
        const std::vector<std::string> calls = shell::TakeServiceCalls();
        const bool stars = std::find(calls.begin(), calls.end(), "DrawStarfield") != calls.end();
        const bool clouds = std::find(calls.begin(), calls.end(), "DrawSkyClouds") != calls.end();
        EXPECT_EQ(stars, r.stars) << r.name;
        EXPECT_EQ(clouds, r.stars) << r.name;
    }
    // The modules and their list are locals of this test, so the environment must let go of them
    // before they go out of scope.
    world::DeallocateModuleVisArrays();
    world::SetEnvironmentModuleList(environment, nullptr);
}

// Polygons the clippers leave with 9 or more vertices are drawn whole, as fans.
TEST_F(EffectSubmittersTest, PolygonsOfManyVerticesAreDrawnWhole) {
    // 9 is the first count past eight vertices, and kMaxPolygonVertices is the largest that is
    // accepted.
    for (int n : {9, kMaxPolygonVertices}) {
        std::vector<ClipVertex> polygon;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            polygon.push_back(test::ScreenVertex(static_cast<float>(48 + 30 * std::cos(a)),
                                                 static_cast<float>(36 + 30 * std::sin(a)), 100, 0xFFFFFFFF));
        }
        // Starting from black lets any non-zero pixel count as covered.
        ClearBackBuffer(0);
        BeginFrameRendering();
        SubmitGouraudPolygon(RenderPolygonHeader{}, polygon);
        // A fan of n vertices has n - 2 triangles, so 7 for the first polygon.
        EXPECT_EQ(RenderedTriangleCount(), n - 2) << n;
        EndFrameRendering();
        display_.Device().TakeRecordedExecutes();
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        // Points just inside every edge are covered, not only those of the first triangle.
        for (int i = 0; i < n; ++i) {
            // The half step aims at the middle of edge i. With 9 vertices on a radius of 30 that
            // middle lies about 28.2 from the centre, so a point at 24 is inside by some four
            // pixels and rounding cannot push it out.
            const double a = 6.283185307179586 * (i + 0.5) / n;
            const int x = static_cast<int>(48 + 24 * std::cos(a));
            const int y = static_cast<int>(36 + 24 * std::sin(a));
            EXPECT_NE(picture.At(x, y), 0u) << n << " vertices, edge " << i;
        }
    }
    // More than the clippers can leave is refused rather than written past the triangle list.
    std::vector<ClipVertex> tooMany(kMaxPolygonVertices + 1, test::ScreenVertex(5, 5, 100, ~0u));
    BeginFrameRendering();
    SubmitGouraudPolygon(RenderPolygonHeader{}, tooMany);
    EXPECT_EQ(QueuedVertexCount(), 0);
    EndFrameRendering();
}

TEST_F(EffectSubmittersTest, SubmittersProjectWithTheCurrentView) {
    VDB* view = AddActiveVDB();
    // centre (10, 20), scale 5, clip rectangle 8..40 x 4..30
    const int32_t words[kVDBSettingWords] = {0, 0, 0, 10, 20, 5, 5, 0, 8, 40, 4, 30, 0, 0, 0, 0};
    ConfigureVDB(view, words);
    SetActiveVDB(view);
    // Coordinates not set below are taken as 0, so centre lies on the view axis and must land on
    // the projection centre.
    ClipVertex inside, beyond, centre;
    inside.X = 100;
    inside.Z = beyond.Z = centre.Z = 60;
    beyond.X = 1000;
    beyond.Y = -1000;
    BeginFrameRendering();
    SubmitGouraudPolygon(RenderPolygonHeader{}, std::vector<ClipVertex>{inside, beyond, centre});
    EndFrameRendering();
    const std::vector<platform::TLVertex> v = FrameVertices();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].sx, 20.0f) << "(5 + 1) x 100 / 60 + 10";
    EXPECT_FLOAT_EQ(v[0].sy, 20.0f);
    // Unclamped, x would be 6 x 1000 / 60 + 10 = 110 and y would be 6 x -1000 / 60 + 20 = -80. The
    // clip rectangle holds them at 40 and 4.
    EXPECT_FLOAT_EQ(v[1].sx, 40.0f) << "clamped to the view's clip rectangle";
    EXPECT_FLOAT_EQ(v[1].sy, 4.0f);
    EXPECT_FLOAT_EQ(v[2].sx, 10.0f);
    // The point is nearer than the near distance, so this is slightly negative, about -0.067. A
    // plain polygon keeps that value, unlike the near decal tested above.
    EXPECT_FLOAT_EQ(v[2].sz, 1.0f - 64.0f / 60.0f) << "the view's near distance";
}

// One frame of the effect submitters over a cleared sky: a blood decal on a wall at its own depth, an
// untextured decal, an unlit particle, a flare, and a rain drop.
TEST_F(EffectSubmittersTest, TheEffectsDrawTheirGoldenPicture) {
    test::DrawEffectsFrame();
    display_.Device().TakeRecordedExecutes();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    // Saved before the comparison, so the picture can be looked at when the test fails.
    test::SaveForViewing("headless_effects", picture);
    // Rewriting the golden fails the test on purpose: a run that has just replaced the reference
    // has compared nothing.
    ASSERT_FALSE(test::RefreshGolden("effects", picture)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("effects");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, kGoldenPixelsBeyond) << "largest " << d.largest << " mean " << d.meanChannel;
    // The sky pass cleared the back buffer to black, and the untextured decal drew over it.
    EXPECT_EQ(picture.At(94, 2), 0u);
    EXPECT_NE(picture.At(50, 16), 0u);
    // The blood darkens the wall it lies on at the same depth.
    EXPECT_NE(picture.At(3, 3), picture.At(20, 16));
}


// An inanimate object of type 15 is drawn with a ring of 63 particles about it, each a quad; an object
// of another type has none.
TEST_F(EffectSubmittersTest, ATypeFifteenObjectCarriesARingOfParticles) {
    objects::RegisterInanimateObjectKind();
    InitialiseVDBs();
    VDB* vdb = AddActiveVDB();
    ASSERT_NE(vdb, nullptr);
    const int32_t settings[kVDBSettingWords] = {kVDBUseScreenSettings};
    ConfigureVDB(vdb, settings);
    SetActiveVDB(vdb);
    vdb->ViewMatrix = {shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    PrepareViewTransform();
    world::InitialiseMainShapeList();
    // A shape of one point and no polygons adds no vertices of its own, so whatever is counted
    // below comes from the particles. PointCell is a pointer to a pointer, hence the named
    // variable between them.
    shell::Vector3 point{0, 0, 0};
    shell::Vector3* points = &point;
    world::EngineShape shape;
    shape.PointCount = 1;
    shape.PointCell = &points;
    constexpr int32_t kSlot = 20;
    world::SetShapeByIndex(kSlot, &shape);
    // Type 15 must give 63 x 4 = 252 vertices. Type 14 goes through the same steps and must give
    // 0, which also shows that the bare shape draws nothing.
    for (const auto& [type, quads] : {std::pair{15, 63}, std::pair{14, 0}}) {
        objects::InanimateObjectData data;
        data.Type = type;
        world::StrategyBlock sb;
        sb.Kind = static_cast<int32_t>(world::BehaviourKind::InanimateObject);
        sb.BehaviourData = &data;
        world::DisplayBlock block;
        block.ObShapeIndex = kSlot;
        block.ObMatrix = vdb->ViewMatrix;
        // Straight ahead and far enough away for the whole ring to be in view, so no quad is lost
        // or gains vertices by clipping.
        block.ObWorld = {0, 0, 3000};
        block.SBptr = &sb;
        BeginFrameRendering();
        DrawDisplayBlock(&block, vdb);
        EndFrameRendering();
        size_t vertices = 0;
        // Summed over however many buffers were run. FrameVertices is not used because it insists
        // on exactly one.
        for (const RecordedExecute& run : display_.Device().TakeRecordedExecutes()) vertices += run.data.vertexCount;
        EXPECT_EQ(vertices, static_cast<size_t>(4 * quads)) << type;
    }
    // The slot points at the local shape, so the list is emptied before that goes out of scope.
    world::ResetMainShapeList();
    ResetViewTransform();
    InitialiseVDBs();
}

}  // namespace
}  // namespace kov::render
