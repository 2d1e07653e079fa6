// Decals on the headless display: a splat growing on a grey wall, drawn frame by frame through the
// decal submitter, against a golden picture; and the decal depth at and inside its bias.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/user_profiles.h"
#include "platform/execute_buffer.h"
#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/render_api.h"
#include "render/decals.h"
#include "render/detail_levels.h"
#include "render/display.h"
#include "render/effect_submitters.h"
#include "render/level_decals.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/render/picture.h"
#include "tests/render/recorded_instructions.h"
#include "tests/render/render_scene.h"
#include "tests/render/scene_fixture.h"
#include "world/game_options.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;
constexpr int kGoldenPixelsBeyond = 4;
constexpr int32_t kWallZ = 500;
constexpr uint32_t kGrey = 0xFFC0C0C0;

class DecalPicturesTest : public test::HeadlessSceneTest {
protected:
    void SetUp() override {
        test::HeadlessSceneTest::SetUp();
        if (HasFatalFailure()) return;
        SetDecalImageNumber(test::kCheckerImage);
        ResetDecals();
        ClearLevelDecals();
        world::LiveProfileSettings() = world::ProfileSettings{};
        world::LiveProfileSettings().DetailSettings[kDetailDecals] = 3;
        ApplyDetailLevels();
        shell::ResetFrameTime();
        shell::ResetRandom();
    }
    void TearDown() override {
        ResetDecals();
        ResetDetailLevels();
        world::LiveProfileSettings() = world::ProfileSettings{};
        shell::ResetFrameTime();
        ResetEffectImages();
        ResetVisionServices();
        test::HeadlessSceneTest::TearDown();
    }

    // Blood (kind 1, 20 units growing to 200 at 200 a second) on the wall facing the camera, pictured at 0,
    // 0.5 and 1.0 seconds; its size at each when asked.
    std::vector<test::Picture> DrawGrowingBlood(std::vector<int32_t>* sizes);

    std::vector<platform::TLVertex> FrameVertices() {
        const std::vector<platform::RecordedExecute> runs = display_.Device().TakeRecordedExecutes();
        std::vector<platform::TLVertex> out;
        for (const platform::RecordedExecute& run : runs) AppendRunVertices(run, out);
        return out;
    }

};

// A decal handed over by the decal update, taken to view space and submitted with its kind's texture
// rectangle, the corners in the order the decal code lays them: (-1, -1), (1, -1), (1, 1), (-1, 1).
void SubmitRecordedDecal(const Decal& decal) {
    const DecalKindDescriptor* kind = GetDecalKindDescriptor(decal.Kind);
    ASSERT_NE(kind, nullptr);
    const int32_t u[4] = {kind->TextureRect[0], kind->TextureRect[2], kind->TextureRect[2], kind->TextureRect[0]};
    const int32_t v[4] = {kind->TextureRect[1], kind->TextureRect[1], kind->TextureRect[3], kind->TextureRect[3]};
    std::vector<ClipVertex> quad(4);
    for (int c = 0; c < 4; ++c) {
        shell::Vector3 p = decal.Corners[c];
        TransformPointToView(p);
        quad[c].X = p.x;
        quad[c].Y = p.y;
        quad[c].Z = p.z;
        quad[c].U = u[c] + decal.TextureOffset;
        quad[c].V = v[c];
    }
    SubmitDecalPolygon(decal.Kind, decal.Centre, quad);
}

// One frame: the wall, then every decal the update draws, in the decal pass's state (depth tested, not
// written), as the game's frame draws them.
void DrawWallFrame() {
    ClearBackBuffer(0);
    ClearZBuffer();
    BeginFrameRendering();
    SubmitGouraudPolygon(RenderPolygonHeader{},
                         std::vector<ClipVertex>{test::ScreenVertex(0, 0, kWallZ, kGrey),
                                                 test::ScreenVertex(96, 0, kWallZ, kGrey),
                                                 test::ScreenVertex(96, 72, kWallZ, kGrey),
                                                 test::ScreenVertex(0, 72, kWallZ, kGrey)});
    UpdateAndDrawDecals();
    DisableZWrites();
    for (const Decal& decal : TakeDrawnDecals()) SubmitRecordedDecal(decal);
    EnableZWrites();
    EndFrameRendering();
}

std::vector<test::Picture> DecalPicturesTest::DrawGrowingBlood(std::vector<int32_t>* sizes) {
    MakeDecal(1, {0, 0, -shell::kFixedOne}, {0, 0, kWallZ}, 0);
    std::vector<test::Picture> pictures;
    for (int32_t frames : {0, 8, 8}) {  // frames of 1/16 s before each picture
        shell::SetFrameTimeForTesting(shell::kFixedOne / 16);
        for (int i = 0; i < frames; ++i) UpdateAndDrawDecals();
        TakeDrawnDecals();
        shell::SetFrameTimeForTesting(0);  // the pictured frame itself does not grow it
        DrawWallFrame();
        if (sizes) sizes->push_back(GetDecal(0)->CurrentSize);
        display_.Device().TakeRecordedExecutes();
        pictures.push_back(test::ReadSurface(lpDDSBack()));
    }
    return pictures;
}

