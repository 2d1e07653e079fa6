// The compressed-block codec beside zlib on 32 MiB of level-like data: decompression against inflate
// (goal: at least three times as fast) and compression against deflate, with the ratios printed at the end.
//
// Both decoders produce a new buffer of the whole output each iteration, as the game's loaders need.
#include "shell/core/huffman.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "platform/large_pages.h"

namespace {

// Generates one block of synthetic level data, compresses it with both codecs, and times each
// direction of each codec on it. GetInputs makes the data and both compressed forms once, and the
// benchmarks and main share them, so speeds and sizes describe the same bytes. LevelLikeWriter
// appends random chunks until the block is full. main runs the benchmarks first, then prints the
// sizes and has PrintRatio look up pairs of times by benchmark name.
constexpr size_t kDataSize = size_t{32} << 20;

// Bytes shaped like a level file: chunks named by 8-character identifiers with small little-endian
// header words, vertex lists of small integers, unit normals and texture coordinates as floats, polygon
// index lists, padded names, and object records that repeat with a few fields changed.
class LevelLikeWriter {
public:
    // A fixed seed makes the data repeatable between runs. The standard leaves the distributions'
    // algorithms to the library, so another standard library may give other bytes and slightly
    // different ratios.
    explicit LevelLikeWriter(uint32_t seed) : rng_(seed) {}

    // Adds whole chunks until the size is reached, then cuts to exactly that size, so the last
    // chunk may be incomplete while its size word still gives the full length. The reservation is
    // a hint: a chunk of 400 vertices takes 4820 bytes, and the vector then simply grows.
    std::vector<uint8_t> Make(size_t size) {
        bytes_.reserve(size + 4096);
        while (bytes_.size() < size) Chunk();
        bytes_.resize(size);
        // Moves the member out, as returning it by name would copy the 32 MiB. The writer is left
        // without its data.
        return std::move(bytes_);
    }

private:
    // Both bounds are included, unlike Real, whose upper bound is not.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    // Copies the bytes in the machine's own order, so the words are little-endian on a
    // little-endian processor.
    void U32(uint32_t v) {
        uint8_t raw[4];
        std::memcpy(raw, &v, 4);
        bytes_.insert(bytes_.end(), raw, raw + 4);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    // Writes the text, at least one zero, and more zeros up to the field width, or to a multiple
    // of four when no width is given. "door_7" takes 8 bytes, while "light_12", already 8 long,
    // takes 12 because of the terminator. Text that does not fit its field is not cut: it gets one
    // zero and runs over.
    void Text(const std::string& s, size_t field = 0) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        size_t n = s.size();
        do {
            bytes_.push_back(0);
            ++n;
        } while (field ? n < field : n % 4 != 0);
    }
    // 14 stems with 41 numbers give 574 different names, few enough that they recur through the
    // data and give a dictionary coder such as zlib something to match.
    std::string Name() {
        static const char* const stems[] = {"door", "light", "switch", "lift", "crate", "marine", "vrask",
                                            "ammo", "pipe",  "vent",   "gen",  "track", "hall",   "room"};
        return std::string(stems[Int(0, 13)]) + "_" + std::to_string(Int(0, 40));
    }

