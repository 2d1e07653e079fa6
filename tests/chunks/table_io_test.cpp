// Tables read and written in one step: plain records copied whole agree with their descriptions,
// texture coordinates read near the payload's end, and a parent's output block that starts at a size
// hint grows or shrinks to the bytes the tree writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chunks/fields.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

class TableIOTest : public ChunkFixture {};

// A plain record's bytes in memory are the bytes its description writes, field by field.
template <class T>
void ExpectPlainBytesAreTheDescription(T value) {
    Bytes memoryBytes(sizeof(T));
    std::memcpy(memoryBytes.data(), &value, sizeof(T));
    EXPECT_EQ(WriteFields(value), memoryBytes);
    static_assert(PlainFileRecord<T>);
}

TEST_F(TableIOTest, PlainRecordsAreTheirDescriptions) {
    ExpectPlainBytesAreTheDescription(ChunkIntVector{1, -2, 0x7fffffff});
    ExpectPlainBytesAreTheDescription(ChunkFloatVector{0.5f, -1.0f, 3.25f});
    static_assert(!PlainFileRecord<ChunkPolygon>);
}

TEST_F(TableIOTest, TextureCoordinatesAreReadWholeUpToThePayloadsEnd) {
    // The first descriptor is followed by more than the largest entry, the last by less: the values
    // past each count are zero either way, and the table is written back as it was read.
    const Bytes image = ShapeFile([](ChunkBuilder& b) {
        b.Begin("SHPUVCRD").I32(3);
        b.I32(1).F32(0.5f).F32(0.25f);
        b.I32(4).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8);
        b.I32(2).F32(9).F32(10).F32(11).F32(12);
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    const auto& uv = FirstShape(*file)->ShapeData().uvDescriptors;
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_EQ(uv[0], (ChunkUVDescriptor{1, {{0.5f, 0.25f}, {0, 0}, {0, 0}, {0, 0}}}));
    EXPECT_EQ(uv[1], (ChunkUVDescriptor{4, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}}));
    EXPECT_EQ(uv[2], (ChunkUVDescriptor{2, {{9, 10}, {11, 12}, {0, 0}, {0, 0}}}));
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// The block a tree writes through the plain path: its computed size, filled in place.
Bytes ReferenceBlock(Chunk& chunk) {
    Bytes block(static_cast<size_t>(chunk.ComputeSize()));
    BlockWriter out(block);
    chunk.FillDataBlock(out);
    EXPECT_EQ(out.Size(), block.size());
    return block;
}

TEST_F(TableIOTest, AParentsBlockGrowsAndShrinksFromItsSizeHint) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) { ShapeHeader(b, 2, 0, 0, {"one"}); });
    struct Row {
        const char* name;
        void (*change)(RifFileChunk&);
    };
    const Row rows[] = {
        {"unchanged", [](RifFileChunk&) {}},
        {"grown_past_the_hint",
         [](RifFileChunk& file) {
             const Bytes payload(100000, 0x5a);
             new RawChunk(&file, ChunkId("BIGCHUNK"), payload);
         }},
        {"shrunk_below_the_hint", [](RifFileChunk& file) { delete file.FirstChild(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(image);
        row.change(*file);
        const ByteBlock block = file->MakeDataBlock();
        EXPECT_EQ(static_cast<size_t>(file->StoredSize()), block.size());
        EXPECT_EQ(block, ReferenceBlock(*file));
    }
}

}  // namespace
}  // namespace kov::chunks::test
