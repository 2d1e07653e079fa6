// The execute-buffer renderer on the headless display: the pictures its buffers draw, the bytes it
// writes, the flush rules and the bounds of the instruction stream.
#include <gtest/gtest.h>

#include <vector>

#include "platform/execute_buffer.h"
#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/render_api.h"
#include "tests/render/picture.h"
#include "tests/render/recorded_instructions.h"
#include "tests/render/render_scene.h"
#include "tests/render/scene_fixture.h"

namespace kov::render {
namespace {

using platform::RecordedExecute;

// Golden pictures may differ from a new run by this much in a channel (rounding of float arithmetic on
// another compiler), in at most kGoldenPixelsBeyond pixels.
constexpr int kGoldenTolerance = 8;
constexpr int kGoldenPixelsBeyond = 4;

class ExecuteRendererTest : public test::HeadlessSceneTest {
protected:
    // The instructions of a recorded run, as (opcode, count) pairs.
    static std::vector<std::pair<int, int>> Instructions(const RecordedExecute& run) {
        std::vector<std::pair<int, int>> out;
        test::WalkInstructions(run, [&out](uint8_t op, int count, size_t) { out.emplace_back(op, count); });
        return out;
    }

    static int CountStates(const RecordedExecute& run, platform::RenderState type) {
        int n = 0;
        test::WalkInstructions(run, [&](uint8_t op, int, size_t at) {
            if (op == platform::kOpStateRender && run.bytes[at + 4] == static_cast<uint8_t>(type)) ++n;
        });
        return n;
    }

};

TEST_F(ExecuteRendererTest, TheSceneDrawsItsGoldenPicture) {
    test::DrawScene();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("headless_scene", picture);
    ASSERT_FALSE(test::RefreshGolden("scene", picture)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("scene");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, kGoldenPixelsBeyond) << "largest " << d.largest << " mean " << d.meanChannel;
    // What the scene is made to show, pixel by pixel.
    EXPECT_EQ(picture.At(1, 1), 0x000042u);            // the clear colour, in 5-6-5
    EXPECT_EQ(picture.At(27, 27), 0xE7E3E7u);          // the near grey square over the triangle
    EXPECT_NE(picture.At(16, 44) & 0xFFFF00u, 0x808000u);  // the far grey square is hidden
    EXPECT_EQ(picture.At(10, 4), 0xFF8200u);           // the 2D bar over the 3D scene
}

// The specular colour is added after texturing. The golden was checked against pixels worked out by
// hand, which the test checks too, so a golden made by a device that drops the specular cannot pass.
TEST_F(ExecuteRendererTest, TheSpecularColourIsAddedAfterTexturing) {
    test::DrawSpecularScene();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("headless_specular", picture);
    for (const test::ExpectedPixel& p : test::SpecularScenePixels())
        EXPECT_LE(test::ChannelDistance(picture.At(p.x, p.y), p.rgb), kGoldenTolerance)
            << p.what << ": " << std::hex << picture.At(p.x, p.y);
    ASSERT_FALSE(test::RefreshGolden("highlights", picture)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("highlights");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, kGoldenPixelsBeyond) << "largest " << d.largest << " mean " << d.meanChannel;
}

TEST_F(ExecuteRendererTest, AFrameWithoutPolygonsRunsOneBufferOfProcessVerticesAndExit) {
    BeginFrameRendering();
    EndFrameRendering();
    const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].data.vertexCount, 0u);
    const auto instructions = Instructions(runs[0]);
    ASSERT_FALSE(instructions.empty());
    EXPECT_EQ(instructions.front(), std::make_pair(int{platform::kOpProcessVertices}, 1));
    EXPECT_EQ(instructions.back(), std::make_pair(int{platform::kOpExit}, 0));
    EXPECT_TRUE(runs[0].outcome.ok) << runs[0].outcome.error;
    EXPECT_TRUE(runs[0].outcome.reachedExit);
}

