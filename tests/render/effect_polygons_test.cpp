// The effect polygons: particle quads and streaks, the flare's size and near limit, the star table's
// seeding, the cloud drift, the sphere's topology, and a golden picture of a streak, a spinning sprite
// and a flare drawn through the effect submitters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/effect_polygons.h"
#include "render/effect_submitters.h"
#include "render/frame_render.h"
#include "render/particle_kinds.h"
#include "render/render_api.h"
#include "render/images.h"
#include "npc/kurvanth_npc.h"
#include "objects/explosions.h"
#include "objects/object_effects.h"
#include "objects/particles.h"
#include "objects/rain.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/random.h"
#include "world/module.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/render/picture.h"
#include "tests/render/render_scene.h"
#include "tests/render/scene_fixture.h"
#include "tests/world/world_builder.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/game_state.h"
#include "world/strategy_block.h"

namespace kov::render {
namespace {

using shell::Vector3;

TEST(ParticleQuadTest, StreaksRunBetweenTheirPointsAndSpritesAreSquares) {
    struct Row {
        const char* name;
        int32_t kind;
        Vector3 c, b;
        int32_t size, angle;
        std::array<Vector3, 4> expected;
    };
    // Size 30: the vertical size is 30 x 4/3, 39 or -40 (the 16.16 product rounds down).
    const Row rows[] = {
        {"streak along x", 0, {0, 0, 1000}, {300, 50, 1200}, 30, 0,
         {{{-30, -39, 1000}, {330, 11, 1200}, {330, 89, 1200}, {-30, 39, 1000}}}},
        {"streak along x, backwards", 17, {300, 0, 1000}, {0, 0, 900}, 30, 0,
         {{{330, -39, 1000}, {-30, -39, 900}, {-30, 39, 900}, {330, 39, 1000}}}},
        {"streak along y", 25, {0, 0, 1000}, {10, 200, 1000}, 30, 0,
         {{{-30, -39, 1000}, {30, -39, 1000}, {40, 239, 1000}, {-20, 239, 1000}}}},
        {"streak with coinciding points: a 2s x 2s' square", 35, {5, 5, 800}, {5, 5, 800}, 30, 0,
         {{{-25, -34, 800}, {35, -34, 800}, {35, 44, 800}, {-25, 44, 800}}}},
        {"unrotated sprite", 5, {100, 100, 500}, {}, 30, 0,
         {{{70, 60, 500}, {130, 60, 500}, {130, 139, 500}, {70, 139, 500}}}},
        // A quarter turn (the table's sine and cosine are just short of 1 and 0): (-s, -s) goes to
        // about (s, -s) before the 4/3 stretch.
        {"sprite turned a quarter", 12, {0, 0, 500}, {}, 30, 1024,
         {{{30, -40, 500}, {30, 38, 500}, {-29, 38, 500}, {-29, -40, 500}}}},
    };
    for (const Row& r : rows) {
        const std::array<Vector3, 4> quad = ParticleQuad(r.kind, r.c, r.b, r.size, r.angle);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(quad[static_cast<size_t>(k)], r.expected[static_cast<size_t>(k)])
                << r.name << " corner " << k << ": " << quad[static_cast<size_t>(k)].x << ","
                << quad[static_cast<size_t>(k)].y << "," << quad[static_cast<size_t>(k)].z;
        }
    }
    EXPECT_TRUE(IsStreakParticleKind(34));
    EXPECT_FALSE(IsStreakParticleKind(4));
    EXPECT_TRUE(IsSpinningParticleKind(38));
}

TEST(LightFlareTest, AFlareNeedsDepth64AndCoversAnEighthOfTheScreen) {
    std::array<Vector3, 4> quad;
    EXPECT_FALSE(LightFlareQuad({0, 0, 63}, 640, 480, 320, 240, quad));
    ASSERT_TRUE(LightFlareQuad({0, 0, 64}, 640, 480, 320, 240, quad));
    // Half-sizes 640 x 8192 / 320 = 16384 and (480 << 13) x 4/3 / 240 = 21845, at depth 1.0.
    EXPECT_EQ(quad[0], (Vector3{-16384, -21845, 65536}));
    EXPECT_EQ(quad[2], (Vector3{16384, 21845, 65536}));
    // Off centre: the point is projected to depth 1.0 first.
    ASSERT_TRUE(LightFlareQuad({1000, -500, 2000}, 640, 480, 320, 240, quad));
    EXPECT_EQ(quad[0], (Vector3{32768 - 16384, -16384 - 21845, 65536}));
    EXPECT_FALSE(LightFlareQuad({0, 0, 1000}, 640, 480, 0, 240, quad)) << "a view without a scale";
    // Far to the side at the near limit the projection saturates instead of wrapping.
    ASSERT_TRUE(LightFlareQuad({0x7FFFFFFF, 0, 64}, 640, 480, 320, 240, quad));
    EXPECT_EQ(quad[1].x, 1 << 30);
    EXPECT_LE(quad[0].x, quad[1].x);
}

class EffectStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::ResetRandom();
        ResetEffectPolygons();
    }
    void TearDown() override {
        ResetEffectPolygons();
        shell::ResetFrameTime();
    }
};

