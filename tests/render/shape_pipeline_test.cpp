// The shape pipeline on a shape made here: which polygons are drawn, how a quad crossing the near plane
// is split, and how the vertices are lit. Translucent polygons are held in the deferred list, so their
// clipped, lit vertices can be read back.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "shell/core/frametime.h"
#include "world/game_options.h"
#include "world/strategy_block.h"
#include "world/engine_shape.h"
#include "level/shape_animation.h"
#include "render/depth_sort.h"
#include "render/frame_render.h"
#include "render/frustum_clip.h"
#include "render/lights.h"
#include "render/shape_animation.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "render/vision_polygon_paths.h"
#include "tests/render/demo_scene.h"
#include "world/display_block.h"
#include "world/module.h"

namespace kov::render {
namespace {

constexpr int32_t kShapeSlot = 20;

class ShapePipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetSceneState();
        // Lamps of an earlier test must not light this one.
        world::InitialiseDisplayBlockPool();
        world::InitialiseLightBlocks();
        ResetLights();
        ResetFrustumClipping();
        InitialiseVDBs();
        VDB* vdb = AddActiveVDB();
        ASSERT_NE(vdb, nullptr);
        const int32_t settings[kVDBSettingWords] = {kVDBUseScreenSettings};
        ConfigureVDB(vdb, settings);
        SetActiveVDB(vdb);
        vdb->ViewMatrix = identity_;  // already world to view
        PrepareViewTransform();
        world::InitialiseMainShapeList();

        shape_.PointCount = 4;
        shape_.PolygonCount = 1;
        shape_.Flags = kShapeNoBackFaceCull;
        pointsArray_ = points_.data();
        shape_.PointCell = &pointsArray_;
        normalsArray_ = normals_.data();
        shape_.VertexNormalCell = &normalsArray_;
        polygonNormalsArray_ = polygonNormals_.data();
        shape_.PolygonNormalCell = &polygonNormalsArray_;
        polygon_.DrawType = 24;
        polygon_.Flags = kPolygonTranslucent;
        polygon_.TextureWord = 0xFFFF;  // no image: the submitter draws the colours alone
        for (int i = 0; i < 4; ++i) polygon_.Vertices[i] = i;
        polygonArray_ = &polygon_;
        shape_.Polygons = &polygonArray_;
        uvArray_ = uv_.data();
        shape_.UVTable = &uvArray_;
        shape_.VertexIntensities = colours_.data();
        world::SetShapeByIndex(kShapeSlot, &shape_);
        block_.ObShapeIndex = kShapeSlot;
        block_.ObMatrix = identity_;
    }
    void TearDown() override {
        world::ResetMainShapeList();
        ResetViewTransform();
        test::ResetSceneState();
    }

    void Draw() {
        ClearDeferredPolygonList();
        DrawDisplayBlock(&block_, CurrentVDB());
    }