TEST_F(ExecuteRendererTest, TheVertexAfterTheFlushCountRunsTheBufferAfterItsPolygon) {
    BeginFrameRendering();
    RenderPolygonHeader header;
    std::vector<ClipVertex> quad = {test::ScreenVertex(1, 1, 100, ~0u), test::ScreenVertex(5, 1, 100, ~0u),
                                    test::ScreenVertex(5, 5, 100, ~0u), test::ScreenVertex(1, 5, 100, ~0u)};
    // 61 quads queue 244 vertices: no run yet; the 62nd takes the count past 244.
    for (int i = 0; i < 61; ++i) SubmitGouraudPolygon(header, quad);
    EXPECT_EQ(QueuedVertexCount(), 244);
    EXPECT_TRUE(display_.Device().TakeRecordedExecutes().empty());
    SubmitGouraudPolygon(header, quad);
    EXPECT_EQ(QueuedVertexCount(), 0);
    const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].data.vertexCount, 248u);
    EXPECT_EQ(runs[0].outcome.triangles, 124u);
    EndFrameRendering();
}

TEST_F(ExecuteRendererTest, StatesAreWrittenOnlyWhenTheyChange) {
    BeginFrameRendering();
    RenderPolygonHeader header;
    header.PolyColour = test::kCheckerImage;
    std::vector<ClipVertex> quad = {test::ScreenVertex(1, 1, 100, ~0u), test::ScreenVertex(5, 1, 100, ~0u),
                                    test::ScreenVertex(5, 5, 100, ~0u), test::ScreenVertex(1, 5, 100, ~0u)};
    SubmitGouraudTexturedPolygon(header, quad);
    SubmitGouraudTexturedPolygon(header, quad);
    EndFrameRendering();
    const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(CountStates(runs[0], platform::RenderState::TextureHandle), 1);
    EXPECT_EQ(CountStates(runs[0], platform::RenderState::ShadeMode), 1);
    EXPECT_EQ(CountStates(runs[0], platform::RenderState::AlphaBlendEnable), 1);
    // The two blend states go with every translucency call.
    EXPECT_EQ(CountStates(runs[0], platform::RenderState::SrcBlend), 2);
}

TEST_F(ExecuteRendererTest, AScreenQuadAddsFourVerticesAndTwoTriangles) {
    BeginFrameRendering();
    const int32_t before = RenderedTriangleCount();
    const ScreenQuadCorner corners[4] = {{0, 0, 0, 0}, {8, 0, 8, 0}, {8, 8, 8, 8}, {0, 8, 0, 8}};
    DrawTexturedScreenQuad(test::kCheckerImage, corners, 0xFFFFFFFF);
    EXPECT_EQ(QueuedVertexCount(), 4);
    EXPECT_EQ(RenderedTriangleCount() - before, 2);
    EXPECT_EQ(CurrentTranslucencyMode(), 4);
    EndFrameRendering();
}

TEST_F(ExecuteRendererTest, TrianglesOfEachPolygonSizeFollowTheFans) {
    const struct {
        int count;
        std::vector<uint16_t> indices;
    } rows[] = {
        {3, {0, 2, 1}},
        {4, {0, 1, 2, 0, 2, 3}},
        {5, {0, 1, 4, 1, 3, 4, 1, 2, 3}},
        {6, {0, 4, 5, 0, 3, 4, 0, 2, 3, 0, 1, 2}},
        {8, {0, 6, 7, 0, 5, 6, 0, 4, 5, 0, 3, 4, 0, 2, 3, 0, 1, 2}},
        // What a quad cut by all five planes leaves: drawn whole, not as one triangle.
        {9, {0, 7, 8, 0, 6, 7, 0, 5, 6, 0, 4, 5, 0, 3, 4, 0, 2, 3, 0, 1, 2}},
    };
    for (const auto& row : rows) {
        BeginFrameRendering();
        std::vector<ClipVertex> polygon;
        for (int i = 0; i < row.count; ++i) polygon.push_back(test::ScreenVertex(static_cast<float>(i), 2, 100, ~0u));
        SubmitGouraudPolygon(RenderPolygonHeader{}, polygon);
        EndFrameRendering();
        const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
        ASSERT_EQ(runs.size(), 1u);
        std::vector<uint16_t> indices;
        size_t at = runs[0].data.instructionOffset;
        for (;;) {
            const uint8_t op = runs[0].bytes[at];
            const size_t size = runs[0].bytes[at + 1];
            const size_t count = runs[0].bytes[at + 2] | (runs[0].bytes[at + 3] << 8);
            if (op == platform::kOpExit) break;
            if (op == platform::kOpTriangle) {
                for (size_t t = 0; t < count; ++t) {
                    const uint8_t* r = &runs[0].bytes[at + 4 + t * size];
                    for (int k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>(r[k * 2] | (r[k * 2 + 1] << 8)));
                    EXPECT_EQ(r[6] | (r[7] << 8), platform::kTriangleEdgesAll);
                }
            }
            at += 4 + size * count;
        }
        EXPECT_EQ(indices, row.indices) << row.count;
    }
}