    // Appends one chunk of a random kind: an 8-byte identifier, size, version, n and the body. n
    // scales the body but is not the record count for each kind: n = 100 gives 100 vertices, 200
    // texture coordinate values, 13 objects or 7 image names. The kinds differ widely in how well
    // they compress, which is what the mix is for.
    void Chunk() {
        static const char* const ids[] = {"SHPRAWVT", "SHPNORML", "SHPUVCRD", "SHPPOLYS",
                                          "OBJECTDT", "MODULEDT", "BMPNAMES", "LIGHTSET"};
        const int kind = Int(0, 7);
        // Copies exactly 8 characters without the terminator, so each identifier must be that
        // long. The order of ids must also follow the case numbers below.
        bytes_.insert(bytes_.end(), ids[kind], ids[kind] + 8);
        // Kept as an offset, not a pointer, because the appends that follow may move the buffer.
        const size_t sizeAt = bytes_.size();
        U32(0);          // size, patched below
        U32(Int(0, 3));  // version
        const int n = Int(8, 400);
        U32(static_cast<uint32_t>(n));
        switch (kind) {
            case 0:  // vertices: room-sized integer coordinates on a coarse grid
                for (int i = 0; i < n; ++i) {
                    I32(Int(-200, 200) * 25);
                    I32(Int(-40, 40) * 50);
                    I32(Int(-200, 200) * 25);
                }
                break;
            case 1:  // normals, mostly axis-aligned walls and floors
                for (int i = 0; i < n; ++i) {
                    const int axis = Int(0, 5);
                    // axis % 3 picks the component and axis < 3 its sign: axis 4 gives 0, -1, 0.
                    // The body thus uses three different float values and compresses very well.
                    for (int c = 0; c < 3; ++c) F32(c == axis % 3 ? (axis < 3 ? 1.0f : -1.0f) : 0.0f);
                }
                break;
            case 2:  // texture coordinates
                // About half the values are eighths from 0 to 1, which repeat often; the rest are
                // random floats, whose low bytes hardly compress.
                for (int i = 0; i < 2 * n; ++i)
                    F32(Int(0, 1) ? static_cast<float>(Int(0, 8)) / 8 : Real(0, 1));
                break;
            case 3:  // polygons: flags, vertex count, indices
                for (int i = 0; i < n; ++i) {
                    U32(Int(0, 1) ? 0x20 : 0x24);
                    const int corners = Int(3, 4);
                    U32(static_cast<uint32_t>(corners));
                    // The corners of a polygon lie within 7 consecutive indices of a shared base,
                    // so the high bytes of its indices are mostly equal.
                    const int base = Int(0, 400);
                    for (int c = 0; c < corners; ++c) U32(static_cast<uint32_t>(base + Int(0, 6)));
                    U32(static_cast<uint32_t>(Int(0, 30)));  // texture index
                }
                break;
            case 4:  // objects: name, position, orientation quaternion, flags, padding
                // Each record is 72 bytes: a name field of 16, three coordinates, four floats, a
                // flag word and six zero words. The longest name has 9 characters, so the field
                // width holds and the records stay evenly spaced.
                for (int i = 0; i < n / 8 + 1; ++i) {
                    Text(Name(), 16);
                    for (int c = 0; c < 3; ++c) I32(Int(-5000, 5000));
                    const float angle = static_cast<float>(Int(0, 3)) * 0.70710678f;
                    F32(0), F32(angle), F32(0), F32(angle == 0 ? 1.0f : 0.70710678f);
                    U32(Int(0, 2) ? 0x800 : 0x1000);
                    for (int pad = 0; pad < 6; ++pad) U32(0);
                }
                break;
            case 5:  // modules: extents and neighbour lists
                // Records vary in length, from 32 bytes with one link to 44 with four.
                for (int i = 0; i < n / 4 + 1; ++i) {
                    for (int c = 0; c < 6; ++c) I32(Int(-100, 100) * 100);
                    const int links = Int(1, 4);
                    U32(static_cast<uint32_t>(links));
                    for (int l = 0; l < links; ++l) U32(static_cast<uint32_t>(Int(0, 120)));
                }
                break;
            case 6:  // image names
                // The shared prefix and extension make long repeats. "graphics\door_7.bmp" is 19
                // characters and takes 20 bytes with its zero.
                for (int i = 0; i < n / 16 + 1; ++i) Text("graphics\\" + Name() + ".bmp");
                break;
            case 7:  // lights: position, colour, range
                for (int i = 0; i < n / 4 + 1; ++i) {
                    for (int c = 0; c < 3; ++c) I32(Int(-5000, 5000));
                    // Multiplying by 0x333333 puts the same value in the three low bytes, so the
                    // colours are five greys: 3 gives 0xFF999999.
                    U32(0xFF000000u | static_cast<uint32_t>(Int(0, 4) * 0x333333));
                    I32(Int(10, 40) * 100);
                    U32(0);
                }
                break;
        }
        // The size counts the whole chunk. The 8 added is the identifier, which lies before
        // sizeAt: 8 vertices make 96 bytes of body and a size of 116.
        const uint32_t size = static_cast<uint32_t>(bytes_.size() - sizeAt + 8);
        std::memcpy(bytes_.data() + sizeAt, &size, 4);
    }