TEST_F(EffectStateTest, StarsAreUnitDirectionsWithBrightColoursAndChangeOnlyBetweenLevels) {
    GenerateStarfield();
    const std::vector<Star> first(StarTable().begin(), StarTable().end());
    for (const Star& star : first) {
        const double x = star.Direction.x / 65536.0, y = star.Direction.y / 65536.0, z = star.Direction.z / 65536.0;
        EXPECT_NEAR(x * x + y * y + z * z, 1.0, 0.001);
        EXPECT_EQ(star.Colour >> 24, 0xFFu);
        for (int shift : {0, 8, 16}) {
            const uint32_t channel = (star.Colour >> shift) & 255;
            EXPECT_GE(channel, 127u);
            EXPECT_LE(channel, 254u);
        }
    }
    // Drawing uses the table without drawing from the generators.
    const int next = shell::FastRandom();
    shell::ResetRandom();
    GenerateStarfield();
    EXPECT_EQ(shell::FastRandom(), next) << "the same generator state leaves the same table";
    EXPECT_EQ(StarTable()[17].Direction, first[17].Direction);
    // The next level reseeds from the main generator: another sky.
    GenerateStarfield();
    int same = 0;
    for (int i = 0; i < kStarCount; ++i) same += StarTable()[static_cast<size_t>(i)].Direction == first[static_cast<size_t>(i)].Direction;
    EXPECT_LT(same, 5);
}

TEST_F(EffectStateTest, CloudLayersAreChosenOnceAndDriftWithTheFrameTime) {
    shell::SetFrameTimeForTesting(0);
    DrawSkyClouds();
    const std::vector<CloudLayer> chosen(CloudLayers().begin(), CloudLayers().end());
    for (int i = 0; i < kCloudLayers; ++i) {
        EXPECT_EQ(chosen[static_cast<size_t>(i)].OffsetU & 0x7F, 0);
        // Layer i + 1 drifts at up to (i + 1) x 0x8000 << 3 texels a second.
        EXPECT_LE(std::abs(chosen[static_cast<size_t>(i)].DriftU), (i + 1) * (0x8000 << 3));
    }
    // Chosen at random: the layers drift, each its own way.
    EXPECT_NE(chosen[0].DriftU, 0);
    EXPECT_NE(chosen[1].DriftV, chosen[2].DriftV);
    shell::SetFrameTimeForTesting(shell::kFixedOne / 2);
    DrawSkyClouds();
    EXPECT_NE(CloudLayers()[0].OffsetU, chosen[0].OffsetU) << "it drifted";
    for (int i = 0; i < kCloudLayers; ++i) {
        const CloudLayer& layer = CloudLayers()[static_cast<size_t>(i)];
        EXPECT_EQ(layer.DriftU, chosen[static_cast<size_t>(i)].DriftU) << "chosen once";
        // Half a second: half the drift, rounded down (an arithmetic shift by one).
        EXPECT_EQ(layer.OffsetU, chosen[static_cast<size_t>(i)].OffsetU + (layer.DriftU >> 1));
        EXPECT_EQ(layer.OffsetV, chosen[static_cast<size_t>(i)].OffsetV + (layer.DriftV >> 1));
    }
}

// ---- The picture ----

constexpr int kGoldenTolerance = 8;

