// Read, write, read again: the tree that comes back is the one read, apart from the changes writing
// makes on purpose. Each such change is a row: an input file and the file it must come back as.
#include <gtest/gtest.h>

#include <functional>

#include "tools/chunkkit/sample_level.h"
#include "shell/core/huffman.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

// One input image and the image it must come back as. An empty `expected` means the bytes must
// come back unchanged.
struct RoundTripCase {
    const char* name;
    std::function<Bytes()> input;
    std::function<Bytes()> expected;
};

// Wraps whatever chunks the callback adds into a complete plain file image.
Bytes Build(const std::function<void(ChunkBuilder&)>& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

void Environment(ChunkBuilder& b, int32_t version) {
    b.Begin("TSLENVDT");
    // The text fills its sixteen bytes completely and leaves no room for a terminator. Code that
    // relied on one would read on into the version word.
    b.Begin("ENDTHEAD").I32(2).Fixed("exactly16chars!!", 16).I32(version).End();
    b.Begin("SOUNDDIR").Padded("snd").End();
    b.Begin("RANTEXID").Padded("hnpc_civvie").I32(2).I32s({8, 9}).I32(-1).I32(1).End();
    b.Begin("SPECLOBJ")
        .Begin("KOVSTART")
        .I32s({1, 2, 3})
        .Zeros(44)
        .End()
        .Begin("KOVCABLE")
        .Zeros(52)
        .End()
        .End();
    b.End();
}

void Identity(ChunkBuilder& b) {
    b.Begin("RIFVERIN").I32(3).End();
    b.Begin("RIFFNAME").Padded("level01").End();
}

// Asks at run time which classes this program has registered, because a header without a class
// stays raw and its version is not raised.
bool Registered(ChunkId identifier) {
    for (const ChunkRegistry::Entry& entry : ChunkRegistry::Registrations())
        if (entry.identifier == identifier) return true;
    return false;
}

// The sample level as read, or as it must come back: every header whose class is registered one
// version up (a header without its class is a raw chunk and keeps its bytes).
SampleLevelOptions SampleOptions(bool saved) {
    SampleLevelOptions options{.approximateBytes = 200 * 1024, .pointsPerShape = 24, .seed = 7};
    // The bool adds 0 or 1, so the environment version is 4 as read and 5 as saved if ENDTHEAD has
    // a class, and 4 in both cases if not.
    options.environmentVersion = 4 + (saved && Registered("ENDTHEAD"));
    options.shapeVersion = 2 + (saved && Registered("SHPHEAD1"));
    options.objectVersion = 9 + (saved && Registered("OBJHEAD1"));
    return options;
}

// Inputs and results are functions and not finished images, so nothing is built while the table is
// initialised, and the registry is asked only when a test runs.
const RoundTripCase kCases[] = {
    {"header_versions_rise_by_one",
     [] {
         return Build([](ChunkBuilder& b) {
             Identity(b);
             Environment(b, 6);
         });
     },
     [] {
         return Build([](ChunkBuilder& b) {
             Identity(b);
             Environment(b, 7);
         });
     }},
    {"compressed_input_comes_back_the_same",
     [] { return *shell::HuffmanCompress(Build([](ChunkBuilder& b) { Identity(b); })); },
     [] { return Build([](ChunkBuilder& b) { Identity(b); }); }},
    {"unregistered_chunks_keep_their_bytes",
     [] {
         return Build([](ChunkBuilder& b) {
             b.Begin("MODZONE").I32s({1, 2}).End();
             b.Begin("UNKNOWN!").U8(0xff).End();  // a length that is no multiple of 4
             b.Begin("CONSHAPE").Begin("SHPPOLYS").Zeros(36).End().End();
             b.Begin("SPECLOBJ").Begin("ODDCHUNK").Zeros(3).End().End();
         });
     },
     nullptr},
    {"unreadable_payloads_keep_their_bytes",
     [] {
         // One byte is too short for the version word, and the name has no terminator. Both chunks
         // must fall back to raw ones that keep their bytes instead of being dropped or repaired.
         return Build([](ChunkBuilder& b) {
             b.Begin("RIFVERIN").U8(1).End();
             b.Begin("RIFFNAME").Bytes(Bytes{'n', 'o', 'n', 'u', 'l'}).End();
         });
     },
     nullptr},
    {"bytes_after_the_fields_are_kept",
     [] {
         // The known fields are read and whatever follows them is carried along, even when the
         // rest is not a whole number of words.
         return Build([](ChunkBuilder& b) {
             b.Begin("RIFVERIN").I32(3).I32(99).End();
             b.Begin("TSLENVDT").Begin("ENVSDSCL").F64(0.5).Bytes(Bytes{1, 2, 3}).End().End();
             b.Begin("KOVSTRAT").I32(1).I32(2).I32s({63, 0, 0, 7, 8, 9}).Bytes(Bytes{4, 5}).End();
         });
     },
     nullptr},
    {"padding_cut_short_at_the_end_is_written_in_full",
     [] {
         // "abcd" with its terminator is five bytes where eight are due, and "g" two where four
         // are due. Both are still readable, so they are rewritten with full padding and the
         // chunks grow.
         return Build([](ChunkBuilder& b) {
             b.Begin("RIFFNAME").Bytes(Bytes{'a', 'b', 'c', 'd', 0}).End();
             b.Begin("KOVGENNM").Bytes(Bytes{'g', 0}).End();
         });
     },
     [] {
         return Build([](ChunkBuilder& b) {
             b.Begin("RIFFNAME").Padded("abcd").End();
             b.Begin("KOVGENNM").Padded("g").End();
         });
     }},
    {"padding_is_written_as_zeros",
     [] { return Build([](ChunkBuilder& b) {
              // The 0x7f lies behind the terminator and is not part of the name, so it comes back
              // as zero.
              b.Begin("RIFFNAME").Bytes(Bytes{'a', 'b', 0, 0x7f}).End();
          }); },
     [] { return Build([](ChunkBuilder& b) { b.Begin("RIFFNAME").Padded("ab").End(); }); }},
    {"the_sample_level", [] { return MakeSampleLevelImage(SampleOptions(false)); },
     [] { return MakeSampleLevelImage(SampleOptions(true)); }},
};

class RoundTripTest : public ChunkFixture, public ::testing::WithParamInterface<RoundTripCase> {};

// Reads the input, saves it packed and reads that again. The result is compared with a separately
// built image, not with the first tree, since saving raises versions in that tree too.
TEST_P(RoundTripTest, ComesBackAsExpected) {
    const RoundTripCase& row = GetParam();
    std::unique_ptr<RifFileChunk> first = Read(row.input());
    ASSERT_EQ(first->ErrorCode(), 0);
    const Bytes saved = first->MakeFileImage(true);
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(Text(Bytes(saved.begin(), saved.begin() + 8)), "TSLCRIF1");

    std::unique_ptr<RifFileChunk> again = Read(saved);
    ASSERT_EQ(again->ErrorCode(), 0);
    // Rows without an expected image are compared with the input built afresh.
    const Bytes expectedImage = row.expected ? row.expected() : row.input();
    std::unique_ptr<RifFileChunk> expected = Read(expectedImage);
    ASSERT_EQ(expected->ErrorCode(), 0);
    // The description shows where two trees differ; the byte comparison after it also catches
    // differences a description might not show.
    EXPECT_EQ(DescribeChunkTree(*again), DescribeChunkTree(*expected));
    EXPECT_EQ(again->MakeDataBlock(), expectedImage);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::chunks::test