    const shell::Matrix3 identity_{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    world::EngineShape shape_;
    std::array<shell::Vector3, 4> points_ = {{{-200, -200, 1000}, {200, -200, 1000}, {200, 200, 1000}, {-200, 200, 1000}}};
    std::array<shell::Vector3, 4> normals_ = {{{0, 0, -65536}, {0, 0, -65536}, {0, 0, -65536}, {0, 0, -65536}}};
    std::array<shell::Vector3, 1> polygonNormals_ = {{{0, 0, -65536}}};
    std::array<int32_t, 8> uv_ = {0, 0, 64, 0, 64, 64, 0, 64};
    std::array<uint32_t, 4> colours_ = {0x00FF8040, 0x00102030, 0, 0};
    shell::Vector3* pointsArray_ = nullptr;
    shell::Vector3* normalsArray_ = nullptr;
    shell::Vector3* polygonNormalsArray_ = nullptr;
    world::EnginePolygon polygon_;
    world::EnginePolygon* polygonArray_ = nullptr;
    int32_t* uvArray_ = nullptr;
    world::DisplayBlock block_;
};

TEST_F(ShapePipelineTest, AQuadInViewIsQueuedWholeAndOneCrossingTheNearPlaneAsTwoClippedTriangles) {
    struct Row {
        const char* what;
        std::array<shell::Vector3, 4> points;
        int32_t entries;
        int32_t firstCount;  // 0: whatever the clippers leave (3 or more)
    };
    const Row rows[] = {
        {"in view", {{{-200, -200, 1000}, {200, -200, 1000}, {200, 200, 1000}, {-200, 200, 1000}}}, 1, 4},
        // A floor running from behind the eye to ahead of it.
        {"crossing the near plane", {{{-200, 300, -500}, {200, 300, -500}, {200, 300, 1000}, {-200, 300, 1000}}}, 2, 0},
        {"behind the eye", {{{-200, -200, -1000}, {200, -200, -1000}, {200, 200, -1000}, {-200, 200, -1000}}}, 0, 0},
        {"beyond the right plane", {{{2000, -200, 1000}, {2400, -200, 1000}, {2400, 200, 1000}, {2000, 200, 1000}}}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        points_ = row.points;
        Draw();
        ASSERT_EQ(NumDeferredPolygons(), row.entries);
        if (row.entries == 0) continue;
        if (row.firstCount != 0) {
            EXPECT_EQ(DeferredPolygonAt(0)->VertexCount, row.firstCount);
        }
        for (int32_t e = 0; e < row.entries; ++e) {
            const DeferredPolygon& p = *DeferredPolygonAt(e);
            EXPECT_GE(p.VertexCount, 3);
            EXPECT_LE(p.VertexCount, kMaxDeferredVertices);
            // What is left lies inside the frustum.
            for (int32_t i = 0; i < p.VertexCount; ++i) {
                const ClipVertex& v = p.Vertices[i];
                EXPECT_GE(v.Z, kClipNearZ);
                EXPECT_LE(std::abs(v.X), v.Z + 1);
                EXPECT_LE(std::abs(v.Y), v.Z + 1);
            }
            EXPECT_EQ(p.Vertices[0].A, 128);
        }
    }
}

TEST_F(ShapePipelineTest, ABackFacingPolygonIsDrawnOnlyWhenTheShapeOrThePolygonSaysSo) {
    polygonNormals_[0] = {0, 0, 65536};  // facing away from the eye
    struct Row {
        uint32_t shapeFlags, polygonFlags;
        int32_t entries;
    };
    const Row rows[] = {{0, kPolygonTranslucent, 0},
                        {kShapeNoBackFaceCull, kPolygonTranslucent, 1},
                        {0, kPolygonTranslucent | kPolygonDoubleSided, 1},
                        {kShapeNoBackFaceCull, kPolygonTranslucent | kPolygonNeverDrawn, 0}};
    for (const Row& row : rows) {
        shape_.Flags = row.shapeFlags;
        polygon_.Flags = row.polygonFlags;
        Draw();
        EXPECT_EQ(NumDeferredPolygons(), row.entries) << row.shapeFlags << " " << row.polygonFlags;
    }
}

TEST_F(ShapePipelineTest, VerticesTakeThePointColoursOfAPreLitShapeAndTheLightsAddToThem) {
    // No light, not pre-lit: black.
    Draw();
    ASSERT_EQ(NumDeferredPolygons(), 1);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].R, 0);
    // Pre-lit: the point's colour word, byte for byte.
    shape_.Flags |= kShapePreLit;
    Draw();
    const ClipVertex& lit = DeferredPolygonAt(0)->Vertices[0];
    EXPECT_EQ(lit.R, 0xFF);
    EXPECT_EQ(lit.G, 0x80);
    EXPECT_EQ(lit.B, 0x40);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[1].B, 0x30);
    // A light standing on point 0 gives it its whole amount: 1024 x 50.0 / 1.0 = 51200, colour 200,
    // specular 50.
    shape_.Flags &= ~kShapePreLit;
    world::DisplayBlock* lamp = world::AllocateDisplayBlock();
    ASSERT_NE(lamp, nullptr);
    world::LightBlock* light = world::AttachLightBlock(lamp, nullptr);
    ASSERT_NE(light, nullptr);
    SetLightFlags(*light, kLightFlagOwnerPlaced | kLightFlagMadeHere);
    light->LightWorld = points_[0];  // the block stands at the origin unturned
    light->LightRange = 1024;
    light->LightBright = 51200;  // 0.78: 50.0 a unit of reach
    light->LightColour[0] = shell::kFixedOne;
    UpdateBrightnessPerRadius(*light);
    ASSERT_EQ(light->LightBrightPerRadius, 3276800);
    block_.ObRadius = 2000;
    Draw();
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].R, 200);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].SpecR, 50);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].G, 0);
    // Every shape drawn moves the stamp on, so the same shape is lit afresh.
    const int32_t stamp = CurrentShapeStamp();
    Draw();
    EXPECT_EQ(CurrentShapeStamp(), stamp + 1);
}