TEST_F(ExecuteRendererTest, StateChangesAloneNeverRunPastTheBuffer) {
    BeginFrameRendering();
    // Far more state writes than the stream holds: the buffer is run and begun again as it fills.
    for (int i = 0; i < 3000; ++i) {
        SetTranslucencyRenderStates(i % 7);
        DisableZWrites();
    }
    EXPECT_LE(kInstructionOffset + InstructionBytesWritten(), kExecuteBufferSize);
    EndFrameRendering();
    const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
    ASSERT_GT(runs.size(), 1u);
    for (const RecordedExecute& run : runs) {
        EXPECT_TRUE(run.outcome.ok) << run.outcome.error;
        EXPECT_TRUE(run.outcome.reachedExit);
        EXPECT_LE(run.data.instructionOffset + run.data.instructionLength, kExecuteBufferSize);
    }
}

TEST_F(ExecuteRendererTest, AStreamFullOfStatesIsRunBeforeAPolygonThatWouldNotFit) {
    BeginFrameRendering();
    // Fill the stream to within a few bytes of its end, then submit a polygon.
    while (kInstructionOffset + InstructionBytesWritten() + 40 < kExecuteBufferSize) DisableZWrites();
    std::vector<ClipVertex> quad = {test::ScreenVertex(1, 1, 100, ~0u), test::ScreenVertex(5, 1, 100, ~0u),
                                    test::ScreenVertex(5, 5, 100, ~0u), test::ScreenVertex(1, 5, 100, ~0u)};
    SubmitGouraudPolygon(RenderPolygonHeader{}, quad);
    EXPECT_EQ(QueuedVertexCount(), 4);
    EndFrameRendering();
    const std::vector<RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].outcome.triangles, 2u);
    for (const RecordedExecute& run : runs) EXPECT_TRUE(run.outcome.ok) << run.outcome.error;
}

TEST_F(ExecuteRendererTest, APolygonOfAnImageWithoutTextureIsDrawnUntextured) {
    BeginFrameRendering();
    RenderPolygonHeader header;
    header.PolyColour = 77;  // no such image
    std::vector<ClipVertex> quad = {test::ScreenVertex(1, 1, 100, ~0u), test::ScreenVertex(5, 1, 100, ~0u),
                                    test::ScreenVertex(5, 5, 100, ~0u), test::ScreenVertex(1, 5, 100, ~0u)};
    SubmitGouraudTexturedPolygon(header, quad);
    EndFrameRendering();
    EXPECT_EQ(display_.Device().States().textureHandle, 0u);
}

TEST_F(ExecuteRendererTest, PolygonsOutsideTheVertexAreaAreDropped) {
    BeginFrameRendering();
    std::vector<ClipVertex> huge(300, test::ScreenVertex(1, 1, 100, ~0u));
    SubmitGouraudPolygon(RenderPolygonHeader{}, huge);
    std::vector<ClipVertex> two(2, test::ScreenVertex(1, 1, 100, ~0u));
    SubmitGouraudPolygon(RenderPolygonHeader{}, two);
    EXPECT_EQ(QueuedVertexCount(), 0);
    EndFrameRendering();
}

}  // namespace
}  // namespace kov::render
