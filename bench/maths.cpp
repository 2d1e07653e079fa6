// Fixed-point maths beside the same operations in native double arithmetic, per call.
//
// Each benchmark runs one operation over a block of prepared inputs; the double version does the same
// work on the same values converted to doubles. The table at the end gives fixed time / double time.
#include "shell/core/maths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"

namespace {

using namespace kov::shell;

// Every timed loop makes exactly this many calls per iteration, and PrintRatios divides by it to
// get the time of one call, so the loops, the input vectors and that division must change
// together.
constexpr int kCount = 1024;

// The fixed seed gives every run the same inputs. The state is unsigned, so the multiplication
// wraps modulo 2^32 by definition instead of overflowing.
struct Lcg {
    uint32_t s = 12345;
    // Both ends are included. The low eight bits are dropped because they repeat with short
    // periods in a generator of this kind. The shifted value stays below 2^24, so a wider range
    // would not be covered. From the seed, the first state is 87628868, shifted 342300, and
    // Next(-524288, 524288) returns -181988.
    int32_t Next(int32_t low, int32_t high) {
        s = s * 1664525u + 1013904223u;
        return low + static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(high - low + 1));
    }
};

struct DoubleMatrix {
    double e[9];
};
struct DoubleVector {
    double x, y, z;
};

// Index i means the same operands in the fixed and the double vectors, which is what makes each
// pair of benchmarks comparable.
struct Inputs {
    std::vector<int32_t> a, b;
    std::vector<double> da, db;
    std::vector<Matrix3> ma, mb;
    std::vector<DoubleMatrix> dma, dmb;
    std::vector<Vector3> v;
    std::vector<DoubleVector> dv;

    // All draws come from one generator, so adding or reordering a draw changes every later input.
    Inputs() {
        Lcg r;
        for (int i = 0; i < kCount; ++i) {
            a.push_back(r.Next(-8 * 65536, 8 * 65536));
            // The magnitude starts at 4096, one sixteenth in 16.16, so no divisor is zero and no
            // quotient exceeds 8 / (1/16) = 128, well inside 32 bits. The sign is drawn separately
            // to keep the gap around zero.
            int32_t d = r.Next(65536 / 16, 8 * 65536);
            b.push_back(r.Next(0, 1) ? d : -d);
            da.push_back(a.back() / 65536.0);
            db.push_back(b.back() / 65536.0);
            Matrix3 m1, m2;
            // Braces evaluate their elements left to right, so the three draws land in the same
            // components with any compiler.
            CreateEulerMatrix({r.Next(0, 4095), r.Next(0, 4095), r.Next(0, 4095)}, m1);
            CreateEulerMatrix({r.Next(0, 4095), r.Next(0, 4095), r.Next(0, 4095)}, m2);
            ma.push_back(m1);
            mb.push_back(m2);
            dma.push_back(ToDouble(m1));
            dmb.push_back(ToDouble(m2));
            v.push_back({r.Next(-100000, 100000), r.Next(-100000, 100000), r.Next(-100000, 100000)});
            dv.push_back({double(v.back().x), double(v.back().y), double(v.back().z)});
        }
    }

    // Stores the matrix row by row, m11 at 0, m12 at 1, m21 at 3, which is the layout the double
    // loops index by hand. An entry of 65536 becomes 1.0.
    static DoubleMatrix ToDouble(const Matrix3& m) {
        const int32_t e[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
        DoubleMatrix d;
        for (int i = 0; i < 9; ++i) d.e[i] = e[i] / 65536.0;
        return d;
    }
};

// Built on the first call. Each benchmark calls it before its timing loop, so the preparation is
// never timed.
const Inputs& Data() {
    static const Inputs inputs;
    return inputs;
}

void Finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_MultiplyFixed(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        // DoNotOptimize keeps each result alive; without it the compiler could drop the whole loop
        // as unused work.
        for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(MultiplyFixed(in.a[i], in.b[i]));
    }
    Finish(state);
}