TEST_F(ShapePipelineTest, TheVisionModesColourTheVerticesAndBurningHalvesTheLight) {
    // The lamp of the lit-vertex test above: colour 200, specular 50, halved twice while burning.
    world::DisplayBlock* lamp = world::AllocateDisplayBlock();
    ASSERT_NE(lamp, nullptr);
    world::LightBlock* light = world::AttachLightBlock(lamp, nullptr);
    ASSERT_NE(light, nullptr);
    SetLightFlags(*light, kLightFlagOwnerPlaced | kLightFlagMadeHere);
    light->LightWorld = points_[0];
    light->LightRange = 1024;
    light->LightBright = 51200;
    light->LightColour[0] = shell::kFixedOne;
    UpdateBrightnessPerRadius(*light);
    block_.ObRadius = 2000;
    block_.ObFlagByte = kBlockBurning;
    Draw();
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].R, 100);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].SpecR, 12);
    block_.ObFlagByte = 0;
    struct Row {
        int32_t mode;
        uint8_t r, g, b;
    };
    // Depth 1000: no fade yet.
    const Row rows[] = {{kVisionVrask, 255, 255, 255}, {kVisionIntensifier, 0, 255, 0}, {kVisionZharkrinHeat, 0, 100, 128},
                        {kVisionZharkrinTech, 255, 255, 255}, {kVisionNormal, 200, 0, 0}};
    // A block of neither a strategy block nor a module is the player's weapon model, which the tech
    // mode highlights: that path takes only the textured types 22 and 25, so nothing is queued.
    SetVisionMode(kVisionZharkrinTech);
    Draw();
    EXPECT_EQ(NumDeferredPolygons(), 0);
    world::Module room;
    block_.ObOwnerModule = &room;
    for (const Row& r : rows) {
        SetVisionMode(r.mode);
        Draw();
        ASSERT_EQ(NumDeferredPolygons(), 1) << r.mode;
        const ClipVertex& v = DeferredPolygonAt(0)->Vertices[0];
        EXPECT_EQ(v.R, r.r) << r.mode;
        EXPECT_EQ(v.G, r.g) << r.mode;
        EXPECT_EQ(v.B, r.b) << r.mode;
    }
    block_.ObOwnerModule = nullptr;
    ResetVisionModes();
}