    std::mt19937 rng_;
    std::vector<uint8_t> bytes_;
};

// The same data raw and in both compressed forms. The decoders read the compressed ones, and the
// raw size is what their output is measured against.
struct Inputs {
    std::vector<uint8_t> data;
    std::vector<uint8_t> huffman;
    std::vector<uint8_t> zlib;
};

// Built on the first call and then reused. The benchmarks call it before their timed loops, so
// generating and compressing the data is not counted. A failure in either codec ends the program
// here, as there would be nothing to compare.
const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        in.data = LevelLikeWriter(1997).Make(kDataSize);
        in.huffman = kov::shell::HuffmanCompress(in.data.data(), in.data.size()).value();
        // compressBound gives the worst-case size. compress2 takes it as the capacity and replaces
        // it with the bytes really written, which the second resize trims to.
        uLongf size = compressBound(static_cast<uLong>(in.data.size()));
        in.zlib.resize(size);
        if (compress2(in.zlib.data(), &size, in.data.data(), static_cast<uLong>(in.data.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK) {
            std::abort();
        }
        in.zlib.resize(size);
        return in;
    }();
    return inputs;
}

void BM_HuffmanDecompress(benchmark::State& state) {
    const Inputs& in = GetInputs();
    for (auto _ : state) {
        // The output vector is created and freed inside the loop, so allocating its memory is part
        // of the measured time.
        std::optional<std::vector<uint8_t>> out =
            kov::shell::HuffmanDecompress(in.huffman.data(), in.huffman.size());
        // Checks for success and the full length; the contents are not compared.
        if (!out || out->size() != in.data.size()) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    // Throughput counts uncompressed bytes, here and in the other benchmarks, so both codecs and
    // both directions share one scale although their compressed sizes differ.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
    const Inputs& in = GetInputs();
    for (auto _ : state) {
        // The constructor zeroes the whole buffer before inflate overwrites it, and that is timed
        // along with the decoding.
        std::vector<uint8_t> out(in.data.size());
        // Passes the capacity in and receives the decoded length, so it has to be set again for
        // each call.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, in.zlib.data(), static_cast<uLong>(in.zlib.size())) != Z_OK) {
            state.SkipWithError("inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
}

// Inflate into a buffer given the same large-page advice as the Huffman decoder's output, so that the
// second ratio compares the decoders alone.
void BM_ZlibInflateLargePages(benchmark::State& state) {
    const Inputs& in = GetInputs();
    for (auto _ : state) {
        std::vector<uint8_t> out;
        kov::platform::AssignZeroed(out, in.data.size());
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, in.zlib.data(), static_cast<uLong>(in.zlib.size())) != Z_OK) {
            state.SkipWithError("inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
}

void BM_HuffmanCompress(benchmark::State& state) {
    const Inputs& in = GetInputs();
    for (auto _ : state) {
        std::optional<std::vector<uint8_t>> block =
            kov::shell::HuffmanCompress(in.data.data(), in.data.size());
        if (!block) {
            state.SkipWithError("compress failed");
            break;
        }
        benchmark::DoNotOptimize(block->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
}

void BM_ZlibDeflate(benchmark::State& state) {
    const Inputs& in = GetInputs();
    for (auto _ : state) {
        // Allocated at the worst-case size each time round, since the compressed length is not
        // known beforehand, and not trimmed afterwards.
        std::vector<uint8_t> out(compressBound(static_cast<uLong>(in.data.size())));
        uLongf size = static_cast<uLongf>(out.size());
        // The same level as in GetInputs, so the speed measured here belongs to the zlib size that
        // main prints.
        if (compress2(out.data(), &size, in.data.data(), static_cast<uLong>(in.data.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK) {
            state.SkipWithError("deflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
}

// Registered without arguments, so each benchmark's name is just its function's name, the string
// main passes to PrintRatio. Adding arguments or a minimum time would change the name and break
// that lookup.
BENCHMARK(BM_HuffmanDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateLargePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);

// `goal` 0: no goal printed.
void PrintRatio(const kov::bench::TimeRecordingReporter& reporter, const char* what, const char* ours,
                const char* theirs, double goal) {
    // Times are per iteration over the same data, so speed is the inverse: 0.05 s for ours against
    // 0.2 s for zlib prints 4.00x, with 671 MB/s against 168. MB here means a million bytes, not
    // the MiB of the data size.
    const double a = reporter.RealSeconds(ours), b = reporter.RealSeconds(theirs);
    // Without two positive times there is no ratio to print, and the divisions below would fail.
    if (a <= 0 || b <= 0) return;
    std::printf("%s: %.2fx zlib's speed (%.0f MB/s against %.0f MB/s)", what, b / a, kDataSize / a / 1e6,
                kDataSize / b / 1e6);
    if (goal > 0) std::printf(", %s the goal of %.1fx", b / a >= goal ? "within" : "outside", goal);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Returns the inputs the benchmarks used, or builds them now if none of them ran. The
    // percentages are compressed size over raw size, so lower is better.
    const Inputs& in = GetInputs();
    std::printf("\n32 MiB of level-like data: Huffman block %zu bytes (%.1f%%), zlib %zu bytes (%.1f%%)\n",
                in.huffman.size(), 100.0 * in.huffman.size() / in.data.size(), in.zlib.size(),
                100.0 * in.zlib.size() / in.data.size());
    PrintRatio(reporter, "decompression", "BM_HuffmanDecompress", "BM_ZlibInflate", 3.0);
    PrintRatio(reporter, "decompression, both outputs on large pages", "BM_HuffmanDecompress",
               "BM_ZlibInflateLargePages", 3.0);
    PrintRatio(reporter, "compression", "BM_HuffmanCompress", "BM_ZlibDeflate", 0);
    return 0;
}
