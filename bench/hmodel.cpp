// The model frame passes over 100 models of 20 sections each, per frame: the prove pass (positions only)
// and the draw pass (positions, view positions and the per-section draw blocks). Beside them the peer:
// the same keyframes evaluated the plain way, in double precision with the C library's trigonometry
// (a true slerp, matrices from quaternions, the same tree walk). Prints the cost per section and the
// ratio ours/peer.
#include "world/hmodel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "render/view_transform.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/hmodel_passes.h"
#include "shell/shell_test_seam.h"

namespace {

using namespace kov;

// Builds one keyframed section tree, shared by all the benchmarks, and times 100 models posed from
// it in each iteration. Hierarchy stores each section's keyframes twice, packed for the engine and
// as plain numbers in specs, so both sides play the same motion. Models hangs a controller and a
// display block per model on that tree, and RunPasses drives them through one of the two engine
// passes. The peer skips Models and walks specs and parent itself. main reads the recorded times
// back by benchmark name, so its strings must match the registered functions.
constexpr int kModels = 100;
// Must equal the number of sections the Hierarchy constructor adds: the peer indexes specs and
// parent up to this count, and the cost per section is divided by it.
constexpr int kSectionsPerModel = 20;
// Tied to the literals in Add: four keyframes of 16384 make up the sequence length of 65536, so a
// change here needs those numbers changed too.
constexpr int kKeyframes = 4;
// Times are 16.16 fixed point, with 65536 as one second: 65536 / 60 = 1092.27, cut to 1092.
constexpr int32_t kFrameTime = 1092;  // 1/60 s

// One keyframe before packing. The axis is not unit length, so whoever builds a quaternion from it
// divides by its length first; its third component is 0.5, so that length cannot be zero.
struct FrameSpec {
    shell::Vector3 offset;
    double degrees;
    double axis[3];
    int32_t start;
};

// A hierarchy of 20 sections: a root with four limbs of sizes 5, 5, 5 and 4, each section playing one
// looped sequence of four keyframes.
struct Hierarchy {
    // Deques, because templates, keyframes and sequences point at one another: emplace_back on a
    // deque leaves the addresses of existing elements unchanged, where a growing vector would
    // leave those pointers dangling.
    std::deque<world::SectionTemplate> templates;
    std::deque<std::vector<world::SectionTemplate*>> children;
    std::deque<world::SequenceTemplate> sequences;
    std::deque<world::KeyframeData> keyframes;
    std::vector<std::vector<FrameSpec>> specs;  // per section, for the peer
    std::vector<int> parent;                    // per section, -1 for the root