class EffectPictureTest : public test::HeadlessSceneTest {
protected:
    void SetUp() override {
        test::HeadlessSceneTest::SetUp();
        if (HasFatalFailure()) return;
        SetParticleImageNumber(test::kCheckerImage);
        ResetViewTransform();
        VDB* view = AddActiveVDB();
        ASSERT_NE(view, nullptr);
        view->CameraPosition = {0, 0, 0};
        view->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        view->ProjectionCentreX = test::kSceneWidth / 2;
        view->ProjectionCentreY = test::kSceneHeight / 2;
        view->ProjectionScaleX = test::kSceneWidth / 2;
        view->ProjectionScaleY = test::kSceneHeight / 2;
        view->ClipRight = test::kSceneWidth;
        view->ClipBottom = test::kSceneHeight;
        view->NearDistance = 64;
        SetActiveVDB(view);
    }
    void TearDown() override {
        ResetEffectImages();
        ResetViewTransform();
        ResetVisionModes();
        test::HeadlessSceneTest::TearDown();
    }
};

TEST_F(EffectPictureTest, AStreakASpinningSpriteAndAFlare) {
    BeginFrameRendering();
    ClearBackBuffer(0x0010);
    // A spark streak rising to the right, a spinning sprite and a flare in the lower left.
    ParticleDrawRecord streak;
    streak.ParticleKind = 0;
    streak.Position = {-900, 500, 2000};
    streak.Offset = {200, -300, 2400};
    streak.Size = 60;
    streak.Colour = 0xFFFF8000;
    DrawParticle(streak);
    ParticleDrawRecord spinning;
    spinning.ParticleKind = 13;
    spinning.Position = {700, -350, 1500};
    spinning.Size = 260;
    spinning.StartAngle = 512;
    spinning.Colour = 0xFFFFFFFF;
    DrawParticle(spinning);
    DrawLightFlare({-1100, -700, 3000}, 0xFF40C0FF);
    // Too near: nothing.
    DrawLightFlare({0, 0, 63}, 0xFFFFFFFF);
    EndFrameRendering();
    FlipBuffers();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("effect_polygons", picture);
    ASSERT_FALSE(test::RefreshGolden("effect_polygons", picture)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("effect_polygons");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, 4) << "largest " << d.largest;
}

TEST_F(EffectPictureTest, TheStarsAreDrawnAroundTheCamera) {
    GenerateStarfield();
    BeginFrameRendering();
    ClearBackBuffer(0);
    DrawStarfield();
    // Each star in front of the camera is a sprite of two triangles; about a sixth of the sky is in view.
    const int32_t triangles = RenderedTriangleCount();
    EXPECT_GT(triangles, 2 * kStarCount / 20);
    EXPECT_LT(triangles, 2 * kStarCount);
    EXPECT_EQ(triangles % 2, 0);
    EndFrameRendering();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    int lit = 0;
    for (uint32_t pixel : picture.rgb) lit += pixel != 0;
    EXPECT_GT(lit, 0);
}

TEST_F(EffectPictureTest, ADecalInAModuleTheCameraDoesNotSeeIsSkipped) {
    world::Module seen, unseen;
    seen.Index = 0;
    unseen.Index = 1;
    world::VisibilityEntry entries[2];
    entries[0].ModulePtr = &seen;
    entries[1].EndFlag = 1;
    seen.VisibilityList = entries;
    seen.VisibilityCount = 2;
    world::Module* modules[] = {&seen, &unseen, nullptr};
    const int32_t environment = world::GameState().Environment;
    world::SetEnvironmentModuleList(environment, modules);
    ASSERT_EQ(world::AllocateModuleVisArrays(), 1);
    world::MarkVisibilityList(&seen, world::kCameraVisible);
    SetDecalImageNumber(test::kCheckerImage);
    DecalQuad decal;
    decal.Kind = 1;
    decal.Corners[0] = {-100, -100, 1000};
    decal.Corners[1] = {100, -100, 1000};
    decal.Corners[2] = {100, 100, 1000};
    decal.Corners[3] = {-100, 100, 1000};
    decal.Centre = {0, 0, 1000};
    struct Row {
        int32_t module;
        int32_t triangles;
    };
    const Row rows[] = {{0, 2}, {1, 0}, {5, 0}, {-1, 0}};
    for (const Row& r : rows) {
        BeginFrameRendering();
        decal.ModuleIndex = r.module;
        DrawDecalQuad(decal);
        EXPECT_EQ(RenderedTriangleCount(), r.triangles) << "module " << r.module;
        EndFrameRendering();
    }
    world::DeallocateModuleVisArrays();
    world::SetEnvironmentModuleList(environment, nullptr);
}

