// The game frame's drawing: the depth sort and the deferred translucent list, the camera's view
// effects, the shape pipeline's polygon rules, and the demo level drawn from fixed cameras in the
// headless rasteriser against golden pictures (refresh with KOV_REFRESH_GOLDEN=1).
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "render/video_modes.h"
#include "player/player_status.h"
#include "world/engine_shape.h"
#include "level/level_environment.h"
#include "net/score_display.h"
#include "shell/keys.h"
#include "render/cameras.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/effect_submitters.h"
#include "render/render_api.h"
#include "render/decals.h"
#include "render/level_decals.h"
#include "render/depth_sort.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "render/images.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/render/demo_scene.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::render {
namespace {

ClipVertex At(int32_t z) {
    ClipVertex v;
    v.X = 0;
    v.Y = 0;
    v.Z = z;
    return v;
}

class SceneStateTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetSceneState(); }
    void TearDown() override { test::ResetSceneState(); }
};

TEST_F(SceneStateTest, TheDeferredListKeepsAThousandPolygonsAndRefusesMore) {
    const ClipVertex triangle[3] = {At(10), At(30), At(20)};
    for (int i = 0; i < kMaxDeferredPolygons; ++i) ASSERT_TRUE(QueueDeferredPolygon({}, triangle));
    EXPECT_FALSE(QueueDeferredPolygon({}, triangle));
    EXPECT_EQ(NumDeferredPolygons(), kMaxDeferredPolygons);
    EXPECT_EQ(DeferredPolygonsDropped(), 1);
    EXPECT_EQ(DeferredPolygonAt(0)->DepthKey, 30u);
    // A polygon the clippers cannot have made is refused too.
    const ClipVertex two[2] = {At(1), At(2)};
    ClearDeferredPolygonList();
    EXPECT_FALSE(QueueDeferredPolygon({}, two));
    EXPECT_EQ(NumDeferredPolygons(), 0);
}

TEST_F(SceneStateTest, DeferredPolygonsAreDrawnDeepestFirstEachOnce) {
    ASSERT_TRUE(test::SetUpDemoDisplay(64, 48, false));
    // Keys: 50, 90, 50, 20, 90. Deepest first; among equals entry 0 first, else the later first.
    const int32_t depths[] = {50, 90, 50, 20, 90};
    for (int32_t z : depths) {
        const ClipVertex t[3] = {At(z), At(z), At(z)};
        ASSERT_TRUE(QueueDeferredPolygon({}, t));
    }
    ClearZBuffer();
    BeginFrameRendering();
    const int32_t before = RenderedTriangleCount();
    DrawDeferredPolygonsByDepth();
    EXPECT_EQ(RenderedTriangleCount() - before, 5);
    EndFrameRendering();
    // The list is left as it was: the HUD empties it.
    EXPECT_EQ(NumDeferredPolygons(), 5);
    ResetExecuteRenderer();
    ResetDisplay();
}

TEST_F(SceneStateTest, AModuleKeyIsTheDistanceToItsBoxOrInsideWhenTheCameraIsIn) {
    world::Module module;
    module.Position = {1000, 0, 0};
    module.MinX = -500;
    module.MaxX = 500;
    module.MinY = -1000;
    module.MaxY = 0;
    module.MinZ = -500;
    module.MaxZ = 500;
    world::DisplayBlock block;
    block.ObOwnerModule = &module;
    struct Row {
        shell::Vector3 camera, player;
        int32_t key;
    };
    const Row rows[] = {
        {{1000, -10, 0}, {1000, -10, 0}, kCameraInsideModuleKey},
        {{500, 0, 500}, {0, 0, 0}, kCameraInsideModuleKey},  // bounds count as inside
        {{0, 0, 0}, {0, 0, 0}, 500},
        {{0, 0, 0}, {1800, -500, 900}, 500},   // 300, 0, 400 beyond the box
        {{0, 0, 0}, {200, 400, 1700}, 1300},   // 300, 400, 1200
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ModuleSortKey(block, row.camera, row.player), row.key)
            << row.player.x << "," << row.player.y << "," << row.player.z;
    }
}