// A morph whose second frame has fewer points than its first blends the points both have and leaves
// the rest where the first frame has them; nothing is read past the second frame's points.
TEST_F(ShapePipelineTest, AMorphsShorterSecondFrameBlendsOnlyThePointsItHas) {
    std::vector<shell::Vector3> second = {{-100, -200, 1000}, {300, -200, 1000}};
    shell::Vector3* secondArray = second.data();
    world::EngineShape end = shape_;
    end.PointCount = 2;
    end.PointCell = &secondArray;
    constexpr int32_t kEndSlot = kShapeSlot + 1;
    world::SetShapeByIndex(kEndSlot, &end);
    world::MorphFrame frame{kShapeSlot, kEndSlot};
    world::MorphFrameTable table;
    table.SequenceLength = shell::kFixedOne;
    table.Frames = &frame;
    // What the blend must give, drawn as a plain shape: halfway for the two shared points.
    const std::array<shell::Vector3, 4> first = points_;
    points_[0] = {-150, -200, 1000};
    points_[1] = {250, -200, 1000};
    Draw();
    const std::vector<shell::Vector3> expected(ViewSpacePoints().begin(), ViewSpacePoints().end());
    points_ = first;
    world::MorphController morph;
    morph.Position = 0x8000;  // halfway through the one pair
    morph.Header = &table;
    block_.ObMorphCtrl = &morph;
    Draw();
    const std::span<const shell::Vector3> view = ViewSpacePoints();
    ASSERT_EQ(view.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(view[i], expected[i]) << i;
    block_.ObMorphCtrl = nullptr;
}

// An opaque polygon of a fading block is held back and shows through by its fade; in bonus mode 9 it
// takes the pulsing alpha (64 at phase 0) and in 10 half; a translucent one is half seen.
TEST_F(ShapePipelineTest, FadeAndBonusModesGiveTheTexturedVerticesTheirAlpha) {
    struct Row {
        const char* what;
        uint32_t polygonFlags;
        uint8_t blockFlags;
        int32_t fade, bonus;
        int32_t entries;  // deferred
        uint8_t alpha;    // of the deferred polygon
    };
    const Row rows[] = {
        {"opaque", 0, 0, 0, world::kBonusModeNone, 0, 0},
        {"fading to a quarter", 0, kBlockFading, 0x4000, world::kBonusModeNone, 1, 64},
        {"fading but whole", 0, kBlockFading, shell::kFixedOne, world::kBonusModeNone, 0, 0},
        {"translucent", kPolygonTranslucent, 0, 0, world::kBonusModeNone, 1, 128},
        {"translucent and fading", kPolygonTranslucent, kBlockFading, 0x2000, world::kBonusModeNone, 1, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        polygon_.Flags = row.polygonFlags;
        block_.ObFlagByte = row.blockFlags;
        block_.ObFadeValue = row.fade;
        world::SetBonusMode(row.bonus);
        Draw();
        ASSERT_EQ(NumDeferredPolygons(), row.entries);
        if (row.entries > 0) {
            EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].A, row.alpha);
        }
    }
    // Opaque in bonus modes 9 and 10: drawn at once, their alpha in the submitted vertices.
    polygon_.Flags = 0;
    block_.ObFlagByte = 0;
    shell::ResetFrameTime();
    for (const auto& [bonus, alpha] : {std::pair{9, 64}, std::pair{10, 128}, std::pair{world::kBonusModeNone, 255}}) {
        world::SetBonusMode(bonus);
        ClipVertex vertices[kMaxDeferredVertices];
        bool translucent = true;
        ASSERT_EQ(SetupShapePolygonVertices(polygon_, vertices, translucent), 4) << bonus;
        EXPECT_FALSE(translucent) << bonus;
        EXPECT_EQ(vertices[0].A, alpha) << bonus;
    }
    world::SetBonusMode(world::kBonusModeNone);
}

// A fading model section at fade a spreads sideways by 1.5 - a / 2 and sinks toward its base (here the
// origin) by a: at a half, (200, -200, 1000) is drawn where (250, -100, 1250) would be.
TEST_F(ShapePipelineTest, AFadingSectionSpreadsAndSinksTowardItsBase) {
    block_.ObViewPosition = {0, 0, 1000};
    block_.ObRadius = 4000;
    const std::array<shell::Vector3, 4> model = points_;
    for (shell::Vector3& p : points_) p = {p.x * 5 / 4, p.y / 2, p.z * 5 / 4};
    DrawSectionBlock(&block_, CurrentVDB());
    const std::vector<shell::Vector3> expected(ViewSpacePoints().begin(), ViewSpacePoints().end());
    points_ = model;
    block_.ObFlagByte = kBlockFading;
    block_.ObFadeValue = shell::kFixedOne / 2;
    DrawSectionBlock(&block_, CurrentVDB());
    ASSERT_EQ(ViewSpacePoints().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ViewSpacePoints()[i], expected[i]) << i;
    block_.ObFlagByte = 0;
}

// A block of a burning strategy block is lit as burning: its colour halved; the bit follows the
// strategy block's on-fire bit each time the block is drawn.
TEST_F(ShapePipelineTest, AStrategyBlockOnFireMakesItsBlockBurn) {
    world::StrategyBlock sb;
    block_.SBptr = &sb;
    shape_.Flags |= kShapePreLit;
    Draw();
    const uint8_t cool = DeferredPolygonAt(0)->Vertices[0].R;
    EXPECT_EQ(block_.ObFlagByte & kBlockBurning, 0);
    sb.DamageFlags |= 1;
    Draw();
    EXPECT_NE(block_.ObFlagByte & kBlockBurning, 0);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].R, cool / 2);
    sb.DamageFlags = 0;
    Draw();
    EXPECT_EQ(block_.ObFlagByte & kBlockBurning, 0);
    block_.SBptr = nullptr;
}

