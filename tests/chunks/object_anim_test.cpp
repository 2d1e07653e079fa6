// The object animation sequence chunks: sizes of both forms, the list queries, keyframes placed by
// their numbers, sequence times in 16.16 seconds, and malformed counts.
#include "chunks/object_anim.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using ObjectAnimTest = ChunkFixture;
using BuildFn = std::function<void(ChunkBuilder&)>;

// Puts the chunks directly at the top level of the file, without a wrapper, so the tests find them
// as children of the file itself.
Bytes FileOf(const BuildFn& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Writes a keyframe with an identity rotation, a zero offset, no flags and an extra word count of
// 0. The time comes before the frame number in the file, although the parameters are the other way
// round.
void Frame(ChunkBuilder& b, int32_t frameNumber, int32_t time = 0) {
    b.Begin("OBASEQFR").F32(0).F32(0).F32(0).F32(1).I32s({0, 0, 0}).I32(time).I32(frameNumber).U32(0).I32(0).End();
}

// The sizes include the 12-byte chunk header. A bare sequence header has four words and an empty
// name padded to 4 bytes, 12 + 16 + 4 = 32; "walk" needs 5 bytes with its terminator, so the name
// takes 8 and the total is 36. A bare frame has 44 bytes of payload, and each extra word adds 4.
TEST_F(ObjectAnimTest, SizesOfBothForms) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    const Row rows[] = {
        {"header_bare", [](ParentChunk* p) { return new ObjectAnimSequenceHeaderChunk(p); }, 32},
        {"header_named_4",
         [](ParentChunk* p) {
             auto* c = new ObjectAnimSequenceHeaderChunk(p);
             c->name = "walk";
             return c;
         },
         36},
        {"header_two_words",
         [](ParentChunk* p) {
             auto* c = new ObjectAnimSequenceHeaderChunk(p);
             c->words = {1, 2};
             return c;
         },
         40},
        {"frame_bare", [](ParentChunk* p) { return new ObjectAnimSequenceFrameChunk(p); }, 56},
        {"frame_three_extra",
         [](ParentChunk* p) {
             auto* c = new ObjectAnimSequenceFrameChunk(p);
             c->extraWords = {1, 2, 3};
             return c;
         },
         68},
        {"time", [](ParentChunk* p) { return new ObjectAnimSequenceTimeChunk(p); }, 16},
        {"sp", [](ParentChunk* p) { return new ObjectAnimSequenceSpChunk(p); }, 24},
        {"flags", [](ParentChunk* p) { return new ObjectAnimSequenceFlagsChunk(p); }, 16},
        {"all_empty", [](ParentChunk* p) { return new ObjectAnimAllSequencesChunk(p); }, 16},
        {"all_3_and_5",
         [](ParentChunk* p) {
             auto* c = new ObjectAnimAllSequencesChunk(p);
             c->sequences.resize(2);
             c->sequences[0].keyframes.resize(3);
             c->sequences[1].keyframes.resize(5);
             return c;
         },
         16 * 3 + 36 * 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// When a sequence holds several header or time chunks, the last one counts: the queries give the
// header named "run" and the time 1200, not 500. The second sequence has neither chunk, which
// gives a null header and a time of 0.
TEST_F(ObjectAnimTest, TheOlderFormsQueries) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("OBANSEQS");
        b.Begin("OBANSEQC");
        b.Begin("OBASEQHD").I32s({9, 3, 2, 0}).Padded("").End();
        // The words 4 and 1 form the sequence id, 4 + 1 * 65536. The fourth word counts the extra
        // words that follow, here the single 77, and the name comes after them.
        b.Begin("OBASEQHD").I32s({0, 4, 1, 1, 77}).Padded("run").End();
        // The frames are written out of order on purpose. The time 40000 belongs to frame number
        // 1, so it must turn up at position 1 of the ordered list though it was read first.
        Frame(b, 1, 40000);
        Frame(b, 0);
        b.Begin("OBASEQTM").I32(500).End();
        b.Begin("OBASEQTM").I32(1200).End();
        b.End();
        b.Begin("OBANSEQC");
        Frame(b, 0);
        b.End();
        b.End();
    }));
    auto* list = file->FindChild<ObjectAnimSequenceListChunk>();
    ASSERT_NE(list, nullptr);
    shell::List<ObjectAnimSequenceChunk*> sequences;
    list->ListSequences(sequences);
    // The list queries add to what the caller passes and do not clear it, so two calls on two
    // sequences give four entries, the third equal to the first. A caller that reuses a list has
    // to empty it.
    list->ListSequences(sequences);  // appends again
    ASSERT_EQ(sequences.Count(), 4);
    EXPECT_EQ(sequences.GetEntryAt(0), sequences.GetEntryAt(2));

    ObjectAnimSequenceChunk* first = sequences.GetEntryAt(0);
    ObjectAnimSequenceHeaderChunk* header = first->FindHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->name, "run");
    EXPECT_EQ(header->words, (std::vector<int32_t>{77}));
    EXPECT_EQ(header->SequenceId(), 4 + 65536);
    EXPECT_EQ(first->GetTime(), 1200);
    EXPECT_EQ(sequences.GetEntryAt(1)->GetTime(), 0);  // no time chunk
    EXPECT_EQ(sequences.GetEntryAt(1)->FindHeader(), nullptr);

    shell::List<ObjectAnimSequenceFrameChunk*> frames;
    first->ListFrames(frames);
    first->ListFrames(frames);
    EXPECT_EQ(frames.Count(), 4);
    std::vector<ObjectAnimSequenceFrameChunk*> ordered;
    ASSERT_TRUE(first->ListFramesInOrder(ordered));
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0]->frameNumber, 0);
    EXPECT_EQ(ordered[1]->time, 40000);
}