TEST_F(SceneStateTest, RoomsAreSortedNearestFirstAndMoreThanFourHundredDrawNone) {
    InitialiseVDBs();
    VDB* vdb = AddActiveVDB();
    ASSERT_NE(vdb, nullptr);
    // Rooms along z, 1000 wide, the camera in the first.
    std::vector<world::Module> modules(kMaxSortedModules + 1);
    std::vector<world::DisplayBlock> blocks(modules.size());
    std::vector<world::DisplayBlock*> list;
    for (size_t i = 0; i < modules.size(); ++i) {
        modules[i].Position = {0, 0, static_cast<int32_t>(i) * 1000};
        modules[i].MinX = modules[i].MinY = modules[i].MinZ = -400;
        modules[i].MaxX = modules[i].MaxY = modules[i].MaxZ = 400;
        blocks[i].ObOwnerModule = &modules[i];
        blocks[i].ObShapeIndex = -1;
    }
    // Out of order: the third, the first, the second.
    for (size_t i : {size_t{2}, size_t{0}, size_t{1}}) list.push_back(&blocks[i]);
    SetOnScreenBlockList(list);
    SortAndRenderDisplayBlocks(vdb);
    ASSERT_EQ(NumSortedModules(), 3);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(SortedModuleAt(k), &blocks[static_cast<size_t>(k)]);
    list.clear();
    for (world::DisplayBlock& b : blocks) list.push_back(&b);
    SetOnScreenBlockList(list);
    SortAndRenderDisplayBlocks(vdb);
    EXPECT_EQ(NumSortedModules(), 0);
    InitialiseVDBs();
}

TEST_F(SceneStateTest, RoomsOfEqualKeysKeepTheSelectionOrder) {
    InitialiseVDBs();
    VDB* vdb = AddActiveVDB();
    ASSERT_NE(vdb, nullptr);
    vdb->CameraPosition = {0, 0, 0};
    // Rooms A, B, C, D whose nearest sides lie 2, 5, 2, 2 units from the camera along x.
    const int32_t keys[] = {2, 5, 2, 2};
    std::vector<world::Module> modules(4);
    std::vector<world::DisplayBlock> blocks(4);
    for (size_t i = 0; i < 4; ++i) {
        modules[i].Position = {keys[i], 0, 0};
        modules[i].MinX = 0;
        modules[i].MaxX = 3;
        modules[i].MinY = modules[i].MinZ = -1;
        modules[i].MaxY = modules[i].MaxZ = 1;
        blocks[i].ObOwnerModule = &modules[i];
        blocks[i].ObShapeIndex = -1;
    }
    // The sort takes the drawn list from its last entry: D, C, B, A make the entries A, B, C, D.
    std::vector<world::DisplayBlock*> list = {&blocks[3], &blocks[2], &blocks[1], &blocks[0]};
    SetOnScreenBlockList(list);
    SortAndRenderDisplayBlocks(vdb);
    ASSERT_EQ(NumSortedModules(), 4);
    // Nearest first: A D C B.
    const size_t expected[] = {0, 3, 2, 1};
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(SortedModuleAt(k), &blocks[expected[k]]) << k;
    InitialiseVDBs();
}

TEST_F(SceneStateTest, AShakeIsCutTo128AndReturnsToZeroInHalfASecond) {
    player::GetPlayerStatus().StatusFlags |= player::kPlayerAlive;
    struct Row {
        int32_t start, afterOneFrame, afterHalfSecond;
    };
    // 1/64 s frames: 4 units a frame.
    const Row rows[] = {{300, 124, 0}, {3000, 3972, 0}, {100, 96, 0}, {0, 0, 0}};
    shell::SetFrameTimeForTesting(1024);
    for (const Row& row : rows) {
        ViewShakeAngles() = {row.start, row.start, row.start};
        DecayViewShake();
        EXPECT_EQ(ViewShakeAngles().x, row.afterOneFrame) << row.start;
        for (int i = 1; i < 32; ++i) DecayViewShake();
        EXPECT_EQ(ViewShakeAngles().z, row.afterHalfSecond) << row.start;
    }
    shell::ResetFrameTime();
}

