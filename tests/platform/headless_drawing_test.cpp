// The headless display draws its 3D device's triangles only when the picture is read; every read must
// find what was drawn, in the order it was drawn, whatever came between.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/execute_buffer.h"
#include "platform/headless/headless_display.h"

namespace kov::platform {
namespace {

constexpr int kSide = 16;
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

struct Draw {
    uint32_t colour = kRed;
    float z = 0.5f;
    bool depthTest = false;
    uint32_t texture = 0;
};

void Put16(uint8_t*& at, uint16_t v) {
    std::memcpy(at, &v, 2);
    at += 2;
}

void Put32(uint8_t*& at, uint32_t v) {
    std::memcpy(at, &v, 4);
    at += 4;
}

// A quad over the whole target (two triangles) in one colour at one depth.
void DrawQuad(ExecuteDevice& device, const Draw& d) {
    ExecuteBufferId buffer = 0;
    ASSERT_EQ(device.CreateExecuteBuffer(1024, buffer), DisplayResult::Ok);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(device.LockExecuteBuffer(buffer, bytes, size), DisplayResult::Ok);
    const float corners[4][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
    for (int i = 0; i < 4; ++i) {
        TLVertex v;
        v.sx = corners[i][0];
        v.sy = corners[i][1];
        v.sz = d.z;
        v.rhw = 1;
        v.colour = d.colour;
        v.tu = corners[i][0] / kSide;
        v.tv = corners[i][1] / kSide;
        WriteTLVertex(bytes + i * kTLVertexSize, v);
    }
    uint8_t* at = bytes + 4 * kTLVertexSize;
    const std::pair<RenderState, uint32_t> states[] = {{RenderState::ZEnable, d.depthTest ? 1u : 0u},
                                                       {RenderState::ZFunc, Compare::Less},
                                                       {RenderState::CullMode, Cull::None},
                                                       {RenderState::TextureHandle, d.texture},
                                                       {RenderState::TextureMapBlend, TextureBlend::Decal}};
    *at++ = kOpStateRender;
    *at++ = kStateRecordSize;
    Put16(at, static_cast<uint16_t>(std::size(states)));
    for (const auto& [type, value] : states) {
        Put32(at, static_cast<uint32_t>(type));
        Put32(at, value);
    }
    *at++ = kOpProcessVertices;
    *at++ = kProcessVerticesRecordSize;
    Put16(at, 1);
    Put32(at, kProcessVerticesCopy);
    Put16(at, 0);
    Put16(at, 0);
    Put32(at, 4);
    Put32(at, 0);
    *at++ = kOpTriangle;
    *at++ = kTriangleRecordSize;
    Put16(at, 2);
    for (const uint16_t v : {0, 1, 2}) Put16(at, v);
    Put16(at, kTriangleEdgesAll);
    for (const uint16_t v : {0, 2, 3}) Put16(at, v);
    Put16(at, kTriangleEdgesAll);
    *at++ = kOpExit;
    *at++ = 0;
    Put16(at, 0);
    ASSERT_EQ(device.UnlockExecuteBuffer(buffer), DisplayResult::Ok);
    ExecuteData data;
    data.vertexCount = 4;
    data.instructionOffset = 4 * kTLVertexSize;
    data.instructionLength = static_cast<uint32_t>(at - bytes) - data.instructionOffset;
    ASSERT_EQ(device.SetExecuteData(buffer, data), DisplayResult::Ok);
    ASSERT_EQ(device.BeginScene(), DisplayResult::Ok);
    ASSERT_EQ(device.Execute(buffer), DisplayResult::Ok);
    ASSERT_EQ(device.EndScene(), DisplayResult::Ok);
    device.ReleaseExecuteBuffer(buffer);
}

class HeadlessDrawingTest : public ::testing::Test {
protected:
    // A full-screen flipping chain (or, windowed, a primary and an off-screen target) with a depth
    // buffer, the device drawing into the back buffer.
    void Open(bool windowed) {
        DisplaySettings settings;
        settings.windowed = windowed;
        display_.SetModes({DisplayMode{kSide, kSide, 32}});
        ASSERT_EQ(display_.Open(0, settings), DisplayResult::Ok);
        ASSERT_EQ(display_.SetMode(DisplayMode{kSide, kSide, 32}), DisplayResult::Ok);
        SurfaceDesc primary;
        primary.role = SurfaceRole::Primary;
        primary.backBuffers = windowed ? 0 : 1;
        primary.renderTarget = !windowed;
        ASSERT_EQ(display_.CreateSurface(primary, primary_), DisplayResult::Ok);
        SurfaceDesc desc;
        display_.Describe(primary_, desc);
        if (windowed) {
            SurfaceDesc back;
            back.width = desc.width;
            back.height = desc.height;
            back.format = desc.format;
            back.renderTarget = true;
            ASSERT_EQ(display_.CreateSurface(back, back_), DisplayResult::Ok);
        } else {
            ASSERT_EQ(display_.AttachedBackBuffer(primary_, back_), DisplayResult::Ok);
        }
        SurfaceDesc depth;
        depth.role = SurfaceRole::Depth;
        depth.width = desc.width;
        depth.height = desc.height;
        depth.depthBits = 16;
        ASSERT_EQ(display_.CreateSurface(depth, depth_), DisplayResult::Ok);
        ASSERT_EQ(display_.AttachDepth(back_, depth_), DisplayResult::Ok);
        ASSERT_EQ(display_.Device().Create(0, back_), DisplayResult::Ok);
        ASSERT_EQ(display_.Device().SetViewport(Viewport{0, 0, kSide, kSide}), DisplayResult::Ok);
    }

    // A frame as the game begins one: the depth cleared, then the back buffer filled whole.
    void BeginFrame(uint32_t argb) {
        ASSERT_EQ(display_.FillDepth(depth_), DisplayResult::Ok);
        ASSERT_EQ(display_.Fill(back_, nullptr, PackPixel(PixelFormat::X8R8G8B8, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255)),
                  DisplayResult::Ok);
    }

    void Present(bool windowed) {
        if (windowed) {
            ASSERT_EQ(display_.Blit(primary_, nullptr, back_, nullptr, BlitOptions{}), DisplayResult::Ok);
        } else {
            ASSERT_EQ(display_.Flip(primary_), DisplayResult::Ok);
        }
    }

    // The 0xAARRGGBB pixel at (x, y) of a surface, read by a lock.
    uint32_t Pixel(SurfaceId surface, int x, int y) {
        LockedSurface locked;
        EXPECT_EQ(display_.Lock(surface, locked), DisplayResult::Ok);
        if (!locked.pixels) return 0;
        uint32_t p = 0;
        std::memcpy(&p, locked.pixels + y * locked.pitch + x * 4, 4);
        display_.Unlock(surface);
        return UnpackPixel(locked.format, p);
    }

    HeadlessDisplay display_;
    SurfaceId primary_ = 0, back_ = 0, depth_ = 0;
};

TEST_F(HeadlessDrawingTest, APresentedFrameIsStillShownWhenTheNextBegins) {
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        display_.Reset();
        Open(windowed);
        BeginFrame(kBlack);
        DrawQuad(display_.Device(), Draw{kRed});
        Present(windowed);
        BeginFrame(kGreen);
        DrawQuad(display_.Device(), Draw{kBlue});
        // Only the frame not yet shown waits to be drawn: the shown one was put aside whole.
        EXPECT_EQ(display_.QueuedDrawing(), 1u);
        ASSERT_FALSE(display_.ShownPicture().empty());
        EXPECT_EQ(display_.ShownPicture()[5 * kSide + 5], kRed);
        if (windowed) {
            EXPECT_EQ(Pixel(primary_, 5, 5), kRed);
        }
        EXPECT_EQ(Pixel(back_, 5, 5), kBlue);
        Present(windowed);
        EXPECT_EQ(display_.ShownPicture()[5 * kSide + 5], kBlue);
    }
}

TEST_F(HeadlessDrawingTest, FramesNobodyReadsAreDropped) {
    Open(false);
    for (int frame = 0; frame < 5; ++frame) {
        BeginFrame(kBlack);
        DrawQuad(display_.Device(), Draw{frame % 2 ? kRed : kBlue});
        DrawQuad(display_.Device(), Draw{kGreen, 0.7f, true});
        Present(false);
    }
    // The last two batches and the last shown picture are all that is left to draw.
    EXPECT_EQ(display_.QueuedDrawing(), 2u);
    EXPECT_EQ(display_.ShownPicture()[0], kGreen);
    EXPECT_EQ(Pixel(back_, 0, 0), kGreen);
}

// Each case draws two quads with the depth test, with or without a depth clear between: the clear lets
// the far one through.
TEST_F(HeadlessDrawingTest, DepthClearsBetweenBatchesAreKeptInOrder) {
    struct Case {
        bool clearBetween;
        uint32_t expected;
    };
    for (const Case c : {Case{false, kRed}, Case{true, kBlue}}) {
        SCOPED_TRACE(c.clearBetween);
        display_.Reset();
        Open(false);
        BeginFrame(kBlack);
        DrawQuad(display_.Device(), Draw{kRed, 0.2f, true});
        if (c.clearBetween) {
            ASSERT_EQ(display_.FillDepth(depth_), DisplayResult::Ok);
        }
        DrawQuad(display_.Device(), Draw{kBlue, 0.8f, true});
        Present(false);
        BeginFrame(kBlack);
        EXPECT_EQ(display_.ShownPicture()[3 * kSide + 7], c.expected);
        DrawQuad(display_.Device(), Draw{kGreen, 0.9f, true});
        EXPECT_EQ(Pixel(back_, 7, 3), kGreen);
    }
}

// Two near quads in each of four frames, some frames read between them (the back buffer locked) or
// their shown picture read, then a far quad with the depth test: whatever was drawn before, each frame
// starts with its depths cleared. Frames that are never presented leave nothing to put aside.
TEST_F(HeadlessDrawingTest, EveryFrameStartsWithClearedDepthsWhicheverFramesWereRead) {
    struct Case {
        const char* name;
        bool readBack[4];
        bool readShown[4];
    };
    const Case cases[] = {
        {"none read", {false, false, false, false}, {false, false, false, false}},
        {"the first read", {true, false, false, false}, {false, false, false, false}},
        {"unread, then read", {false, true, false, false}, {false, false, false, false}},
        {"one shown while the next is drawn", {false, false, false, false}, {false, true, false, false}},
        {"read, then unread, then shown", {true, false, false, false}, {false, false, true, false}},
        {"each read", {true, true, true, true}, {false, true, true, true}},
    };
    for (const bool present : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(present ? "presented" : "never presented");
            display_.Reset();
            Open(false);
            for (int frame = 0; frame < 4; ++frame) {
                BeginFrame(kBlack);
                if (present && c.readShown[frame]) {
                    EXPECT_FALSE(display_.ShownPicture().empty());
                }
                DrawQuad(display_.Device(), Draw{kRed, 0.2f, true});
                if (c.readBack[frame]) {
                    EXPECT_EQ(Pixel(back_, 2, 2), kRed);
                }
                DrawQuad(display_.Device(), Draw{kRed, 0.2f, true});
                if (present) Present(false);
            }
            BeginFrame(kBlack);
            DrawQuad(display_.Device(), Draw{kGreen, 0.9f, true});
            EXPECT_EQ(Pixel(back_, 7, 3), kGreen);
            if (!present) continue;
            Present(false);
            BeginFrame(kBlack);
            EXPECT_EQ(display_.ShownPicture()[3 * kSide + 7], kGreen);
        }
    }
}

// A texture changed or released after a batch drew with it: the batch keeps the texels it was drawn with.
TEST_F(HeadlessDrawingTest, TexturesChangedAfterDrawingDrawAsTheyWere) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "loaded again");
        display_.Reset();
        Open(false);
        SurfaceDesc image;
        image.width = 4;
        image.height = 4;
        image.format = PixelFormat::X8R8G8B8;
        SurfaceId source = 0;
        ASSERT_EQ(display_.CreateSurface(image, source), DisplayResult::Ok);
        ASSERT_EQ(display_.Fill(source, nullptr, 0x00FF00FFu), DisplayResult::Ok);
        TextureId texture = 0;
        ASSERT_EQ(display_.Device().CreateTexture(source, texture), DisplayResult::Ok);
        BeginFrame(kBlack);
        DrawQuad(display_.Device(), Draw{kRed, 0.5f, false, texture});
        ASSERT_EQ(display_.Fill(source, nullptr, 0x0000FFFFu), DisplayResult::Ok);
        if (release) {
            display_.Device().ReleaseTexture(texture);
        } else {
            ASSERT_EQ(display_.Device().LoadTexture(texture, source), DisplayResult::Ok);
        }
        EXPECT_EQ(Pixel(back_, 6, 9), 0xFFFF00FFu);
    }
}