TEST_F(ShapePipelineTest, APolygonNamingAPointBeyondTheShapesPointsIsNotDrawn) {
    polygon_.Vertices[2] = 7;
    Draw();
    EXPECT_EQ(NumDeferredPolygons(), 0);
}

// An animated polygon draws the frame its control has reached: that frame's image and pairs. A control
// selecting a sequence past the polygon's list leaves the polygon undrawn.
TEST_F(ShapePipelineTest, AnAnimatedPolygonDrawsTheFrameItsControlHasReached) {
    std::array<std::array<int32_t, 8>, 2> pairs{};
    std::array<world::TxAnimFrame, 2> frames{};
    for (int32_t f = 0; f < 2; ++f) {
        for (int k = 0; k < 8; ++k) pairs[f][k] = (10 * f + k) << 16;
        frames[f].PairCount = 4;
        frames[f].Pairs = pairs[f].data();
        frames[f].ImageNumber = 0xFFF0 + f;
    }
    world::TxAnimSequence sequence;
    sequence.FrameCount = 2;
    sequence.Frames = frames.data();
    world::TxAnimSequence* sequences[2] = {&sequence, nullptr};
    world::TxAnimList list;
    list.SequenceCount = 1;
    list.Sequences = sequences;
    uvArray_ = world::TxAnimListEntry(&list);
    polygon_.Flags |= kPolygonAnimatedTexture;
    polygon_.TextureWord = 0;

    world::TxAnimBlock control;
    control.TxAnimData = world::TxAnimListEntry(&list);
    control.CurrentSequence = reinterpret_cast<int32_t*>(&sequence);
    control.Flags = world::kTxAnimRunning | world::kTxAnimStopAtEnd;
    control.Length = 1 << 16;
    control.CurrentPosition = 1 << 16;  // held at its end: it stays on frame 1
    block_.ObTxAnimList = &control;
    Draw();
    ASSERT_EQ(NumDeferredPolygons(), 1);
    const DeferredPolygon& drawn = *DeferredPolygonAt(0);
    EXPECT_EQ(drawn.Header.TextureWord & 0xFFFF, 0xFFF1);
    EXPECT_EQ(sequence.Position, 1 << 16);
    ASSERT_EQ(drawn.VertexCount, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(drawn.Vertices[k].U, (10 + 2 * k) << 16) << k;
        EXPECT_EQ(drawn.Vertices[k].V, (11 + 2 * k) << 16) << k;
    }
    control.SequenceIndex = 1;
    Draw();
    EXPECT_EQ(NumDeferredPolygons(), 0);
    EXPECT_EQ(list.SelectedSequence, 1);
}

// Before a block is drawn its shape takes the frame its running shape animation shows; a stopped
// animation leaves the shape as it is.
TEST_F(ShapePipelineTest, ABlockWithARunningShapeAnimationIsDrawnFromItsCurrentFrame) {
    std::array<shell::Vector3, 4> moved = points_;
    for (shell::Vector3& p : moved) p.x += 100;
    world::ShapeAnimSequence::Frame frames[2] = {{points_.data(), polygonNormals_.data()}, {moved.data(), polygonNormals_.data()}};
    world::ShapeAnimSequence sequence;
    sequence.FrameCount = 2;
    sequence.Frames = frames;
    sequence.VertexNormals = normals_.data();
    world::ShapeAnimationRecord record;
    record.SequenceCount = 1;
    record.Sequences = &sequence;
    shape_.Animation = &record;
    ShapeAnimController controller;
    controller.Header = &record;
    controller.Current.SequenceRecord = &sequence;
    controller.Current.CurrentFrame = 1;
    controller.Current.Flags = kShapeAnimPaused;
    block_.ObShapeAnim = &controller;
    block_.ObShapeHeader = &shape_;
    Draw();
    EXPECT_EQ(shape_.Points(), points_.data());
    controller.Current.Flags = 0;
    Draw();
    EXPECT_EQ(shape_.Points(), moved.data());
    ASSERT_EQ(NumDeferredPolygons(), 1);
    EXPECT_EQ(DeferredPolygonAt(0)->Vertices[0].X, moved[0].x);
}

}  // namespace
}  // namespace kov::render