// A dead player's view tips down to 3072 (and keeps its roll); while the observer camera follows
// another player the shake decays as for a living one.
TEST_F(SceneStateTest, DeathTipsTheViewUnlessTheCameraFollowsAnotherPlayer) {
    player::GetPlayerStatus().StatusFlags &= ~player::kPlayerAlive;
    shell::SetFrameTimeForTesting(1024);
    struct Row {
        int32_t observed;
        int32_t x, z;
    };
    const Row rows[] = {{0, 3072, 300}, {4242, 124, 124}};
    for (const Row& row : rows) {
        net::ObservePlayer(row.observed);
        ViewShakeAngles() = {300, 300, 300};
        DecayViewShake();
        EXPECT_EQ(ViewShakeAngles().x, row.x) << row.observed;
        EXPECT_EQ(ViewShakeAngles().z, row.z) << row.observed;
    }
    net::StopObservingPlayer();
    player::GetPlayerStatus().StatusFlags |= player::kPlayerAlive;
    shell::ResetFrameTime();
}

TEST_F(SceneStateTest, TheTongueStrikeZoomReturnsToOneAfterThreeQuartersOfASecond) {
    StartTongueStrikeEffect();
    EXPECT_FLOAT_EQ(CameraZoomFactor(), 0.25f);
    shell::SetFrameTimeForTesting(6554);  // 0.1 s
    int frames = 0;
    while (TongueStrikeActive() && frames < 100) {
        StepTongueStrikeZoom();
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_FLOAT_EQ(CameraZoomFactor(), 1.0f);
    shell::ResetFrameTime();
}

TEST_F(SceneStateTest, TheDebugKeysMoveAndTurnTheFreeCamera) {
    // Without a player the free camera moves along the main view's axes, which a level drawn by an
    // earlier test leaves turned.
    ResetImages();
    ResetVideoModes();
    ResetViewTransform();
    shell::SetFrameTimeForTesting(32768);  // half a second
    struct Row {
        int32_t key;
        shell::Vector3 offset;
        int32_t yaw;
    };
    const Row rows[] = {{shell::KeyW, {0, 0, 3000}, 0},  {shell::KeyS, {0, 0, -3000}, 0},
                        {shell::KeyD, {3000, 0, 0}, 0},  {shell::KeyA, {-3000, 0, 0}, 0},
                        {shell::KeyRight, {0, 0, 0}, 4096 - 512}, {shell::KeyLeft, {0, 0, 0}, 512}};
    for (const Row& row : rows) {
        ResetCameras();
        MoveFreeCamera(row.key);
        EXPECT_EQ(FreeCameraOffset(), row.offset) << row.key;
        EXPECT_EQ(FreeCameraYaw(), row.yaw) << row.key;
    }
    shell::ResetFrameTime();
}

TEST_F(SceneStateTest, TheRightArrowTurnsTheViewTowardsItsRightAndTheLeftArrowTowardsItsLeft) {
    // The view's rows are its axes in the world: facing north (z) with east (x) on the right, a turn to
    // the right brings the forward axis round to the east.
    ResetImages();
    ResetVideoModes();
    ResetViewTransform();
    shell::SetFrameTimeForTesting(16384);
    for (const auto& [key, eastward] : {std::pair{shell::KeyRight, true}, std::pair{shell::KeyLeft, false}}) {
        ResetCameras();
        MoveFreeCamera(key);
        // An unturned player's view is the free camera's yaw alone.
        const shell::Matrix3 view = YawMatrix(FreeCameraYaw());
        EXPECT_EQ(view.m31 > 0, eastward) << key;
        EXPECT_GT(view.m33, 0) << key;
    }
    shell::ResetFrameTime();
}

// ---- The demo level from fixed cameras ----

class DemoSceneTest : public test::DemoSceneFixture {};

constexpr int kGoldenTolerance = 8;

TEST_F(DemoSceneTest, TheDemoLevelFromFixedCamerasMatchesItsGoldenPictures) {
    ASSERT_TRUE(OpenDemo());
    for (const test::DemoCamera& camera : test::kDemoCameras) {
        SCOPED_TRACE(camera.name);
        test::AimDemoCamera(camera);
        test::DrawDemoFrame(std::string(camera.name) == "demo_translucent");
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        test::SaveForViewing(camera.name, picture);
        // Something of the level is drawn: the picture is not one colour.
        int differing = 0;
        for (uint32_t pixel : picture.rgb) differing += pixel != picture.rgb[0];
        EXPECT_GT(differing, picture.width * picture.height / 4);
        if (test::RefreshGolden(camera.name, picture)) {
            ADD_FAILURE() << "golden refreshed";
            continue;
        }
        const std::optional<test::Picture> golden = test::LoadGolden(camera.name);
        ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
    }
}

// The 2D path locks the back buffer when the frame begins; the sky's clear goes into the locked
// pixels and the frame ends with the buffer free for the flip.
TEST_F(DemoSceneTest, TheTwoDimensionalPathDrawsItsFrames) {
    ASSERT_TRUE(OpenDemo());
    const int32_t mode = Direct3DMode();
    SetDirect3DMode(0);
    test::AimDemoCamera(test::kDemoCameras[0]);
    ColourFillBackBufferRect(DisplayPixel(255, 255, 255), 0, 0, test::kDemoPictureWidth, test::kDemoPictureHeight);
    for (int frame = 0; frame < 2; ++frame) test::DrawDemoFrame(false);
    EXPECT_EQ(BackBufferPixels(), nullptr);
    // The white is cleared away by the sky's black; the rectangle fill of a locked buffer keeps to its
    // rectangle.
    EXPECT_EQ(test::ReadSurface(lpDDSBack()).At(test::kDemoPictureWidth / 2, test::kDemoPictureHeight / 2), 0u);
    LockBackBuffer();
    ColourFillBackBufferRect(DisplayPixel(255, 0, 0), 4, 4, 8, 6);
    UnlockBackBuffer();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    EXPECT_EQ(picture.At(4, 4), 0xFF0000u);
    EXPECT_EQ(picture.At(7, 5), 0xFF0000u);
    EXPECT_EQ(picture.At(8, 5), 0u);
    EXPECT_EQ(picture.At(4, 6), 0u);
    SetDirect3DMode(mode);
}

// The HUD's particle pass draws the frame's decals: the demo hall's level decal on its north wall shows
// in the frame, and the picture without it differs there and only there.
TEST_F(DemoSceneTest, TheLevelsDecalAppearsInTheFrame) {
    ASSERT_TRUE(OpenDemo());
    ASSERT_GT(NumLevelDecals(), 0);
    // The demo data has no decal picture: the level's first image stands in for it.
    SetDecalImageNumber(0);
    test::AimDemoCamera(test::kDemoCameras[0]);
    test::DrawDemoFrame(false);
    TakeDrawnDecals();
    test::DrawDemoFrame(false);
    EXPECT_GE(TakeDrawnDecals().size(), 1u);
    const test::Picture marked = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("demo_room_decal", marked);
    ClearLevelDecals();
    test::DrawDemoFrame(false);
    const test::Picture bare = test::ReadSurface(lpDDSBack());
    int differing = 0;
    for (size_t i = 0; i < marked.rgb.size(); ++i) differing += marked.rgb[i] != bare.rgb[i];
    EXPECT_GT(differing, 20);
    EXPECT_LT(differing, marked.width * marked.height / 4);
    EXPECT_EQ(marked.At(1, 1), bare.At(1, 1));
    ResetEffectImages();
}

TEST_F(DemoSceneTest, TheCameraStandsAtTheStartAndTheFreeCameraKeysMoveIt) {
    ASSERT_TRUE(OpenDemo());
    test::DrawDemoFrame(false);
    const VDB* vdb = CurrentVDB();
    ASSERT_NE(vdb, nullptr);
    const shell::Vector3 start = level::PlayerStartPosition();
    EXPECT_EQ(vdb->CameraPosition.x, start.x);
    EXPECT_EQ(vdb->CameraPosition.z, start.z);
    EXPECT_EQ(vdb->CameraPosition.y, start.y - 1950 + kEyeBelowBodyTop);
    EXPECT_GT(NumOnScreenBlocks(), 0);
    // Half a second of W: 3000 units north.
    shell::SetFrameTimeForTesting(32768);
    MoveFreeCamera(shell::KeyW);
    test::DrawDemoFrame(false);
    EXPECT_EQ(CurrentVDB()->CameraPosition.z, start.z + kFreeCameraSpeed / 2);
    MoveFreeCamera(shell::KeyD);
    EXPECT_EQ(FreeCameraOffset().x, kFreeCameraSpeed / 2);
    shell::ResetFrameTime();
}

TEST_F(DemoSceneTest, TheReactorsAnimatedWallDrawsAndStepsThroughItsPictures) {
    ASSERT_TRUE(OpenDemo(128, 96, true));
    // Inside the reactor, looking south at the wall of screens.
    test::AimDemoCamera({"reactor_south", {0, -1700, -6500}, 2048, 0});
    test::DrawDemoFrame(false);
    const test::Picture first = test::ReadSurface(lpDDSBack());
    const auto lit = [](const test::Picture& p) {
        int count = 0;
        for (uint32_t pixel : p.rgb)
            count += std::max({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF}) > 16;
        return count;
    };
    EXPECT_GT(lit(first), first.width * first.height * 3 / 4);
    // A quarter of a second a frame: the screens move on to other pictures.
    shell::SetFrameTimeForTesting(16384);
    for (int frame = 0; frame < 3; ++frame) test::DrawDemoFrame(false);
    shell::ResetFrameTime();
    const test::Picture later = test::ReadSurface(lpDDSBack());
    int changed = 0;
    for (size_t i = 0; i < first.rgb.size(); ++i) changed += first.rgb[i] != later.rgb[i];
    EXPECT_GT(changed, first.width * first.height / 4);
}

TEST_F(DemoSceneTest, PlacedObjectsWithAShapeAreShownWhereTheyStand) {
    ASSERT_TRUE(OpenDemo());
    test::DrawDemoFrame(false);
    // The hall's crates, medkit and armour, the reactor's lamp and fan: seen from the start, each stands at
    // its place in the level source.
    const struct {
        const char* name;
        shell::Vector3 at;
    } placed[] = {{"crate1", {-3000, 0, -3000}}, {"crate2", {-2300, 0, -3000}}, {"medkit1", {2000, 0, 2000}},
                  {"armour1", {-2000, 0, 7000}}, {"lamp1", {0, -3300, -7000}},  {"fan1", {0, -3300, -5600}}};
    int shown = 0;
    for (const auto& object : placed) {
        SCOPED_TRACE(object.name);
        const world::StrategyBlock* found = nullptr;
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            const world::StrategyBlock* block = world::ActiveStrategyBlock(i);
            if (block->ObjectName && std::string(block->ObjectName) == object.name) found = block;
        }
        ASSERT_NE(found, nullptr);
        if (found->ContainingModule == nullptr || world::ModuleVisibility(found->ContainingModule) == world::kNotVisible)
            continue;
        ASSERT_NE(found->DisplayPtr, nullptr);
        EXPECT_EQ(found->DisplayPtr->ObWorld, object.at);
        EXPECT_GE(found->DisplayPtr->ObShapeIndex, 0);
        ++shown;
    }
    // At least the hall's own four, whose room the camera stands in.
    EXPECT_GE(shown, 4);
}

}  // namespace
}  // namespace kov::render