// The frame numbers must be exactly 0 to count - 1, in any order. With {0, 1, 1} place 1 is
// claimed twice and place 2 stays empty, and with {0, 3, 1} the number 3 lies beyond three places.
// No frames at all is accepted and gives an empty list.
TEST_F(ObjectAnimTest, KeyframesWhoseNumbersDoNotPlaceThemAreRejected) {
    struct Row {
        const char* name;
        std::vector<int32_t> numbers;
        bool ok;
    };
    const Row rows[] = {
        {"in_order", {0, 1, 2}, true},
        {"shuffled", {2, 0, 1}, true},
        {"none", {}, true},
        {"repeated", {0, 1, 1}, false},
        {"past_the_count", {0, 3, 1}, false},
        {"negative", {0, -1, 1}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) {
            b.Begin("OBANSEQC");
            for (int32_t number : row.numbers) Frame(b, number);
            b.End();
        }));
        auto* sequence = file->FindChild<ObjectAnimSequenceChunk>();
        ASSERT_NE(sequence, nullptr);
        // Starts with a stale null entry, unlike the appending list queries, to show that the call
        // replaces the contents. After a failure the vector must be empty, so a caller never sees
        // a partly filled order.
        std::vector<ObjectAnimSequenceFrameChunk*> ordered{nullptr};
        EXPECT_EQ(sequence->ListFramesInOrder(ordered), row.ok);
        if (!row.ok) {
            EXPECT_TRUE(ordered.empty());
            continue;
        }
        ASSERT_EQ(ordered.size(), row.numbers.size());
        for (size_t i = 0; i < ordered.size(); ++i) EXPECT_EQ(ordered[i]->frameNumber, static_cast<int32_t>(i));
    }
}

// The result is milliseconds * 65536 / 1000 with the fraction dropped: 1 ms is 65.536 and becomes
// 65. The product for 65535 is 4294901760, which needs a wider type before the division brings it
// down to 4294901. Results that do not fit in 32 bits stop at the nearest limit, as the last two
// rows show.
TEST_F(ObjectAnimTest, SequenceTimesBecome1616SecondsWithoutOverflow) {
    struct Row {
        int32_t milliseconds;
        int32_t fixed;
    };
    const Row rows[] = {
        {0, 0},
        {1, 65},
        {1000, 65536},
        {1500, 98304},
        {65535, 4294901},  // 65535 x 65536 is past 32 bits
        {-250, -16384},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN},
    };
    for (const Row& row : rows) EXPECT_EQ(MillisecondsToFixed(row.milliseconds), row.fixed) << row.milliseconds;
}