    // Appends one section with its looped sequence and links it under its parent. The parent must
    // have been added already, and n must be the new section's own index, since the constructor
    // passes n on as the parent index of the next section. n also varies the pose from section to
    // section.
    world::SectionTemplate* Add(int parentIndex, int n) {
        world::SectionTemplate& t = templates.emplace_back();
        t.SectionName = "section";
        std::vector<FrameSpec> frames;
        for (int k = 0; k < kKeyframes; ++k) {
            // Axis, offset and angle are plain functions of n and k, so each run animates the same
            // poses. The angle goes in steps of 15 from -30 to 30 degrees: n = 3, k = 1 gives 15 *
            // 4 - 30 = 30.
            const double axis[3] = {std::sin(n + k * 1.0), std::cos(n * 0.7 + k), 0.5};
            frames.push_back({{parentIndex < 0 ? 0 : 200 + 10 * k, -20 * k, 5 * n},
                              15.0 * ((n + k) % 5) - 30.0,
                              {axis[0], axis[1], axis[2]},
                              k * 16384});
        }
        world::KeyframeData* made[kKeyframes];
        for (int k = 0; k < kKeyframes; ++k) {
            world::KeyframeData& kd = keyframes.emplace_back();
            world::SetKeyframeOffset(kd, frames[k].offset);
            const double l =
                std::sqrt(frames[k].axis[0] * frames[k].axis[0] + frames[k].axis[1] * frames[k].axis[1] +
                          frames[k].axis[2] * frames[k].axis[2]);
            // Half the rotation angle in radians, as a quaternion needs: 30 degrees gives 0.2618,
            // whose cosine 0.9659 is stored as 63302 where 65536 stands for 1.
            const double h = frames[k].degrees * M_PI / 360.0;
            world::PackQuaternion({static_cast<int32_t>(std::cos(h) * 65536),
                                   static_cast<int32_t>(std::sin(h) * frames[k].axis[0] / l * 65536),
                                   static_cast<int32_t>(std::sin(h) * frames[k].axis[1] / l * 65536),
                                   static_cast<int32_t>(std::sin(h) * frames[k].axis[2] / l * 65536)},
                                  kd);
            kd.Duration = 16384;
            made[k] = &kd;
        }
        // Closes the ring, so the fourth keyframe leads back to the first and the loop blends
        // across its end. The last keyframe still carries its own flag, because Next is not null
        // there.
        for (int k = 0; k < kKeyframes; ++k) made[k]->Next = made[(k + 1) % kKeyframes];
        made[kKeyframes - 1]->OmegaFlags |= world::kKeyframeLast;
        world::SequenceTemplate& seq = sequences.emplace_back();
        seq = {0, made[0], made[kKeyframes - 1], 65536};
        // Runs after the ring is closed and offsets, rotations and durations are filled in, so the
        // preprocessing sees finished keyframes.
        world::PreprocessSequenceKeyframes(&seq);
        t.Sequences = &seq;
        t.NumSequences = 1;
        t.Index = static_cast<int32_t>(templates.size()) - 1;
        specs.push_back(frames);
        parent.push_back(parentIndex);
        // Each child list ends in a null pointer, so a new section starts with a list holding just
        // that.
        children.emplace_back(1, nullptr);
        if (parentIndex >= 0) {
            std::vector<world::SectionTemplate*>& kids = children[static_cast<size_t>(parentIndex)];
            // The new child takes the place of the terminator and a new one follows: the root's
            // list goes from {1, null} to {1, 6, null} when the second limb starts.
            kids.back() = &t;
            kids.push_back(nullptr);
            // Set again after each push_back, which may have moved the list to new storage.
            templates[static_cast<size_t>(parentIndex)].Children = kids.data();
        }
        return &t;
    }

    // The first section of a limb hangs on the root and each later one on the section before it,
    // giving the chains 1-5, 6-10, 11-15 and 16-19. A parent therefore has a lower index than its
    // children, which the peer's single forward loop relies on.
    Hierarchy() {
        Add(-1, 0);
        int n = 1;
        for (int limb = 0; limb < 4; ++limb) {
            int at = 0;
            for (int i = 0; i < (limb < 3 ? 5 : 4); ++i, ++n) {
                Add(at, n);
                at = n;
            }
        }
        templates.front().Flags |= world::kTemplateRoot;
    }
};

// Built on the first call and kept until the program ends, so the templates outlive each Models
// whose controllers point at them.
Hierarchy& TheHierarchy() {
    static Hierarchy h;
    return h;
}

// The engine-side state of the 100 models. Display blocks hold pointers to controllers, so both
// live in deques, whose elements stay put as more are added.
struct Models {
    std::deque<world::HModelController> controllers;
    std::deque<world::DisplayBlock> blocks;
    Models() {
        shell::BuildOneOverSinTable();
        for (int i = 0; i < kModels; ++i) {
            world::HModelController& c = controllers.emplace_back();
            world::CreateHModel(&c, &TheHierarchy().templates.front());
            // Each model gets its own loop length, from 65536 (one second) for model 0 to 65536 +
            // 98703 = 164239 (about 2.5 seconds) for model 99, so the models drift out of step and
            // do not all sit between the same two keyframes.
            world::SetHModelSequence(&c, 0, 0, 65536 + 997 * i);
            world::DisplayBlock& d = blocks.emplace_back();
            // A grid of ten by ten, 1000 units apart: model 37 stands at x 7000, z 3000.
            d.ObWorld = {1000 * (i % 10), 0, 1000 * (i / 10)};
            // A full turn is 4096 units, so the mask wraps the yaw: model 43 gives 4171, which
            // becomes 75.
            shell::CreateEulerMatrix({0, (i * 97) & 4095, 0}, d.ObMatrix);
            d.ObHModel = &c;
        }
    }
    ~Models() {
        for (world::HModelController& c : controllers) world::DestroyHModel(&c);
    }
};

// Times one pass over all models per iteration. Models are set up before the timed loop and
// destroyed after it, so neither counts. The view is static because its address is handed to the
// renderer, and it is withdrawn again at the end.
template <bool Draw>
void RunPasses(benchmark::State& state) {
    Models models;
    static kov::render::VDB view{.CameraPosition = {5000, -2000, -3000},
                                 .ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}};
    kov::render::SetActiveVDB(&view);
    shell::SetFrameTimeForTesting(kFrameTime);
    for (auto _ : state) {
        for (size_t i = 0; i < models.controllers.size(); ++i) {
            world::HModelController& c = models.controllers[i];
            c.LastUpdateFrame = -1;  // a new frame: the timers advance and every pose is computed
            if (Draw) {
                world::DOHMODEL(&c, &models.blocks[i]);
            } else {
                world::PROVEHMODEL(&c, &models.blocks[i]);
            }
        }
        benchmark::DoNotOptimize(models.controllers.front().RootSection->WorldPosition);
    }
    kov::render::SetActiveVDB(nullptr);
    state.SetItemsProcessed(state.iterations() * kModels * kSectionsPerModel);
}