// The fixed shapes reach the submitters whole when they lie inside the view.
TEST_F(EffectPictureTest, TheSphereAndTheHUDShapesAreDrawnWhole) {
    ResetImages();
    ASSERT_NE(AllocateImageHeader(), nullptr);
    ImageHeader* named = AllocateImageHeader();  // image kCheckerImage, the checker texture
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(GetImageHeaderIndexByName(""), 0);

    auto triangles = [](auto draw) {
        BeginFrameRendering();
        draw();
        const int32_t n = RenderedTriangleCount();
        EndFrameRendering();
        return n;
    };
    SetImageHeaderName(named, kBurnImageName);
    world::BuildSphereDirectionTable();
    objects::ExplosionRecord explosion;
    const auto directions = world::SphereVertices();
    for (int i = 0; i < objects::kExplosionSpherePoints; ++i) {
        const shell::Vector3& d = directions[static_cast<size_t>(i)];
        explosion.Points[i] = {d.x / 128, d.y / 128, 3000 + d.z / 128};
    }
    explosion.TimeLeft = 0xC000;
    EXPECT_EQ(triangles([&] { DrawLargeEffectSphere(explosion.Points, explosion.TimeLeft); }), world::kSphereTriangles);

    SetImageHeaderName(named, kTongueImageName);
    EXPECT_GT(triangles([] { DrawVraskTongue(shell::kFixedOne); }), 0);
    SetImageHeaderName(named, "");
    EXPECT_EQ(triangles([] { DrawVraskTongue(shell::kFixedOne); }), 0) << "no tongue image";

    player::AutoTargetScreen() = {test::kSceneWidth << 15, test::kSceneHeight << 15};
    EXPECT_EQ(triangles([] { DrawZharkrinTargetingSight(0, shell::kFixedOne / 2, false); }), 2);
    // Locked: the wedge and the band inside it (its inner edge at 8 x lock of the outer one).
    EXPECT_EQ(triangles([] { DrawZharkrinTargetingSight(300, shell::kFixedOne / 16, true); }), 4);
    const shell::Matrix3 identity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    EXPECT_EQ(triangles([&] { DrawZharkrinGaugeBar(shell::kFixedOne / 2, {0, -200, 600}, identity); }), 2);
    EXPECT_EQ(triangles([&] { DrawZharkrinGaugeBar(shell::kFixedOne, {0, 0, -600}, identity); }), 0) << "behind the eye";
    player::ResetTargeting();
    ResetImages();
}

}  // namespace
}  // namespace kov::render