TEST_F(ObjectAnimTest, KeyframeFlagsAndSequenceIds) {
    // The top bit marks a base keyframe, the next seven bits hold the sound number and the rest
    // the value. Combined, the word is 0xC5123456; the sound must come out as 0x45, not 0xC5, so
    // the base bit has to be masked off.
    const uint32_t flags = 0x80000000u | (0x45u << 24) | 0x123456u;
    EXPECT_TRUE(IsBaseKeyframe(flags));
    EXPECT_EQ(KeyframeSoundNumber(flags), 0x45);
    EXPECT_EQ(KeyframeValue(flags), 0x123456);
    EXPECT_FALSE(IsBaseKeyframe(0x7fffffffu));
    EXPECT_EQ(KeyframeSoundNumber(0x7fffffffu), 0x7f);
    EXPECT_EQ(ObjectAnimSequenceId(3, 2), 3 + 2 * 65536);
    EXPECT_EQ(ObjectAnimSequenceId(0, 0x10000), 0);  // wraps at 32 bits
    // The first part is added and not masked to 16 bits, so a negative one borrows from the
    // second: -1 + 65536 = 65535.
    EXPECT_EQ(ObjectAnimSequenceId(-1, 1), 65535);
}

// Each sequence starts with its keyframe count, the two parts of its id and its time, followed
// directly by its keyframes. The second sequence has a count of 0 and must still be kept, with an
// empty list, for the file to come back unchanged.
TEST_F(ObjectAnimTest, TheCompactFormKeepsItsKeyframes) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("OBANALLS").I32(2);
        b.I32(1).I32(5).I32(6).I32(800);
        b.F32(0.5f).F32(0.5f).F32(0.5f).F32(0.5f).I32s({1, 2, 3}).I32(0).U32(0x80000000u);
        b.I32(0).I32(7).I32(0).I32(0);
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* all = file->FindChild<ObjectAnimAllSequencesChunk>();
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->sequences.size(), 2u);
    const ObjectAnimSequenceEntry& first = all->sequences[0];
    EXPECT_EQ(first.SequenceId(), 5 + 6 * 65536);
    EXPECT_EQ(first.time, 800);
    ASSERT_EQ(first.keyframes.size(), 1u);
    EXPECT_EQ(first.keyframes[0].offset, (ChunkIntVector{1, 2, 3}));
    EXPECT_TRUE(IsBaseKeyframe(first.keyframes[0].flags));
    EXPECT_TRUE(all->sequences[1].keyframes.empty());
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Counts are checked against the bytes that are really there, and a chunk that fails stays raw
// without an error for the file. One row claims two keyframes, 72 bytes, but carries 36. The last
// row claims 0x40000000 extra words: times 4 that is 2^32, which wraps to 0 in 32-bit arithmetic
// and would make the count look as if it fitted.
TEST_F(ObjectAnimTest, MalformedCountsStayRaw) {
    struct Row {
        const char* name;
        BuildFn chunk;
    };
    const Row rows[] = {
        {"sequences_past_the_payload", [](ChunkBuilder& b) { b.Begin("OBANALLS").I32(2).I32s({0, 0, 0, 0}).End(); }},
        {"keyframes_past_the_payload", [](ChunkBuilder& b) { b.Begin("OBANALLS").I32(1).I32s({2, 0, 0, 0}).Zeros(36).End(); }},
        {"keyframes_negative", [](ChunkBuilder& b) { b.Begin("OBANALLS").I32(1).I32s({-1, 0, 0, 0}).End(); }},
        {"header_words_past_the_payload", [](ChunkBuilder& b) { b.Begin("OBASEQHD").I32s({0, 0, 0, 100}).Padded("").End(); }},
        {"header_without_a_name", [](ChunkBuilder& b) { b.Begin("OBASEQHD").I32s({0, 0, 0, 0}).End(); }},
        {"frame_extra_words_past_the_payload",
         [](ChunkBuilder& b) { b.Begin("OBASEQFR").Zeros(40).I32(0x40000000).End(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = FileOf(row.chunk);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

}  // namespace
}  // namespace kov::chunks::test