void BM_ProveHModel(benchmark::State& state) {
    RunPasses<false>(state);
}
void BM_DrawHModel(benchmark::State& state) {
    RunPasses<true>(state);
}

// ---- The peer: the same keyframes in double precision ---------------------------------------------------

struct Q {
    // A unit quaternion: w is the cosine of half the angle, x, y and z the axis times its sine.
    double w, x, y, z;
};

struct PeerSection {
    double offsets[kKeyframes][3];
    Q quats[kKeyframes];
};

// Expects a unit quaternion, as the formula leaves out the division by the squared length. w = 1
// gives the identity; w = z = 0.7071 gives a first row of 0, -1, 0.
void QuatToMatrix(const Q& q, double m[3][3]) {
    m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    m[0][1] = 2 * (q.x * q.y - q.z * q.w);
    m[0][2] = 2 * (q.x * q.z + q.y * q.w);
    m[1][0] = 2 * (q.x * q.y + q.z * q.w);
    m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    m[1][2] = 2 * (q.y * q.z - q.x * q.w);
    m[2][0] = 2 * (q.x * q.z - q.y * q.w);
    m[2][1] = 2 * (q.y * q.z + q.x * q.w);
    m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
}

void BM_PeerDoublePrecision(benchmark::State& state) {
    const Hierarchy& h = TheHierarchy();
    std::vector<PeerSection> sections(kSectionsPerModel);
    for (int s = 0; s < kSectionsPerModel; ++s) {
        for (int k = 0; k < kKeyframes; ++k) {
            const FrameSpec& f = h.specs[static_cast<size_t>(s)][static_cast<size_t>(k)];
            const double l = std::sqrt(f.axis[0] * f.axis[0] + f.axis[1] * f.axis[1] + f.axis[2] * f.axis[2]);
            const double a = f.degrees * M_PI / 360.0;
            sections[static_cast<size_t>(s)].offsets[k][0] = f.offset.x;
            sections[static_cast<size_t>(s)].offsets[k][1] = f.offset.y;
            sections[static_cast<size_t>(s)].offsets[k][2] = f.offset.z;
            sections[static_cast<size_t>(s)].quats[k] = {std::cos(a), std::sin(a) * f.axis[0] / l,
                                                         std::sin(a) * f.axis[1] / l,
                                                         std::sin(a) * f.axis[2] / l};
        }
    }
    std::vector<double> timers(kModels, 0.0);
    struct World {
        double p[3];
        double m[3][3];
    };
    std::vector<World> world(kSectionsPerModel);
    double sink = 0;
    for (auto _ : state) {
        for (int model = 0; model < kModels; ++model) {
            double& t = timers[static_cast<size_t>(model)];
            // t is the position in the loop, from 0 up to but not including 1. The divisor is the
            // loop length in seconds given to the same model in Models, so both sides advance at
            // the same rate.
            t = std::fmod(t + (1.0 / 60.0) / (1.0 + 997.0 * model / 65536.0), 1.0);
            const double base[3] = {1000.0 * (model % 10), 0, 1000.0 * (model / 10)};
            const double yaw = ((model * 97) & 4095) * 2 * M_PI / 4096;
            const double baseM[3][3] = {
                {std::cos(yaw), 0, -std::sin(yaw)}, {0, 1, 0}, {std::sin(yaw), 0, std::cos(yaw)}};
            for (int s = 0; s < kSectionsPerModel; ++s) {
                const PeerSection& ps = sections[static_cast<size_t>(s)];
                // Picks the keyframe pair and the blend between them: t = 0.9 gives u = 3.6, so k
                // = 3, n wraps to 0 and f = 0.6.
                const double u = t * kKeyframes;
                const int k = std::min(static_cast<int>(u), kKeyframes - 1);
                const int n = (k + 1) % kKeyframes;
                const double f = u - k;
                Q a = ps.quats[k], b = ps.quats[n];
                double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
                // A quaternion and its negative are the same rotation; flipping one when the dot
                // product is negative makes the blend take the shorter way round.
                if (dot < 0) {
                    b = {-b.w, -b.x, -b.y, -b.z};
                    dot = -dot;
                }
                // Rounding can push the dot product of two equal rotations just above 1, where
                // acos returns NaN, hence the clamp.
                const double omega = std::acos(std::min(dot, 1.0));
                double wa = 1 - f, wb = f;
                // For nearly equal rotations both sines approach zero, so the linear weights set
                // above are kept instead of dividing by them.
                if (omega > 1e-6) {
                    wa = std::sin((1 - f) * omega) / std::sin(omega);
                    wb = std::sin(f * omega) / std::sin(omega);
                }
                Q q{wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
                const double l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
                q = {q.w / l, q.x / l, q.y / l, q.z / l};
                double local[3][3];
                QuatToMatrix(q, local);
                double o[3];
                for (int c = 0; c < 3; ++c)
                    o[c] = ps.offsets[k][c] + (ps.offsets[n][c] - ps.offsets[k][c]) * f;
                // The parent's entry in world was already filled earlier in this loop, as parents
                // come first. The root has parent -1 and uses the model's own position and yaw.
                const int p = h.parent[static_cast<size_t>(s)];
                const double* pp = p < 0 ? base : world[static_cast<size_t>(p)].p;
                const double(*pm)[3] = p < 0 ? baseM : world[static_cast<size_t>(p)].m;
                // The parent's matrix rows act as its axes: the offset is summed along them for
                // the position, and the local matrix is multiplied on its left for the
                // orientation.
                World& w = world[static_cast<size_t>(s)];
                for (int c = 0; c < 3; ++c)
                    w.p[c] = pp[c] + o[0] * pm[0][c] + o[1] * pm[1][c] + o[2] * pm[2][c];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        w.m[i][j] = local[i][0] * pm[0][j] + local[i][1] * pm[1][j] + local[i][2] * pm[2][j];
            }
            // The last section ends the fourth limb, so its position depends on that whole chain;
            // summing it into sink keeps the work from being optimised away.
            sink += world.back().p[0];
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kModels * kSectionsPerModel);
}

BENCHMARK(BM_ProveHModel);
BENCHMARK(BM_DrawHModel);
BENCHMARK(BM_PeerDoublePrecision);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double kSections = kModels * kSectionsPerModel;
    const double prove = reporter.RealSeconds("BM_ProveHModel");
    const double draw = reporter.RealSeconds("BM_DrawHModel");
    const double peer = reporter.RealSeconds("BM_PeerDoublePrecision");
    // Printed when all three times are positive, which also keeps the ratio from dividing by zero.
    // An iteration is one frame of 2000 sections, so 200 us a frame comes out as 100 ns per
    // section.
    if (prove > 0 && draw > 0 && peer > 0) {
        std::printf("model passes, %d models of %d sections a frame:\n", kModels, kSectionsPerModel);
        std::printf("  prove pass   %.1f ns per section (%.1f us a frame)\n", prove / kSections * 1e9,
                    prove * 1e6);
        std::printf("  draw pass    %.1f ns per section (%.1f us a frame)\n", draw / kSections * 1e9,
                    draw * 1e6);
        std::printf("  peer doubles %.1f ns per section\n", peer / kSections * 1e9);
        std::printf("  time ratio ours/peer (prove pass; below 1 is faster): %.2f\n", prove / peer);
    }
    benchmark::Shutdown();
    return 0;
}
