// The shape's auxiliary chunks: merge data, external-shape references and their source names, the
// preprocessed shape's links resolved as word indices, and the chunks kept for writing back.
#include <gtest/gtest.h>

#include "chunks/shape_aux.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

using ShapeAuxTest = ChunkFixture;

// Two parts: a chunk read from an image must give back its whole payload, and PartnerOf is then
// tried on a chunk without a parent, whose words are set by hand.
TEST_F(ShapeAuxTest, MergeData) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) { b.Begin("SHPMRGDT").I32s({1, 0}).Zeros(2).End(); });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* merge = FirstShape(*file)->FindChild<ShapeMergeDataChunk>();
    ASSERT_NE(merge, nullptr);
    // A 10-byte payload holds 2 words; the 2 bytes after them are written back too.
    EXPECT_EQ(merge->WordCount(), 2);
    // 12 bytes of chunk header, 8 for the two words and 2 for the remainder. A size taken from the
    // words alone would give 20.
    EXPECT_EQ(merge->ComputeSize(), 22);
    EXPECT_EQ(file->MakeDataBlock(), image);

    ShapeMergeDataChunk words(nullptr);
    // A polygon's word holds the index of its partner, and the pair counts only when both words
    // agree: word 0 holds 1 and word 1 holds 0, so 0 and 1 are partners. Polygon 4 names 2, but
    // word 2 holds 3, so the answer is -1. Polygon 8 is within a count of 9 yet has no word, as
    // there are only 8, and gives -1 too.
    words.mergeWords = {1, 0, 3, 2, 2, -1, 6, 99};
    struct Row {
        int32_t polygon;
        int32_t polygonCount;
        int32_t partner;
    };
    const Row rows[] = {
        {0, 8, 1}, {1, 8, 0}, {2, 8, 3}, {3, 8, 2},
        {4, 8, -1},  // names 2, which names 3
        {5, 8, -1},  // alone
        {6, 8, -1},  // names itself
        {7, 8, -1},  // names a polygon past the words
        {1, 1, -1},  // the partner is past the polygon count
        {-1, 8, -1}, {8, 9, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(words.PartnerOf(row.polygon, row.polygonCount), row.partner) << row.polygon << " of " << row.polygonCount;
}

// The name is joined from two chunks under the external shape: object name, @ and file name.
// Without the file chunk the object name gets *NotFound* as its second half; without the object
// chunk the file name stands alone. With neither the result is a null pointer, even if an SHPEXTFN
// chunk there holds a file name of its own.
TEST_F(ShapeAuxTest, ExternalShapeSourceNames) {
    struct Row {
        const char* name;
        Build children;
        const char* source;  // null: none
        // Null where there is no object name chunk to hold a resolved name.
        const char* resolved;
    };
    const Row rows[] = {
        {"object_and_file",
         [](ChunkBuilder& b) {
             b.Begin("EXTOBJNM").I32(0).Padded("crate").End();
             b.Begin("RIFFNAME").Padded("l2").End();
         },
         "crate@l2", "crate@l2"},
        {"object_without_file", [](ChunkBuilder& b) { b.Begin("EXTOBJNM").I32(0).Padded("crate").End(); },
         "crate@*NotFound*", "crate@*NotFound*"},
        {"file_only", [](ChunkBuilder& b) { b.Begin("RIFFNAME").Padded("level7").End(); }, "level7", nullptr},
        {"neither", [](ChunkBuilder& b) { b.Begin("SHPEXTFN").I32s({1, 2, 3}).Padded("x.rif").End(); }, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = ShapeFile([&](ChunkBuilder& b) {
            b.Begin("SHPEXTFL");
            row.children(b);
            b.End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        auto* external = FirstShape(*file)->FindChild<ExternalShapeChunk>();
        ASSERT_NE(external, nullptr);
        if (row.source) {
            EXPECT_STREQ(external->GetSourceName(), row.source);
        } else {
            EXPECT_EQ(external->GetSourceName(), nullptr);
        }
        if (row.resolved) {
            // This is checked after GetSourceName has run, so the test does not tell whether
            // reading or asking fills the resolved name.
            ASSERT_TRUE(external->FindChild<ExternalObjectNameChunk>()->resolvedSourceName);
            EXPECT_EQ(*external->FindChild<ExternalObjectNameChunk>()->resolvedSourceName, row.resolved);
        }
        // The resolved name lives in memory only; the output holds just the bytes that were read.
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// Each size is a 12-byte chunk header plus the payload, where a string counts its NUL and is
// padded to 4 bytes. "abc" takes 4 bytes after three words: 12 + 12 + 4 = 28. "abcd" takes 5,
// padded to 8, after one word: 12 + 4 + 8 = 24. The chunks are attached to root through their
// constructors, and the test deletes none of them itself.
TEST_F(ShapeAuxTest, SizesOfTheKeptChunks) {
    ParentChunk root(nullptr, "ROOT");
    auto* file = new ExternalShapeFileNameChunk(&root);
    file->fileName = "abc";
    EXPECT_EQ(file->ComputeSize(), 28);
    auto* object = new ExternalObjectNameChunk(&root);
    object->objectName = "abcd";
    EXPECT_EQ(object->ComputeSize(), 24);
    auto* info = new ShapePCInfoChunk(&root);
    EXPECT_EQ(info->ComputeSize(), 20);
    // An empty chunk is 12 + 4 + 4, for word0 and the entry count; each entry adds three words.
    info->entries.AddEntry({});
    EXPECT_EQ(info->ComputeSize(), 32);
    EXPECT_EQ((new ConsTypeChunk(&root))->ComputeSize(), 16);
    auto* preprocessed = new PreprocessedShapeChunk(&root);
    preprocessed->block.resize(3);
    preprocessed->extraWords.resize(2);
    // 24 is the chunk header plus the three words written even for empty arrays: block count, head
    // link and extra count.
    EXPECT_EQ(preprocessed->ComputeSize(), 24 + 4 * 5);
}

TEST_F(ShapeAuxTest, KeptChunksAreWrittenBackAsRead) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("SHPPCINF").I32(-4).I32(2).I32s({1, 2, 3, 4, 5, 6}).End();
        // The payload is block count 2, head link, two block words, extra count 1 and the extra
        // word. The head link's low half is 1, inside the two-word block, and its high half 0xFFFF
        // ends the chain, so this chunk can also be resolved below.
        b.Begin("SHPPRPRO").I32(2).U32(0xFFFF0001u).U32(5).U32(6).I32(1).I32(-9).End();
        b.Begin("SHPEXTFN").I32s({7, 8, 9}).Padded("other.rif").End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* info = file->FindChild<ShapePCInfoChunk>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->word0, -4);
    ASSERT_EQ(info->entries.Count(), 2);
    EXPECT_EQ(info->entries.GetEntryAt(1), (ShapePCInfoEntry{{4, 5, 6}}));
    auto* preprocessed = file->FindChild<PreprocessedShapeChunk>();
    EXPECT_EQ(preprocessed->block, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(preprocessed->extraWords, (std::vector<int32_t>{-9}));
    EXPECT_EQ(file->FindChild<ExternalShapeFileNameChunk>()->fileName, "other.rif");
    EXPECT_EQ(file->MakeDataBlock(), image);
    // Resolving the links leaves the words as they were for the next save.
    ASSERT_TRUE(preprocessed->TakeResolvedData());
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Unlike the chunks above, this one does not write back what it read: 0x12345678 is saved as
// 0x00000078, a full word with its upper three bytes zero. That is why the output is not compared
// with the input.
TEST_F(ShapeAuxTest, ConsTypeKeepsTheLowByte) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) { b.Begin("CONSTYPE").U32(0x12345678u).End(); }));
    auto* cons = file->FindChild<ConsTypeChunk>();
    EXPECT_EQ(cons->consType, 0x78);
    EXPECT_EQ(GetI32(PayloadOf(*cons), 0), 0x78);
}

// A link's high half is the index of the next link, or 0xFFFF at the end, and its low half is the
// index of its target. In a_longer_chain the head targets word 0 and goes on to word 2, which
// targets 3 and goes on to word 1, which targets 3 and ends. Words the chain does not visit hold
// -1 in linkTargets.
TEST_F(ShapeAuxTest, PreprocessedLinksResolveAsWordIndices) {
    struct Row {
        const char* name;
        uint32_t head;
        std::vector<uint32_t> block;
        bool resolves;
        int32_t headTarget;
        std::vector<int32_t> linkTargets;
    };
    // A target or next link outside the block refuses the whole chunk, so no_block fails on target
    // 0. The walk must also end on chains that return: word 1 naming itself, or words 1 and 0
    // naming each other.
    const Row rows[] = {
        {"head_alone", 0xFFFF0002u, {0, 0, 0}, true, 2, {-1, -1, -1}},
        {"head_then_word_3", (3u << 16) | 1u, {10, 11, 12, 0xFFFF0000u}, true, 1, {-1, -1, -1, 0}},
        {"a_longer_chain", (2u << 16) | 0u, {0, 0xFFFF0003u, (1u << 16) | 3u, 0}, true, 0, {-1, 3, 3, -1}},
        {"target_past_the_block", 0xFFFF0004u, {0, 0, 0, 0}, false, -1, {}},
        {"next_link_past_the_block", (9u << 16) | 0u, {0, 0}, false, -1, {}},
        {"a_chain_that_never_ends", (1u << 16) | 0u, {0, (1u << 16) | 0u}, false, -1, {}},
        {"a_cycle", (1u << 16) | 0u, {(1u << 16) | 1u, (0u << 16) | 1u}, false, -1, {}},
        {"no_block", 0xFFFF0000u, {}, false, -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PreprocessedShapeChunk chunk(nullptr);
        chunk.headLink = row.head;
        chunk.block = row.block;
        std::optional<PreprocessedShapeBlock> resolved = chunk.TakeResolvedData();
        ASSERT_EQ(resolved.has_value(), row.resolves);
        // In spite of the name, TakeResolvedData takes nothing away: the chunk keeps its words
        // whether the links resolve or not.
        EXPECT_EQ(chunk.block, row.block);
        if (!resolved) continue;
        EXPECT_EQ(resolved->words, row.block);
        EXPECT_EQ(resolved->headTarget, row.headTarget);
        EXPECT_EQ(resolved->linkTargets, row.linkTargets);
    }
}

// A count that does not fit its payload is no read error: the file gives error code 0 and the
// chunk is held raw, so its bytes survive a save. The extra count 0x7fffffff is a special case:
// times 4 it does not fit 32 bits and would wrap to -4, which passes a plain upper-bound check.
TEST_F(ShapeAuxTest, MalformedCountsStayRaw) {
    struct Row {
        const char* name;
        Build chunk;
    };
    const Row rows[] = {
        {"preprocessed_block_past_the_payload", [](ChunkBuilder& b) { b.Begin("SHPPRPRO").I32(5).U32(0).I32s({1, 2}).End(); }},
        {"preprocessed_negative_block", [](ChunkBuilder& b) { b.Begin("SHPPRPRO").I32(-1).U32(0).I32(0).End(); }},
        {"preprocessed_extra_past_the_payload",
         [](ChunkBuilder& b) { b.Begin("SHPPRPRO").I32(0).U32(0).I32(0x7fffffff).End(); }},
        {"pc_info_entries_past_the_payload", [](ChunkBuilder& b) { b.Begin("SHPPCINF").I32(0).I32(2).I32s({1, 2, 3}).End(); }},
        {"external_name_without_nul", [](ChunkBuilder& b) { b.Begin("EXTOBJNM").I32(0).Bytes(Bytes{'a', 'b'}).End(); }},
        {"cons_type_empty", [](ChunkBuilder& b) { b.Begin("CONSTYPE").End(); }},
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
