// The texture animation chunk: its records, sizes, the flags kept as read, the counts checked against
// the payload, and whether it fits its shape.
#include <gtest/gtest.h>

#include "chunks/texture_anim.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

using TextureAnimTest = ChunkFixture;

// One polygon block: polygon, group, pairs per image and its sequences' images.
void Polygon(ChunkBuilder& b, int32_t polygon, int32_t pairs, std::initializer_list<int32_t> images,
             uint32_t sequenceFlags = 0) {
    // The sequence count is the length of `images`, so the header always agrees with the blocks
    // that follow. It is six words, 24 bytes; group 4, flag word 1 and last word 77 are fixed
    // values that the reading test looks for.
    b.I32(polygon).I32(4).I32(static_cast<int32_t>(images.size())).I32(pairs).I32(1).I32(77);
    for (int32_t n : images) {
        b.I32(0x8000).U32(sequenceFlags).I32(n).I32(5).I32(6);
        for (int32_t i = 0; i < n; ++i) b.I32(10 + i);
        // Each image takes one u and v word per pair, after all of the sequence's bitmap numbers:
        // 3 pairs and 2 images give 2 x 3 x 2 = 12 words.
        for (int32_t i = 0; i < 2 * pairs * n; ++i) b.I32(i);
    }
}

TEST_F(TextureAnimTest, ReadingBuildsTheRecords) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) {
        b.Begin("TEXTANIM").I32(2);
        Polygon(b, 3, 3, {2}, 0x80000001u);
        // Two sequences of different lengths: the second is found only if the reader steps over
        // the first one's single bitmap number and 8 coordinate words exactly.
        Polygon(b, 5, 4, {1, 3});
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* chunk = FirstShape(*file)->FindChild<TextureAnimationChunk>();
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->PolygonCount(), 2);
    const ChunkTextureAnimation& first = *chunk->polygons[0];
    // Neither `word0` nor `word` is among the words the payload holds. Reading leaves them 0,
    // unlike a newly made record, whose `word` is -1.
    EXPECT_EQ(first.word0, 0);
    EXPECT_EQ(first.word, 0);
    EXPECT_EQ(first.polygonNumber, 3);
    EXPECT_EQ(first.group, 4);
    EXPECT_EQ(first.uvPairsPerImage, 3);
    EXPECT_EQ(first.flags, 1);
    EXPECT_EQ(first.copiedWord, 77);
    ASSERT_EQ(first.SequenceCount(), 1);
    const ChunkTextureAnimSequence& s = *first.sequences[0];
    // The back pointer must name the record itself. Polygons are held by pointer, so that address
    // stays good when the vector grows.
    EXPECT_EQ(s.owner, &first);
    EXPECT_EQ(s.speed, 0x8000);
    // Bit 31 is kept in the chunk and written back unchanged.
    EXPECT_EQ(static_cast<uint32_t>(s.flags), 0x80000001u);
    EXPECT_EQ(s.word, 0);
    EXPECT_EQ(s.bitmapNumbers, (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(s.textureCoordinates.size(), 12u);
    EXPECT_EQ(s.value1, 5);
    EXPECT_EQ(s.value2, 6);
    const ChunkTextureAnimation& second = *chunk->polygons[1];
    ASSERT_EQ(second.SequenceCount(), 2);
    EXPECT_EQ(second.sequences[1]->ImageCount(), 3);
    EXPECT_EQ(second.sequences[1]->textureCoordinates.size(), 24u);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(TextureAnimTest, Sizes) {
    // Without a parent the chunk is measured alone: 12 bytes of header and the 4-byte polygon
    // count make the 16.
    TextureAnimationChunk chunk(nullptr);
    EXPECT_EQ(chunk.ComputeSize(), 16);
    auto polygon = std::make_unique<ChunkTextureAnimation>();
    EXPECT_EQ(polygon->uvPairsPerImage, 3);
    EXPECT_EQ(polygon->word, -1);
    auto sequence = std::make_unique<ChunkTextureAnimSequence>();
    EXPECT_EQ(sequence->speed, 65536);
    EXPECT_EQ(sequence->word, -1);
    sequence->bitmapNumbers = {1, 2, 3, 4};
    polygon->sequences.push_back(std::move(sequence));
    chunk.polygons.push_back(std::move(polygon));
    // 16 + 24 + 20 + 7 x 4 x 4: the coordinates the counts promise are written (as zeros here).
    EXPECT_EQ(chunk.ComputeSize(), 172);
    const ByteBlock block = chunk.MakeDataBlock();
    EXPECT_EQ(block.size(), 172u);
    // `textureCoordinates` was never filled, yet 2 x 3 x 4 = 24 values come back, because the
    // writer goes by the counts and not by the vector's length.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) { b.Append(chunk); }));
    ASSERT_NE(file->FindChild<TextureAnimationChunk>(), nullptr);
    EXPECT_EQ(file->FindChild<TextureAnimationChunk>()->polygons[0]->sequences[0]->textureCoordinates.size(), 24u);
}

TEST_F(TextureAnimTest, CountsThatDoNotFitTheirPayloadStayRaw) {
    struct Row {
        const char* name;
        Build payload;
    };
    // Each row is the payload alone, starting with the polygon count. The negative pairs row has
    // no sequences, so no coordinate size is ever worked out from it and the sign itself must
    // cause the refusal.
    const Row rows[] = {
        {"polygon_count_past_the_payload", [](ChunkBuilder& b) { b.I32(3); Polygon(b, 0, 3, {1}); }},
        {"negative_polygon_count", [](ChunkBuilder& b) { b.I32(-1); }},
        {"sequence_count_past_the_payload",
         [](ChunkBuilder& b) { b.I32(1).I32(0).I32(0).I32(0x10000000).I32(3).I32(0).I32(0); }},
        {"image_count_past_the_payload",
         [](ChunkBuilder& b) { b.I32(1).I32(0).I32(0).I32(1).I32(3).I32(0).I32(0).I32(0).I32(0).I32(0x7fffffff).I32(0).I32(0); }},
        // Pairs times images overflows 32 bits and, doubled and in bytes, 64: it must fail, not wrap.
        {"pairs_times_images_overflow",
         [](ChunkBuilder& b) {
             b.I32(1).I32(0).I32(0).I32(1).I32(0x7fffffff).I32(0).I32(0);
             // Two images times 0x7fffffff pairs is 4294967294, past a signed 32-bit value.
             // Doubled and at 4 bytes each that is 34359738352 bytes, while nothing follows the
             // two bitmap numbers.
             b.I32(0).I32(0).I32(2).I32(0).I32(0).I32(1).I32(2);
         }},
        {"negative_pairs", [](ChunkBuilder& b) { b.I32(1).I32(0).I32(0).I32(0).I32(-2).I32(0).I32(0); }},
        {"coordinates_cut_short", [](ChunkBuilder& b) { b.I32(1); Polygon(b, 0, 3, {2}); b.Zeros(0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes image = FileOf([&](ChunkBuilder& b) {
            b.Begin("TEXTANIM");
            row.payload(b);
            b.End();
        });
        if (row.name == std::string("coordinates_cut_short")) {
            // Drop the last coordinate word: the chunk's stated length shrinks with it.
            image.resize(image.size() - 4);
            // Offset 8 is the file chunk's own length, after its 8-byte id, and it covers the
            // whole image.
            SetI32(image, 8, static_cast<int32_t>(image.size()));
            // Offset 20 is the child's length: 12 bytes of file header, then the child's 8-byte
            // id. Both lengths must drop by 4, or the chunk structure itself would be broken
            // instead of the counts inside it.
            SetI32(image, 20, GetI32(image, 20) - 4);
        }
        std::unique_ptr<RifFileChunk> file = Read(image);
        // A payload that does not fit is no file error: the chunk is kept as raw bytes, which is
        // why the image is written back unchanged.
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(TextureAnimTest, FittingTheShape) {
    ChunkShapeData shape;
    shape.polygonCount = 2;
    shape.polygons = {ChunkPolygon{5, 0, 0, 0, 3, {0, 1, 2, 0}}, ChunkPolygon{5, 0, 0, 0, 4, {0, 1, 2, 3}}};
    struct Row {
        const char* name;
        int32_t polygon;
        int32_t pairs;
        bool fits;
    };
    // A polygon number equal to the polygon count, 2, is the first one out of range. Both
    // out-of-range rows use 3 pairs, a count that fits a triangle, so only the index can refuse
    // them.
    const Row rows[] = {
        {"triangle", 0, 3, true},
        {"quadrilateral", 1, 4, true},
        {"quadrilateral_with_three_pairs", 1, 3, false},
        {"polygon_past_the_shape", 2, 3, false},
        {"negative_polygon", -1, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextureAnimationChunk chunk(nullptr);
        // The record gets no sequences, so the polygon number and the pairs per image alone decide
        // the result.
        chunk.polygons.push_back(std::make_unique<ChunkTextureAnimation>());
        chunk.polygons[0]->polygonNumber = row.polygon;
        chunk.polygons[0]->uvPairsPerImage = row.pairs;
        std::string why;
        EXPECT_EQ(TextureAnimationFitsShape(chunk, shape, &why), row.fits) << why;
    }
}

}  // namespace
}  // namespace kov::chunks::test
