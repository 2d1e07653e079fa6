// A recorded frame of many textured triangles at 1920x1080 through the whole path (the game's
// submitters -> execute buffers -> the OpenGL display), beside a bare OpenGL program drawing the same
// triangles with the same states (depth test, nearest texels, perspective) in the same run, on the same
// context. Prints frames a second of both and the ratio ours/bare.
//
// Needs a display: without one it runs itself under scripts/with-xvfb (Mesa's software renderer), and
// skips when that cannot start. Both sides show each frame in the window and wait for the GPU to finish
// it; neither waits for the display's refresh.
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gl_bench_support.h"
#include "bench/time_recording_reporter.h"
#include "platform/platform.h"
#include "platform/sdl/gl_scene.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/render_api.h"

namespace {

using namespace kov;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuads = 10000;  // 20000 triangles
constexpr int kTextureSide = 64;
constexpr int32_t kImage = 1;

int32_t textureHandle = 0;
std::vector<render::ClipVertex> quads;     // 4 a quad, view space
std::vector<platform::TLVertex> screenQuads;  // the same, as the submitter projects them
std::vector<uint32_t> texels;

bool Lookup(int32_t image, render::ImageTexture& out) {
    if (image != kImage) return false;
    out = render::ImageTexture{textureHandle, kTextureSide, kTextureSide};
    return true;
}

void MakeScene() {
    uint32_t x = 12345;
    auto next = [&x](int range) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(range));
    };
    const render::SubmitterView view = render::ScreenSubmitterView(kWidth, kHeight);
    for (int q = 0; q < kQuads; ++q) {
        const int left = next(kWidth - 40), top = next(kHeight - 40), size = 16 + next(24);
        const int32_t z = 100 + next(4000);
        const int corners[4][2] = {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
        for (int c = 0; c < 4; ++c) {
            render::ClipVertex v;
            v.Z = z + c * 20;
            v.X = (corners[c][0] - view.CentreX) * v.Z / (view.ScaleX + 1);
            v.Y = (corners[c][1] - view.CentreY) * v.Z / (view.ScaleY + 1);
            v.R = v.G = v.B = static_cast<uint8_t>(128 + next(128));
            v.U = (c == 1 || c == 2) ? 8388608 : 0;
            v.V = (c >= 2) ? 8388608 : 0;
            quads.push_back(v);
            // As the submitter projects it: the scale plus one, the depth and rhw from z.
            platform::TLVertex t;
            t.sx = static_cast<float>((int64_t{view.ScaleX + 1} * v.X) / v.Z + view.CentreX);
            t.sy = static_cast<float>((int64_t{view.ScaleY + 1} * v.Y) / v.Z + view.CentreY);
            t.sz = 1.0f - 64.0f / static_cast<float>(v.Z);
            t.rhw = 1.0f / static_cast<float>(v.Z);
            t.colour = 0xFF000000u | (uint32_t{v.R} << 16) | (uint32_t{v.G} << 8) | v.B;
            t.tu = static_cast<float>(v.U) / 8388608.0f + 1.0f / 256.0f;
            t.tv = static_cast<float>(v.V) / 8388608.0f + 1.0f / 256.0f;
            screenQuads.push_back(t);
        }
    }
    texels.resize(kTextureSide * kTextureSide);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x2 = 0; x2 < kTextureSide; ++x2) texels[y * kTextureSide + x2] = ((x2 / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF3070C0u;
    }
}

bool SetUpGame() {
    if (!bench::OpenBenchDisplay(kWidth, kHeight)) return false;
    render::SurfaceHandle surface = render::CreateImageSurface(kTextureSide, kTextureSide);
    render::LockedPixels pixels;
    if (!surface || render::LockSurface(surface, pixels) != render::DD_OK) return false;
    for (int y = 0; y < kTextureSide; ++y) std::memcpy(pixels.pixels + y * pixels.pitch, &texels[y * kTextureSide], kTextureSide * 4);
    render::UnlockSurface(surface);
    textureHandle = render::CreateTextureFromSurface(surface);
    render::SetImageTextureLookup(Lookup);
    return textureHandle != 0;
}

void BM_GameFrame(benchmark::State& state) {
    const render::RenderPolygonHeader header{kImage, 0, 0};
    for (auto _ : state) {
        render::ClearZBuffer();
        render::BeginFrameRendering();
        render::ClearBackBuffer(0);
        render::SetTextureFilterRenderStates(0);
        for (int q = 0; q < kQuads; ++q) {
            render::SubmitGouraudTexturedPolygon(header, std::span<const render::ClipVertex>(&quads[q * 4], 4));
        }
        render::EndFrameRendering();
        bench::ShowBackBuffer();
        glFinish();
    }
}

bench::BareGl bare;
std::vector<platform::GlSceneVertex> bareVertices;

bool SetUpBare() { return bench::SetUpBareGl(bare, kWidth, kHeight, texels.data(), kTextureSide, GL_NEAREST); }

void BM_BareOpenGl(benchmark::State& state) {
    const platform::GlViewportMap map = platform::MakeViewportMap(platform::Viewport{0, 0, kWidth, kHeight});
    for (auto _ : state) {
        bench::BeginBareFrame(bare, kWidth, kHeight);
        glDisable(GL_BLEND);
        glUniform1i(bare.uTextured, 1);
        bareVertices.clear();
        for (int q = 0; q < kQuads; ++q) {
            const platform::TLVertex* v = &screenQuads[q * 4];
            for (int i : {0, 1, 2, 0, 2, 3}) bareVertices.push_back(platform::ToGlVertex(map, v[i], true));
        }
        bench::DrawBareTriangles(bare, bareVertices);
        bench::EndBareFrame(bare, kWidth, kHeight);
    }
}

BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareOpenGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!std::getenv("DISPLAY")) bench::RunUnderXvfb(argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("render_gl: no display and no Xvfb; skipped\n");
        return 0;
    }
    platform::Start(platform::Backend::Sdl);
    if (platform::CurrentBackend() != platform::Backend::Sdl) {
        std::printf("render_gl: SDL cannot open the display; skipped\n");
        return 0;
    }
    platform::WindowSettings window;
    window.width = kWidth;
    window.height = kHeight;
    if (!platform::GetWindow().Create(window)) {
        std::printf("render_gl: no window; skipped\n");
        return 0;
    }
    MakeScene();
    if (!SetUpGame()) {
        std::printf("render_gl: no 3D device on this display; skipped\n");
        return 0;
    }
    // Both draw into the display's context, current on the window now.
    if (!SetUpBare()) {
        std::printf("render_gl: the bare OpenGL program could not start; skipped\n");
        return 0;
    }
    std::printf("render_gl: %d textured triangles at %dx%d on %s\n", kQuads * 2, kWidth, kHeight,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.RealSeconds("BM_GameFrame");
    const double theirs = reporter.RealSeconds("BM_BareOpenGl");
    if (ours > 0 && theirs > 0) {
        std::printf("render_gl frames a second: game path %.1f, bare OpenGL %.1f, ratio game/bare %.3f\n", 1.0 / ours,
                    1.0 / theirs, theirs / ours);
    }
    render::ReleaseAllDirectXObjects();
    platform::Start(platform::Backend::Headless);
    benchmark::Shutdown();
    return 0;
}
