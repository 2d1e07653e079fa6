// A recorded frame of many textured triangles at 1920x1080 through the whole path (the game's
// submitters -> execute buffers -> the OpenGL display), beside a bare OpenGL program drawing the same
// triangles with the same states (depth test, nearest texels, perspective) in the same run, on the same
// context. Prints frames a second of both and the ratio ours/bare.
//
// Needs a display: without one it runs itself under scripts/with-xvfb (Mesa's software renderer), and
// skips when that cannot start. Both sides show each frame in the window and wait for the GPU to finish
// it; neither waits for the display's refresh.
#include <epoxy/gl.h>

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "platform/platform.h"
#include "platform/sdl/gl_scene.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/display_internal.h"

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
    render::VideoSettings settings;
    settings.windowed = 1;
    render::SetVideoSettings(settings);
    render::ScreenDescriptor& screen = render::GetScreenDescriptor();
    screen.Width = kWidth;
    screen.Height = kHeight;
    screen.DepthClass = 2;
    screen.Use32Bit = true;
    render::SetZBufferOption(1);
    if (!render::CreateDirectDrawObject() || !render::SetUpVideoMode(6)) return false;
    render::SurfaceHandle surface = render::CreateImageSurface(kTextureSide, kTextureSide);
    render::LockedPixels pixels;
    if (!surface || render::LockSurface(surface, pixels) != render::DD_OK) return false;
    for (int y = 0; y < kTextureSide; ++y) std::memcpy(pixels.pixels + y * pixels.pitch, &texels[y * kTextureSide], kTextureSide * 4);
    render::UnlockSurface(surface);
    textureHandle = render::CreateTextureFromSurface(surface);
    render::SetImageTextureLookup(Lookup);
    return textureHandle != 0;
}

void Show() {
    // The flip's blit into the window, without the window's pacing to the refresh.
    render::detail::Platform().Blit(render::lpDDSPrimary()->id, nullptr, render::lpDDSBack()->id, nullptr, {});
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
        Show();
        glFinish();
    }
}

struct BareGl {
    GLuint program = 0, vao = 0, vbo = 0, texture = 0, framebuffer = 0, colour = 0, depth = 0;
    GLint uTextured = -1, uFlat = -1, uDecal = -1;
    std::vector<platform::GlSceneVertex> vertices;
};
BareGl bare;

bool SetUpBare() {
    std::string error;
    bare.program = platform::BuildGlSceneProgram(error);
    if (!bare.program) return false;
    bare.uTextured = glGetUniformLocation(bare.program, "uTextured");
    bare.uFlat = glGetUniformLocation(bare.program, "uFlat");
    bare.uDecal = glGetUniformLocation(bare.program, "uDecal");
    glGenVertexArrays(1, &bare.vao);
    glGenBuffers(1, &bare.vbo);
    glBindVertexArray(bare.vao);
    glBindBuffer(GL_ARRAY_BUFFER, bare.vbo);
    platform::BindGlSceneVertexLayout();
    glGenTextures(1, &bare.texture);
    glBindTexture(GL_TEXTURE_2D, bare.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &bare.colour);
    glBindTexture(GL_TEXTURE_2D, bare.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &bare.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, bare.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glGenFramebuffers(1, &bare.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, bare.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bare.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, bare.depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void BM_BareOpenGl(benchmark::State& state) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    const platform::GlViewportMap map = platform::MakeViewportMap(platform::Viewport{0, 0, kWidth, kHeight});
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, bare.framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(bare.program);
        glBindVertexArray(bare.vao);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_CLAMP);
        glUniform1i(bare.uTextured, 1);
        glUniform1i(bare.uFlat, 0);
        glUniform1i(bare.uDecal, 0);
        glBindTexture(GL_TEXTURE_2D, bare.texture);
        bare.vertices.clear();
        for (int q = 0; q < kQuads; ++q) {
            const platform::TLVertex* v = &screenQuads[q * 4];
            for (int i : {0, 1, 2, 0, 2, 3}) bare.vertices.push_back(platform::ToGlVertex(map, v[i], true));
        }
        glBindBuffer(GL_ARRAY_BUFFER, bare.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bare.vertices.size() * sizeof(platform::GlSceneVertex)),
                     bare.vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(bare.vertices.size()));
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, bare.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glFinish();
    }
}

BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareOpenGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Without a display, the program runs again under a private Xvfb; 77 from there means none could start.
int RunUnderXvfb(char** argv) {
    if (std::getenv("KOV_BENCH_UNDER_XVFB")) return -1;
    const std::string script = std::string(KOV_SOURCE_DIR) + "/scripts/with-xvfb";
    if (access(script.c_str(), X_OK) != 0) return -1;
    setenv("KOV_BENCH_UNDER_XVFB", "1", 1);
    setenv("XVFB_SCREEN", "1920x1080x24", 0);
    std::vector<char*> args{const_cast<char*>(script.c_str())};
    for (char** a = argv; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    execv(script.c_str(), args.data());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!std::getenv("DISPLAY")) RunUnderXvfb(argv);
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
