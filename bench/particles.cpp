// A frame of the particle system with 5000 live particles (sparks, smoke, fire and lingering smoke):
// HandleParticleSystem updates each, takes it to view space, hands it to the particle drawer between the
// deferred polygons (in runs of records), and ages it; the makers top the array up again. Beside it a
// plain loop over an array of the same records that only moves, ages and culls them (swap-removal, a
// 16.16 view transform and pyramid test). The frame has no particle texture, so the drawer takes each run
// and builds no quads. After the table: our time / the plain loop's, with a goal of at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "objects/particles.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"

namespace {

using kov::shell::Vector3;
using namespace kov;

constexpr int kParticles = objects::kMaxParticles;
constexpr int32_t kKinds[] = {20, 11, 16, 31};
constexpr double kGoal = 2.0;

Vector3 Place(int i) {
    return {(i % 50) * 40 - 1000, (i / 50 % 10) * 40 - 200, 2000 + (i / 500) * 100};
}

void TopUp() {
    static int n = 0;
    while (objects::NumActiveParticles() < kParticles) {
        ++n;
        objects::MakeParticle(Place(n), {(n & 255) - 128, -(n & 127), (n & 63) - 32}, kKinds[n & 3]);
    }
}

void BM_HandleParticleSystem(benchmark::State& state) {
    objects::ResetParticleSystem();
    shell::SeedFastRandom(5);
    shell::SetFrameTimeForTesting(shell::kFixedOne / 60);
    render::PrepareViewTransform();
    TopUp();
    for (auto _ : state) {
        objects::HandleParticleSystem();
        TopUp();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    objects::ResetParticleSystem();
}

// The same records in a plain array: move, age, swap-remove the spent, count those in front of the eye.
struct PlainParticles {
    std::vector<objects::Particle> records;
    int count = 0;
};

void BM_PlainLoop(benchmark::State& state) {
    PlainParticles p;
    p.records.resize(kParticles);
    int n = 0;
    auto refill = [&] {
        while (p.count < kParticles) {
            ++n;
            objects::Particle& r = p.records[static_cast<size_t>(p.count++)];
            r.ParticleID = kKinds[n & 3];
            r.Position = Place(n);
            r.Velocity = {(n & 255) - 128, -(n & 127), (n & 63) - 32};
            r.LifeTime = shell::kFixedOne / 2 + (n & 0x7FFF);
        }
    };
    refill();
    const int32_t t = shell::kFixedOne / 60;
    const shell::Matrix3 m{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    benchmark::DoNotOptimize(&m);
    const Vector3 eye{0, 0, 0};
    int64_t inView = 0;
    for (auto _ : state) {
        for (int i = 0; i < p.count;) {
            objects::Particle& r = p.records[static_cast<size_t>(i)];
            r.Position.x += shell::MultiplyFixed(r.Velocity.x, t);
            r.Position.y += shell::MultiplyFixed(r.Velocity.y, t);
            r.Position.z += shell::MultiplyFixed(r.Velocity.z, t);
            r.LifeTime -= t;
            if (r.LifeTime <= 0) {
                r = p.records[static_cast<size_t>(--p.count)];
                continue;
            }
            // The cull in view space: the eye's matrix and position in 16.16, as a plain loop would.
            const Vector3 d{r.Position.x - eye.x, r.Position.y - eye.y, r.Position.z - eye.z};
            const int32_t vx = shell::MultiplyFixed(m.m11, d.x) + shell::MultiplyFixed(m.m12, d.y) + shell::MultiplyFixed(m.m13, d.z);
            const int32_t vy = shell::MultiplyFixed(m.m21, d.x) + shell::MultiplyFixed(m.m22, d.y) + shell::MultiplyFixed(m.m23, d.z);
            const int32_t vz = shell::MultiplyFixed(m.m31, d.x) + shell::MultiplyFixed(m.m32, d.y) + shell::MultiplyFixed(m.m33, d.z);
            inView += vz > 64 && std::abs(vx) < vz && std::abs(vy) < vz;
            ++i;
        }
        refill();
        benchmark::DoNotOptimize(inView);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_HandleParticleSystem", BM_HandleParticleSystem)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("BM_PlainLoop", BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.RealSeconds("BM_HandleParticleSystem");
    const double plain = reporter.RealSeconds("BM_PlainLoop");
    if (ours > 0 && plain > 0) {
        std::printf("\nper frame (%d particles): ours %.3g us, plain loop %.3g us\n", kParticles, ours * 1e6, plain * 1e6);
        const double ratio = ours / plain;
        std::printf("particles time ratio ours/plain loop: %.3f, %s the goal of %.1fx\n", ratio,
                    ratio <= kGoal ? "within" : "outside", kGoal);
    }
    benchmark::Shutdown();
    return 0;
}
