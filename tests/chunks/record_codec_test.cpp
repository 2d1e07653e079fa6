// The entry conversions of the polygon and texture-coordinate tables: the vector forms agree with the
// slot-by-slot and byte-exact forms, and a texture-coordinate entry converts the same whether the
// largest entry would still fit behind it or the payload or output ends just after it.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "chunks/fields.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

Bytes PolygonEntry(const std::vector<int32_t>& slots) {
    ChunkBuilder b;
    b.I32s({0x11, -0x22, 0x33, 0x44});
    for (const int32_t slot : slots) b.I32(slot);
    return b.Contents();
}

TEST(RecordCodecTest, PolygonSlotsDecodeAlikeInEveryPattern) {
    // Bit k of the pattern puts -1 in slot k; the other slots hold point numbers, or values near -1.
    for (const int32_t other : {7, -2, INT32_MIN}) {
        for (unsigned pattern = 0; pattern < 32; ++pattern) {
            SCOPED_TRACE(testing::Message() << "pattern " << pattern << ", other " << other);
            std::vector<int32_t> slots;
            for (int k = 0; k < 5; ++k) slots.push_back((pattern >> k) & 1 ? -1 : other + 2 * k);
            const Bytes entry = PolygonEntry(slots);

            ChunkPolygon fast, slow;
            const bool readable = ChunkPolygon::Decode(entry.data(), fast);
            EXPECT_EQ(ChunkPolygon::DecodeBySlots(entry.data(), slow), readable);
            EXPECT_EQ(readable, pattern != 0);
            if (!readable) continue;

            const int32_t count = std::countr_zero(pattern);
            ChunkPolygon expected{0x11, -0x22, 0x33, 0x44, count, {}};
            for (int32_t k = 0; k < count; ++k) expected.vertices[k] = other + 2 * k;
            EXPECT_EQ(fast, expected);
            EXPECT_EQ(slow, expected);
        }
    }
}

TEST(RecordCodecTest, PolygonsEncodeTheirUsableVerticesThenMinusOnes) {
    for (const int32_t count : {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, INT32_MAX}) {
        SCOPED_TRACE(count);
        const ChunkPolygon p{1, 2, 3, 4, count, {10, 11, 12, 13}};
        Bytes fast(ChunkPolygon::kFileBytes, 0xcd), slow(ChunkPolygon::kFileBytes, 0xab);
        ChunkPolygon::Encode(p, fast.data());
        ChunkPolygon::EncodeBySlots(p, slow.data());
        const int32_t usable = p.UsableVertexCount();
        ChunkBuilder expected;
        expected.I32s({1, 2, 3, 4});
        for (int32_t k = 0; k < 5; ++k) expected.I32(k < usable ? 10 + k : -1);
        EXPECT_EQ(fast, expected.Contents());
        EXPECT_EQ(slow, expected.Contents());
    }
}

TEST(RecordCodecTest, TextureCoordinatesDecodeAlikeWithAnyRoomBehindThem) {
    for (const int32_t pairs : {-1, 0, 1, 2, 3, 4, 5}) {
        // The entry's count, then eight floats whatever the count, then more bytes: the bytes past the
        // entry must be neither taken nor let through.
        ChunkBuilder b;
        b.I32(pairs);
        for (int k = 1; k <= 8; ++k) b.F32(static_cast<float>(k));
        b.Bytes(Bytes(8, 0x7f));
        const Bytes bytes = b.Contents();
        const bool valid = pairs >= 0 && pairs <= 4;
        const size_t used = valid ? 4 + 8 * static_cast<size_t>(pairs) : 0;

        ChunkUVDescriptor expected;
        expected.pairCount = pairs;
        for (int32_t k = 0; k < pairs && k < 4; ++k) {
            expected.uv[k][0] = static_cast<float>(2 * k + 1);
            expected.uv[k][1] = static_cast<float>(2 * k + 2);
        }
        for (size_t available = 0; available <= bytes.size(); ++available) {
            SCOPED_TRACE(testing::Message() << pairs << " pairs, " << available << " bytes");
            size_t took = 99;
            const ChunkUVDescriptor d = ChunkUVDescriptor::Decode(bytes.data(), available, took);
            if (!valid || available < used) {
                EXPECT_EQ(took, 0u);
                continue;
            }
            EXPECT_EQ(took, used);
            EXPECT_EQ(d, expected);
        }
    }
}

TEST_F(ChunkFixture, TextureCoordinateTablesWriteEachEntryAtItsOwnSize) {
    // Pairs past each count hold values in memory; counts out of range are written held within 0 to 4.
    const std::vector<int32_t> counts = {1, 4, 0, 3, 2, -1, 7, 1, 1, 0, 2};
    ChunkShapeData filled;
    ChunkBuilder expected;
    expected.I32(static_cast<int32_t>(counts.size()));
    for (size_t i = 0; i < counts.size(); ++i) {
        ChunkUVDescriptor d;
        d.pairCount = counts[i];
        for (int k = 0; k < 4; ++k) {
            d.uv[k][0] = static_cast<float>(100 * i + 2 * k);
            d.uv[k][1] = static_cast<float>(100 * i + 2 * k + 1);
        }
        filled.uvDescriptors.push_back(d);
        expected.I32(d.UsablePairCount());
        for (int k = 0; k < d.UsablePairCount(); ++k) expected.F32(d.uv[k][0]).F32(d.uv[k][1]);
    }
    ShapeChunk shape(nullptr);
    auto* chunk = new ShapeUVCoordinatesChunk(&shape);
    chunk->Entries() = filled.uvDescriptors;
    EXPECT_EQ(static_cast<size_t>(chunk->ComputeSize()), kChunkHeaderSize + expected.Contents().size());
    EXPECT_EQ(PayloadOf(*chunk), expected.Contents());
}

}  // namespace
}  // namespace kov::chunks::test