// The decal pass runs with z-writes off and turns them back on after it: the stream holds the off
// state, then the on state, and the device ends the frame writing depth again.
TEST_F(DecalPicturesTest, DecalsAreDrawnWithoutZWrites) {
    BeginFrameRendering();
    UpdateAndDrawDecals();
    EndFrameRendering();
    std::vector<int> writes;
    for (const platform::RecordedExecute& run : display_.Device().TakeRecordedExecutes()) {
        test::WalkInstructions(run, [&](uint8_t op, int count, size_t at) {
            if (op != platform::kOpStateRender) return;
            for (int i = 0; i < count; ++i) {
                const size_t record = at + 4 + static_cast<size_t>(i) * platform::kStateRecordSize;
                if (run.bytes[record] == static_cast<uint8_t>(platform::RenderState::ZWriteEnable))
                    writes.push_back(run.bytes[record + 4]);
            }
        });
    }
    const auto off = std::find(writes.begin(), writes.end(), 0);
    ASSERT_NE(off, writes.end());
    EXPECT_NE(std::find(off, writes.end(), 1), writes.end());
    EXPECT_TRUE(display_.Device().States().zWrite);
}

// The growing blood's three frames stacked top to bottom.
TEST_F(DecalPicturesTest, ADecalGrowsOnAWall) {
    std::vector<int32_t> sizes;
    test::Picture stacked;
    for (const test::Picture& frame : DrawGrowingBlood(&sizes)) {
        stacked.width = frame.width;
        stacked.height += frame.height;
        stacked.rgb.insert(stacked.rgb.end(), frame.rgb.begin(), frame.rgb.end());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{20, 116, 200}));
    test::SaveForViewing("headless_decal_growth", stacked);
    ASSERT_FALSE(test::RefreshGolden("decal_growth", stacked)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("decal_growth");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(stacked, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, kGoldenPixelsBeyond) << "largest " << d.largest << " mean " << d.meanChannel;
    // The wall's corner is bare; the mark darkens the wall's centre in every frame, and covers more of
    // it as it grows.
    const auto darkened = [&](int picture, int x, int y) { return stacked.At(x, 72 * picture + y) != stacked.At(1, 1); };
    for (int picture = 0; picture < 3; ++picture) EXPECT_TRUE(darkened(picture, 48, 36)) << picture;
    // The mark lies at whatever turn its orientation gives it on the wall, so its growth is counted by area.
    std::vector<int> area(3, 0);
    for (int picture = 0; picture < 3; ++picture)
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < stacked.width; ++x) area[picture] += darkened(picture, x, y) ? 1 : 0;
    EXPECT_LT(area[0], area[1]);
    EXPECT_LT(area[1], area[2]);
}

// The growing blood worked out by hand, in the pictures drawn and in the golden. The wall's grey 0xC0 is
// (198, 195, 198) in 5-6-5. Blood's colour is 0x80 grey and blends in mode 2 (what is there times 255 minus
// the source), so a white texel leaves 127 / 255 of the wall, (99, 97, 99), and a blue one (40, 120, 220)
// leaves (198 * 235 / 255, 195 * 195 / 255, 198 * 145 / 255) = (182, 149, 113). Every pixel of the wall
// lies between its half and itself; none is darker, however often the mark has grown over it.
TEST_F(DecalPicturesTest, TheGrowingBloodDarkensTheWallAsWorkedOutByHand) {
    const std::vector<test::Picture> drawn = DrawGrowingBlood(nullptr);
    const std::optional<test::Picture> golden = test::LoadGolden("decal_growth");
    ASSERT_TRUE(golden);
    constexpr int kTolerance = 8;
    const uint32_t wall = 0xC6C3C6;
    const uint32_t half = 0x636163;
    const auto check = [&](const char* what, int picture, const std::function<uint32_t(int, int)>& at) {
        SCOPED_TRACE(std::string(what) + " " + std::to_string(picture));
        EXPECT_LE(test::ChannelDistance(at(5, 5), wall), kTolerance);
        int halved = 0, beyond = 0;
        for (int y = 1; y < 71; ++y) {
            for (int x = 1; x < 95; ++x) {
                const uint32_t p = at(x, y);
                if (test::ChannelDistance(p, half) <= kTolerance) ++halved;
                for (int shift : {16, 8, 0}) {
                    const int c = static_cast<int>(p >> shift & 0xFF), w = static_cast<int>(wall >> shift & 0xFF);
                    if (c < w * 127 / 255 - kTolerance || c > w + kTolerance) ++beyond;
                }
            }
        }
        EXPECT_EQ(beyond, 0);
        // Once grown, the mark shows its white texels.
        if (picture > 0) {
            EXPECT_GT(halved, 0);
        }
    };
    for (int picture = 0; picture < 3; ++picture) {
        check("drawn", picture, [&](int x, int y) { return drawn[static_cast<size_t>(picture)].At(x, y); });
        check("golden", picture, [&](int x, int y) { return golden->At(x, 72 * picture + y); });
    }
}

// A decal vertex at the bias depth or nearer would divide by nothing or go negative.
TEST_F(DecalPicturesTest, TheDecalDepthStaysInRangeAtAndInsideItsBias) {
    for (int32_t z : {kDecalDepthBias + 64 * 4, kDecalDepthBias + 1, kDecalDepthBias, kDecalDepthBias - 1, 4}) {
        SCOPED_TRACE(z);
        std::vector<ClipVertex> quad(4);
        for (int c = 0; c < 4; ++c) {
            quad[c].X = (c == 1 || c == 2) ? z / 4 : -z / 4;
            quad[c].Y = c >= 2 ? z / 4 : -z / 4;
            quad[c].Z = z;
        }
        BeginFrameRendering();
        SubmitDecalPolygon(8, {0, 0, 0}, quad);
        EndFrameRendering();
        const std::vector<platform::TLVertex> v = FrameVertices();
        ASSERT_EQ(v.size(), 4u);
        for (const platform::TLVertex& t : v) {
            EXPECT_TRUE(std::isfinite(t.sz));
            EXPECT_GE(t.sz, 0.0f);
            EXPECT_LT(t.sz, 1.0f);
        }
    }
}

}  // namespace
}  // namespace kov::render