namespace kov::render {
namespace {

// What the particle system makes, through its own update and drawing, in the headless rasteriser:
// a spark shower, an explosion sphere a few frames into its expansion, and rain on a pool.
TEST_F(EffectPictureTest, SparksAnExplosionAndRainDrawTheirGoldenPictures) {
    ResetImages();
    ASSERT_NE(AllocateImageHeader(), nullptr);
    ImageHeader* named = AllocateImageHeader();  // the checker texture
    ASSERT_NE(named, nullptr);
    SetImageHeaderName(named, kBurnImageName);
    world::test::TestWorld room;
    room.AddModule({0, 0, 3000}, 20000, 20000, 20000);
    room.Finish();
    objects::InitialiseParticleSystem();
    struct Row {
        const char* name;
        std::function<void()> draw;
    };
    const Row rows[] = {
        {"effect_sparks",
         [] {
             shell::Matrix3 facing{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
             objects::MakeSparkShower(facing, {0, 200, 1500});
             for (int frame = 0; frame < 3; ++frame)
                 for (objects::Particle& p : objects::ActiveParticles()) objects::UpdateParticle(p);
             for (objects::Particle& p : objects::ActiveParticles()) objects::DrawPendingParticle(p);
         }},
        {"effect_explosion",
         [] {
             objects::MakeExplosion({0, 0, 3000}, objects::kExplosionSmallNoCollision);
             objects::ExplosionRecord& rec = objects::ExplosionRecordAt(0);
             for (int frame = 0; frame < 3; ++frame) objects::UpdateAndDrawExplosionSphere(rec);
         }},
        {"effect_rain",
         [] {
             world::Module pool;
             pool.Position = {0, 0, 2500};
             pool.MinX = pool.MinZ = -1200;
             pool.MaxX = pool.MaxZ = 1200;
             for (int frame = 0; frame < 8; ++frame) objects::UpdateRainOnWaterSurface(&pool, 600, -900, 60);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        objects::ResetParticleSystem();
        world::BuildSphereDirectionTable();
        shell::SeedFastRandom(7);
        shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
        BeginFrameRendering();
        ClearBackBuffer(0x0010);
        r.draw();
        EndFrameRendering();
        FlipBuffers();
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        int lit = 0;
        for (uint32_t pixel : picture.rgb) lit += pixel != picture.rgb[0];
        EXPECT_GT(lit, 20) << "something is drawn";
        test::SaveForViewing(r.name, picture);
        if (test::RefreshGolden(r.name, picture)) {
            ADD_FAILURE() << "golden refreshed";
            continue;
        }
        const std::optional<test::Picture> golden = test::LoadGolden(r.name);
        if (!golden) {
            ADD_FAILURE() << "no golden: run with KOV_REFRESH_GOLDEN=1";
            continue;
        }
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, 4) << "largest " << d.largest;
    }
    objects::ResetParticleSystem();
}

// The frame's pass hands its particles to the renderer in runs; the picture is the one the particles
// give drawn one at a time, across a run's end and with darts among them. Without the particle image the
// darts (untextured) are still drawn and the sprites are not.
TEST_F(EffectPictureTest, ParticlesDrawnInRunsLookAsDrawnOneByOne) {
    world::test::TestWorld room;
    room.AddModule({0, 0, 3000}, 20000, 20000, 20000);
    room.Finish();
    const auto make = [] {
        objects::ResetParticleSystem();
        shell::SeedFastRandom(11);
        shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
        static constexpr int32_t kKinds[] = {20, 11, 16, 31, 30, 9, 21};
        for (int32_t i = 0; i < 150; ++i) {
            const int32_t kind = kKinds[i % 7];
            // A dart flies along a unit vector (16.16) and is drawn along it.
            const Vector3 velocity = kind == 30 ? Vector3{39321, -26214, 45875} : Vector3{(i % 5) * 400 - 800, -(i % 3) * 300, 200};
            objects::MakeParticle({(i % 15) * 60 - 450, (i / 15) * 45 - 225, 1200 + (i % 7) * 30}, velocity, kind);
        }
    };
    const auto picture = [](const std::function<void()>& draw) {
        BeginFrameRendering();
        ClearBackBuffer(0x0010);
        draw();
        EndFrameRendering();
        FlipBuffers();
        return test::ReadSurface(lpDDSBack());
    };
    const auto oneByOne = [&] {
        make();
        return picture([] {
            // As in the frame's pass: no depth written by the particles.
            DisableZWrites();
            for (objects::Particle& p : objects::ActiveParticles()) objects::UpdateParticle(p);
            for (objects::Particle& p : objects::ActiveParticles()) objects::DrawPendingParticle(p);
        });
    };
    const auto inRuns = [&] {
        make();
        return picture([] { objects::HandleParticleSystem(); });
    };
    const test::Picture single = oneByOne();
    const test::Picture runs = inRuns();
    int lit = 0;
    for (uint32_t pixel : runs.rgb) lit += pixel != runs.rgb[0];
    EXPECT_GT(lit, 500);
    EXPECT_EQ(test::Compare(runs, single, 0).pixelsBeyond, 0);

    SetParticleImageNumber(-1);
    const test::Picture dartsOnly = inRuns();
    const test::Picture dartsOneByOne = oneByOne();
    int dartPixels = 0;
    for (uint32_t pixel : dartsOnly.rgb) dartPixels += pixel != dartsOnly.rgb[0];
    EXPECT_GT(dartPixels, 4) << "the darts are drawn";
    EXPECT_LT(dartPixels, lit / 2) << "the sprites are not";
    EXPECT_EQ(test::Compare(dartsOnly, dartsOneByOne, 0).pixelsBeyond, 0);
    objects::ResetParticleSystem();
}

// A Kurvanth's sight beams as the effect pass draws them: a beam that meets a wall is a line from its
// muzzle to the wall, one that meets the player's eye a flare at its muzzle; a beam that is off and the
// gun beams are not drawn. Red in normal sight, white through the intensifier.
TEST_F(EffectPictureTest, TheKurvanthsSightBeamsAreLinesAndAFlareInTheEye) {
    npc::RegisterKurvanthKind();
    world::InitialiseStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    world::StrategyBlock* kurvanth = world::AllocateStrategyBlock();
    world::DisplayBlock* display = world::AllocateDisplayBlock();
    ASSERT_NE(kurvanth, nullptr);
    ASSERT_NE(display, nullptr);
    npc::KurvanthData data;
    kurvanth->Kind = static_cast<int32_t>(world::BehaviourKind::KurvanthNPC);
    kurvanth->BehaviourData = &data;
    display->SBptr = kurvanth;
    // Beam Z crosses the upper half from left to right; beam C is in the eye; beam D is off; gun A, lower
    // right, is drawn by nothing here.
    data.Beams[npc::kBeamZ] = {{-700, -300, 1500}, {700, -100, 1500}, 0, 1, {}};
    data.Beams[npc::kBeamC] = {{-500, 400, 2000}, {0, 0, 9000}, 1, 1, {}};
    data.Beams[npc::kBeamD] = {{-700, 100, 1500}, {700, 100, 1500}, 0, 0, {}};
    data.Beams[npc::kBeamGunA] = {{300, 300, 1500}, {700, 400, 1500}, 0, 1, {}};
    world::DisplayBlock* const drawn[] = {display};
    SetDrawnDisplayBlocks(drawn);
    const auto picture = [] {
        BeginFrameRendering();
        ClearBackBuffer(0x0010);
        DisableZWrites();
        objects::DrawObjectEffects();
        EnableZWrites();
        EndFrameRendering();
        FlipBuffers();
        return test::ReadSurface(lpDDSBack());
    };
    const auto at = [](const test::Picture& p, int x, int y) { return p.rgb[static_cast<size_t>(y * p.width + x)]; };
    const auto lit = [&](const test::Picture& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(p, x, y) != p.rgb[0];
        return n;
    };
    const test::Picture normal = picture();
    test::SaveForViewing("kurvanth_beams", normal);
    // The middle of beam Z, its colour red.
    const int zx = test::kSceneWidth / 2, zy = test::kSceneHeight / 2 - 6;
    int reddest = 0;
    for (int y = zy - 3; y <= zy + 3; ++y) reddest = std::max(reddest, static_cast<int>((at(normal, zx, y) >> 16) & 255));
    EXPECT_GT(reddest, 80) << "beam Z";
    for (int y = zy - 3; y <= zy + 3; ++y) EXPECT_LT(at(normal, zx, y) & 0xFF00, 0x4000u) << "red, not white";
    EXPECT_GT(lit(normal, 0, test::kSceneHeight / 2 + 4, 36, test::kSceneHeight), 20) << "the flare of beam C";
    EXPECT_EQ(lit(normal, 64, test::kSceneHeight / 2 + 10, 96, test::kSceneHeight / 2 + 24), 0) << "no gun beam";
    EXPECT_EQ(lit(normal, 60, test::kSceneHeight / 2 + 2, 96, test::kSceneHeight / 2 + 7), 0) << "beam D is off";
    if (!test::RefreshGolden("kurvanth_beams", normal)) {
        const std::optional<test::Picture> golden = test::LoadGolden("kurvanth_beams");
        ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
        EXPECT_LE(test::Compare(normal, *golden, kGoldenTolerance).pixelsBeyond, 4);
    } else {
        ADD_FAILURE() << "golden refreshed";
    }

    SetVisionMode(kVisionIntensifier);
    const test::Picture green = picture();
    int whitest = 0;
    for (int y = zy - 3; y <= zy + 3; ++y) whitest = std::max(whitest, static_cast<int>((at(green, zx, y) >> 8) & 255));
    EXPECT_GT(whitest, 80) << "white through the intensifier";

    SetDrawnDisplayBlocks({});
    kurvanth->BehaviourData = nullptr;
    world::DestroyAllStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    world::RegisterBehaviourKindHooks(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC), {});
}

}  // namespace
}  // namespace kov::render