TEST_F(HeadlessDrawingTest, ATargetHeldLockedIsDrawnAtOnce) {
    Open(false);
    BeginFrame(kBlack);
    LockedSurface locked;
    ASSERT_EQ(display_.Lock(back_, locked), DisplayResult::Ok);
    DrawQuad(display_.Device(), Draw{kBlue});
    uint32_t p = 0;
    std::memcpy(&p, locked.pixels + 2 * locked.pitch + 2 * 4, 4);
    EXPECT_EQ(UnpackPixel(locked.format, p), kBlue);
    // What the holder writes after the batch stays over it.
    std::memset(locked.pixels, 0, 4);
    ASSERT_EQ(display_.Unlock(back_), DisplayResult::Ok);
    EXPECT_EQ(Pixel(back_, 0, 0), kBlack);
    EXPECT_EQ(Pixel(back_, 1, 0), kBlue);
}

TEST_F(HeadlessDrawingTest, BlitsFromAndIntoTheTargetFindTheDrawingBeforeThem) {
    Open(true);
    SurfaceDesc desc;
    desc.width = kSide;
    desc.height = kSide;
    desc.format = PixelFormat::X8R8G8B8;
    SurfaceId other = 0;
    ASSERT_EQ(display_.CreateSurface(desc, other), DisplayResult::Ok);
    BeginFrame(kBlack);
    DrawQuad(display_.Device(), Draw{kRed});
    // A part of the target copied out, then a part of another surface copied over the target.
    const SurfaceRect part{0, 0, 4, 4};
    ASSERT_EQ(display_.Blit(other, &part, back_, &part, BlitOptions{}), DisplayResult::Ok);
    ASSERT_EQ(display_.Fill(other, nullptr, 0x0000FF00u), DisplayResult::Ok);
    DrawQuad(display_.Device(), Draw{kBlue});
    ASSERT_EQ(display_.Blit(back_, &part, other, &part, BlitOptions{}), DisplayResult::Ok);
    EXPECT_EQ(Pixel(back_, 1, 1), kGreen);
    EXPECT_EQ(Pixel(back_, 8, 8), kBlue);
}

}  // namespace
}  // namespace kov::platform