void BM_MultiplyDouble(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(in.da[i] * in.db[i]);
    }
    Finish(state);
}

void BM_DivideFixed(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(DivideFixed(in.a[i], in.b[i]));
    }
    Finish(state);
}

void BM_DivideDouble(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(in.da[i] / in.db[i]);
    }
    Finish(state);
}

void BM_MatrixMultiplyFixed(benchmark::State& state) {
    const Inputs& in = Data();
    Matrix3 out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            MatrixMultiply(in.ma[i], in.mb[i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    Finish(state);
}

void BM_MatrixMultiplyDouble(benchmark::State& state) {
    const Inputs& in = Data();
    DoubleMatrix out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const double* a = in.dma[i].e;
            const double* b = in.dmb[i].e;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    // Row r of b times column c of a, so the product is b * a and not a * b. For r
                    // = 0, c = 1 it is b[0]*a[1] + b[1]*a[4] + b[2]*a[7].
                    out.e[r * 3 + c] = b[r * 3] * a[c] + b[r * 3 + 1] * a[3 + c] + b[r * 3 + 2] * a[6 + c];
                }
            }
            benchmark::DoNotOptimize(out);
        }
    }
    Finish(state);
}

void BM_RotateVectorFixed(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // RotateVector writes its result over its argument, and the inputs are const and
            // reused by every iteration, so each call works on a copy. The copy is part of the
            // measured time.
            Vector3 v = in.v[i];
            RotateVector(v, in.ma[i]);
            benchmark::DoNotOptimize(v);
        }
    }
    Finish(state);
}

void BM_RotateVectorDouble(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const DoubleVector& v = in.dv[i];
            const double* m = in.dma[i].e;
            // Treats v as a row vector times m, so each component reads a column of the matrix: x
            // takes entries 0, 3 and 6. The result goes to a new r because all three sums need the
            // unrotated v.
            DoubleVector r{m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                           m[2] * v.x + m[5] * v.y + m[8] * v.z};
            benchmark::DoNotOptimize(r);
        }
    }
    Finish(state);
}

BENCHMARK(BM_MultiplyFixed);
BENCHMARK(BM_MultiplyDouble);
BENCHMARK(BM_DivideFixed);
BENCHMARK(BM_DivideDouble);
BENCHMARK(BM_MatrixMultiplyFixed);
BENCHMARK(BM_MatrixMultiplyDouble);
BENCHMARK(BM_RotateVectorFixed);
BENCHMARK(BM_RotateVectorDouble);

void PrintRatios(const kov::bench::TimeRecordingReporter& reporter) {
    // Row label, then the two run names to look up; the names must match the registered functions'
    // exactly.
    const char* pairs[][3] = {
        {"MultiplyFixed", "BM_MultiplyFixed", "BM_MultiplyDouble"},
        {"DivideFixed", "BM_DivideFixed", "BM_DivideDouble"},
        {"MatrixMultiply", "BM_MatrixMultiplyFixed", "BM_MatrixMultiplyDouble"},
        {"RotateVector", "BM_RotateVectorFixed", "BM_RotateVectorDouble"},
    };
    // Above 1 the fixed version is slower: 2048 ns against 1024 ns per iteration prints 2.000,
    // 1.000 and 2.00x.
    std::printf("\n%-16s %14s %14s %8s\n", "operation", "fixed ns/call", "double ns/call", "ratio");
    for (const auto& p : pairs) {
        const double fixed = reporter.CpuTime(p[1]);
        const double native = reporter.CpuTime(p[2]);
        // A pair without two positive times is left out, which also keeps the ratio from dividing
        // by zero.
        if (fixed <= 0 || native <= 0) continue;
        // Reported times are in the benchmark's unit (ns) per iteration of kCount calls.
        std::printf("%-16s %14.3f %14.3f %7.2fx\n", p[0], fixed / kCount, native / kCount, fixed / native);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
