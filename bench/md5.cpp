// Md5Buffer beside OpenSSL's MD5 over the same 64 MiB buffer, with the speed ratio ours/OpenSSL.
#include "shell/core/md5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"

namespace {

// 64 * 2^20 = 67108864 bytes.
constexpr size_t kBytes = 64u << 20;

// Filled once, on the first call, and shared by the digest check and both benchmarks, so all of
// them hash identical bytes. The benchmarks fetch it before their loops, which keeps the fill out
// of the timing.
const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBytes);
        uint32_t x = 1;
        for (uint8_t& v : b) {
            x = x * 1664525u + 1013904223u;
            // Takes the top byte of the state, as the low bits of such a generator repeat quickly.
            // The first state is 1015568748, giving a first byte of 60.
            v = static_cast<uint8_t>(x >> 24);
        }
        return b;
    }();
    return bytes;
}

void BM_Md5Buffer(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Buffer();
    uint8_t digest[kov::shell::kMd5DigestSize];
    for (auto _ : state) {
        kov::shell::Md5Buffer(bytes.data(), bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_OpenSslMd5(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Buffer();
    // Sized for the largest digest OpenSSL can write; MD5 fills only the first 16 bytes.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        // EVP_Digest returns 1 on success. SkipWithError only marks the run as failed and does not
        // leave the loop, hence the break.
        if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
            state.SkipWithError("EVP_Digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// One iteration hashes the whole buffer, so a minimum of one second lets several iterations be
// averaged.
BENCHMARK(BM_Md5Buffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenSslMd5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Check both produce the same digest before timing them.
    {
        const std::vector<uint8_t>& bytes = Buffer();
        uint8_t ours[kov::shell::kMd5DigestSize];
        unsigned char theirs[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        kov::shell::Md5Buffer(bytes.data(), bytes.size(), ours);
        // The tests short-circuit: the digests are compared only once OpenSSL has succeeded and
        // reported 16 bytes. A mismatch ends the program before anything is timed.
        if (EVP_Digest(bytes.data(), bytes.size(), theirs, &size, EVP_md5(), nullptr) != 1 || size != 16 ||
            std::memcmp(ours, theirs, 16) != 0) {
            std::fprintf(stderr, "md5: digest differs from OpenSSL's\n");
            return 1;
        }
    }
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.RealTime("BM_Md5Buffer");
    const double theirs = reporter.RealTime("BM_OpenSslMd5");
    // Speed is the inverse of time, so the ratio is theirs over ours: 100 ms for ours and 90 ms
    // for OpenSSL gives 0.900.
    if (ours > 0 && theirs > 0)
        std::printf("md5 speed ratio ours/OpenSSL: %.3f (target >= 0.8)\n", theirs / ours);
    benchmark::Shutdown();
    return 0;
}
