// The game frame at 1920x1080 on the demo level and the stress level, from the player's start:
// - BM_SceneGameFrame: the whole path (camera, block list, depth sort, shape pipeline, clippers,
//   submitters, execute buffers, the OpenGL display) under Xvfb with Mesa, shown in the window;
// - BM_SceneBareOpenGl: a bare OpenGL program drawing the triangles that frame recorded, with the same
//   depth and blend states per batch, on the same context;
// - BM_SceneCommonCode: the common code alone, on a headless display whose 3D device parses the
//   execute buffers but rasterises nothing.
// Prints frames a second and the ratios. Without a display it runs itself under scripts/with-xvfb.
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gl_bench_support.h"
#include "bench/scene_bench_support.h"
#include "bench/time_recording_reporter.h"
#include "chunks/registry.h"
#include "platform/execute_buffer.h"
#include "platform/execute_device.h"
#include "platform/memory_display.h"
#include "platform/platform.h"
#include "platform/sdl/gl_scene.h"
#include "player/hud.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/depth_sort.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/images.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "shell/core/memory.h"
#include "world/display_block.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"

namespace {

using namespace kov;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A 3D device that takes the execute buffers apart as every device does and draws nothing.
class ParsingDevice final : public platform::ExecuteDevice {
public:
    explicit ParsingDevice(platform::MemoryDisplay& display) : ExecuteDevice(display) {}

private:
    void DrawBatch(const platform::RenderStates&, std::span<const platform::TLVertex>,
                   std::span<const platform::Triangle>) override {}
};

// A memory display that offers the parsing device as its 3D device, so the game's renderer runs as
// usual up to the point of rasterising.
class ParsingDisplay final : public platform::MemoryDisplay {
public:
    ParsingDisplay() : device_(*this) {}
    platform::Device3D* Device3DService() override { return &device_; }

private:
    void OnClosed() override { device_.Release(); }
    ParsingDevice device_;
};

enum class Backend { None, Parsing, Sdl };

// What is running now, kept between benchmark calls so that a level already up is used again.
struct SceneState {
    Backend backend = Backend::None;
    std::string level;
    ParsingDisplay parsing;
    bool windowMade = false;
};

// Built on first use and kept until the program ends, so the pointer to its parsing display given
// to the platform stays valid.
SceneState& Scene() {
    static SceneState scene;
    return scene;
}

// The level on the backend, started as the game starts it; false when it cannot be.
bool EnsureScene(Backend backend, const std::string& name) {
    SceneState& s = Scene();
    // The library may call a benchmark function several times while it looks for an iteration
    // count. Those calls, and another benchmark on the same level and backend, go on with the
    // scene already loaded.
    if (s.backend == backend && s.level == name) return true;
    if (s.backend != Backend::None) bench::TearDownBenchLevel();
    const platform::StartOptions options(KOV_BENCH_DATA_DIR);
    if (backend == Backend::Sdl) {
        platform::Start(platform::Backend::Sdl, options);
        if (platform::CurrentBackend() != platform::Backend::Sdl) return false;
        platform::WindowSettings window;
        window.width = kWidth;
        window.height = kHeight;
        if (!platform::GetWindow().Create(window)) return false;
    } else {
        platform::Start(platform::Backend::Headless, options);
        // The headless platform is started first and its display then replaced by the parsing one.
        platform::Install(platform::Services{.display = &s.parsing});
    }
    s.backend = backend;
    s.level = name;
    if (!bench::OpenBenchDisplay(kWidth, kHeight)) return false;
    return bench::StartBenchLevel(s.level.c_str());
}

// The HUD is drawn before the frame is ended, so its polygons belong to the same frame and are
// timed and recorded with the scene.
void DrawFrame() {
    render::RenderGameFrame();
    player::UpdateHUD();
    render::EndFrameRendering();
}

// Null when there is no 3D device or it is not an ExecuteDevice, so callers test the result before
// use.
platform::ExecuteDevice* Device() {
    return dynamic_cast<platform::ExecuteDevice*>(platform::GetDisplay().Device3DService());
}

// ---- The recorded triangles ----

struct Batch {
    bool blend = false;
    // Still the device's own blend numbers; GlBlend turns them into OpenGL's when the batch is
    // drawn.
    uint32_t src = 0, dest = 0;
    bool zWrite = true;
    bool textured = false;
    // Already converted for OpenGL and without indices: three vertices for each triangle.
    std::vector<platform::GlSceneVertex> vertices;
};

// Turns a replayed frame into batches. State changes are only remembered; a batch is opened when
// triangles arrive under states that differ from the last batch, so a change that draws nothing
// leaves no empty batch. Drawing order is kept, which blending depends on.
class Recorder final : public platform::ExecuteSink {
public:
    explicit Recorder(std::vector<Batch>& batches, const platform::GlViewportMap& map) : batches_(batches), map_(map) {}
    void OnStateChanged(const platform::RenderStates& states) override { states_ = states; }
    void OnTriangles(std::span<const platform::TLVertex> v, std::span<const platform::Triangle> triangles) override {
        const bool textured = states_.textureHandle != 0;
        // The texture counts only as present or absent. Triangles with texture 5, then texture 9,
        // then blended ones give two batches, not three, since the first two differ only in the
        // handle.
        if (batches_.empty() || batches_.back().blend != states_.alphaBlend || batches_.back().src != states_.srcBlend ||
            batches_.back().dest != states_.destBlend || batches_.back().zWrite != states_.zWrite ||
            batches_.back().textured != textured)
            batches_.push_back(Batch{states_.alphaBlend, states_.srcBlend, states_.destBlend, states_.zWrite, textured, {}});
        // Expands the indices: a quad given as triangles 0 1 2 and 0 2 3 adds six vertices, with 0
        // and 2 repeated.
        for (const platform::Triangle& t : triangles)
            for (uint16_t i : t.v) batches_.back().vertices.push_back(platform::ToGlVertex(map_, v[i], true));
    }

private:
    // A reference to the caller's list, which must outlive the recorder.
    std::vector<Batch>& batches_;
    platform::GlViewportMap map_;
    platform::RenderStates states_;
};

// The OpenGL objects of the bare program together with the last recorded frame. RecordFrame
// replaces the batches on each call, while the OpenGL objects are made once.
struct Bare : bench::BareGl {
    std::vector<Batch> batches;
    size_t triangles = 0;
};
Bare bare;

// Maps the listed factors one to one; a factor not listed is drawn as GL_ONE.
GLenum GlBlend(uint32_t b) {
    using namespace platform::Blend;
    switch (b) {
        case Zero: return GL_ZERO;
        case One: return GL_ONE;
        case SrcColor: return GL_SRC_COLOR;
        case InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case SrcAlpha: return GL_SRC_ALPHA;
        case InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        default: return GL_ONE;
    }
}

// Draws one frame with recording on, then replays its execute buffers through a Recorder to fill
// bare.batches. False when the display in force has no execute device. The frame is really drawn,
// so a scene must be up.
bool RecordFrame() {
    platform::ExecuteDevice* device = Device();
    if (device == nullptr) return false;
    device->SetRecording(true);
    // Throws away anything recorded earlier, so that the second take holds this frame alone.
    device->TakeRecordedExecutes();
    DrawFrame();
    const std::vector<platform::RecordedExecute> runs = device->TakeRecordedExecutes();
    // Off again before any timing, so the timed frames do not pay for copies of their buffers.
    device->SetRecording(false);
    bare.batches.clear();
    const platform::GlViewportMap map = platform::MakeViewportMap(platform::Viewport{0, 0, kWidth, kHeight});
    Recorder recorder(bare.batches, map);
    // Declared outside the loop so that states set by one buffer still hold when the next is
    // replayed.
    platform::RenderStates states;
    std::vector<platform::TLVertex> processed;
    for (const platform::RecordedExecute& run : runs) platform::RunExecuteBuffer(run.bytes, run.data, states, processed, recorder);
    bare.triangles = 0;
    for (const Batch& b : bare.batches) bare.triangles += b.vertices.size() / 3;
    return true;
}

// Needs the OpenGL context that EnsureScene brings up. A nonzero program means an earlier call has
// done the work.
bool SetUpBare() {
    if (bare.program != 0) return true;
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texels[static_cast<size_t>(y * 64 + x)] = ((x / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF3070C0u;
    return bench::SetUpBareGl(bare, kWidth, kHeight, texels.data(), 64, GL_LINEAR);
}

// ---- The benchmarks ----

void BM_SceneCommonCode(benchmark::State& state, const char* level) {
    if (!EnsureScene(Backend::Parsing, level)) {
        state.SkipWithError("the level does not start headless");
        return;
    }
    if (platform::ExecuteDevice* device = Device()) device->SetRecording(false);
    // The device keeps a running total, so the counter is the difference divided by the frames:
    // 120000 more triangles over 100 frames reports 1200.
    const uint64_t before = Device() ? Device()->TrianglesDrawn() : 0;
    for (auto _ : state) DrawFrame();
    if (state.iterations() > 0 && Device())
        state.counters["triangles"] = static_cast<double>(Device()->TrianglesDrawn() - before) / static_cast<double>(state.iterations());
}

void BM_SceneGameFrame(benchmark::State& state, const char* level) {
    // The recording draws one untimed frame here and supplies the triangle count reported below.
    if (!EnsureScene(Backend::Sdl, level) || !RecordFrame()) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    for (auto _ : state) {
        DrawFrame();
        bench::ShowBackBuffer();
        // Waits until the drawing is finished, so that rasterising is part of the measured time
        // and not just the queueing of commands.
        glFinish();
    }
    state.counters["triangles"] = static_cast<double>(bare.triangles);
}

void BM_SceneBareOpenGl(benchmark::State& state, const char* level) {
    // The order matters: the level must be up before a frame can be recorded, and the context must
    // exist before the bare program is built.
    if (!EnsureScene(Backend::Sdl, level) || !RecordFrame() || !SetUpBare()) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    for (auto _ : state) {
        bench::BeginBareFrame(bare, kWidth, kHeight);
        for (const Batch& b : bare.batches) {
            if (b.blend) {
                glEnable(GL_BLEND);
                glBlendFunc(GlBlend(b.src), GlBlend(b.dest));
            } else {
                glDisable(GL_BLEND);
            }
            // Set both ways for each batch, as OpenGL keeps the last value and a batch would
            // otherwise inherit it from the one before.
            glDepthMask(b.zWrite ? GL_TRUE : GL_FALSE);
            glUniform1i(bare.uTextured, b.textured ? 1 : 0);
            bench::DrawBareTriangles(bare, b.vertices);
        }
        bench::EndBareFrame(bare, kWidth, kHeight);
    }
    state.counters["triangles"] = static_cast<double>(bare.triangles);
}

// Each name serves both as the level to load and as the suffix by which main looks up the times.
const char* const kLevels[] = {"demo", "stress"};

// Benchmarks run in the order registered here. The headless ones come first, so the backend
// changes once, and the two OpenGL ones of a level are neighbours, so they share one loaded level.
void Register() {
    for (const char* level : kLevels)
        benchmark::RegisterBenchmark((std::string("BM_SceneCommonCode/") + level).c_str(), BM_SceneCommonCode, level)
            ->Unit(benchmark::kMillisecond)->MinTime(1.0);
    for (const char* level : kLevels) {
        benchmark::RegisterBenchmark((std::string("BM_SceneGameFrame/") + level).c_str(), BM_SceneGameFrame, level)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_SceneBareOpenGl/") + level).c_str(), BM_SceneBareOpenGl, level)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The common-code benchmarks run headless and need no display; only the OpenGL ones depend on
    // this.
    if (!std::getenv("DISPLAY")) bench::RunUnderXvfb(argv);
    // Must come before the benchmarks run, because the levels are loaded inside them.
    chunks::RegisterAllChunkClasses();
    Register();
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* level : kLevels) {
        const std::string suffix = std::string("/") + level;
        const double common = reporter.RealSeconds("BM_SceneCommonCode" + suffix);
        const double game = reporter.RealSeconds("BM_SceneGameFrame" + suffix);
        const double bareGl = reporter.RealSeconds("BM_SceneBareOpenGl" + suffix);
        // A skipped or filtered-out benchmark has no positive time, so its line is left out. The
        // ratio compares speeds, not times: 10 ms for the game against 5 ms bare prints 0.500.
        if (game > 0 && bareGl > 0)
            std::printf("scene_render %s at %dx%d: game path %.1f frames a second, bare OpenGL %.1f, ratio game/bare %.3f\n",
                        level, kWidth, kHeight, 1.0 / game, 1.0 / bareGl, bareGl / game);
        // The share of the game frame is added only when that was measured too: 2 ms of common
        // code in a 10 ms frame is 20%.
        if (common > 0)
            std::printf("scene_render %s: common code alone %.3f ms a frame (%.1f frames a second)%s\n", level, common * 1e3,
                        1.0 / common, game > 0 ? (", " + std::to_string(100.0 * common / game) + "% of the game frame").c_str() : "");
    }
    if (Scene().backend != Backend::None) bench::TearDownBenchLevel();
    platform::Start(platform::Backend::Headless);
    benchmark::Shutdown();
    return 0;
}
