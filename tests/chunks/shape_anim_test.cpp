// Shape animation sequences: the frames gathered by number, sequences that cannot be built kept as
// they were read, the normals and extents over the owning shape, the excluded polygons, flagged frames
// and the description layout.
#include <gtest/gtest.h>

#include "chunks/shape_anim.h"
#include "chunks/subshape.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

using ShapeAnimTest = ChunkFixture;

// Writes a description chunk: the words, the name with its terminator, then zeros. Name,
// terminator and zeros take (length + 6) rounded down to a multiple of 4. For "run" that is 9, so
// 8 bytes: three letters, the terminator and four zeros.
void Description(ChunkBuilder& b, const char* identifier, std::initializer_list<int32_t> words, std::string_view name) {
    b.Begin(identifier).I32s(words).Terminated(name);
    b.Zeros(((name.size() + 6) & ~size_t{3}) - name.size() - 1);
    b.End();
}

// The defaults make a complete frame that fits the shape from Triangle: three points and one
// polygon normal. A test changes only what it is about. The three `with` flags leave a whole chunk
// out, which is not the same as writing an empty one.
struct Frame {
    int32_t number;
    int32_t flags = 0;
    std::vector<int32_t> points = {0, 0, 0, 1, 0, 0, 0, 1, 0};  // three points
    int polygonNormals = 1;
    bool withData = true;
    bool withPoints = true;
    bool withNormals = true;
};

// Writes the frames in the order given, which need not be the order of their numbers. The
// description gives the sequence the number 2, the data 11 to 14 and the name "run".
void Sequence(ChunkBuilder& b, const std::vector<Frame>& frames, bool withDescription = true) {
    b.Begin("ANIMSEQU");
    if (withDescription) Description(b, "ANISEQDT", {2, 11, 12, 13, 14}, "run");
    for (const Frame& f : frames) {
        b.Begin("ANIMFRAM");
        if (f.withData) Description(b, "ANIFRADT", {f.number, f.flags, 21, 22, 23}, "f");
        if (f.withPoints) {
            b.Begin("SHPRAWVT");
            for (int32_t v : f.points) b.I32(v);
            b.End();
        }
        if (f.withNormals) {
            b.Begin("SHPPNORM");
            // Each normal is (0, 0, 1), the direction of the triangle in the x-y plane, so
            // averaged vertex normals come out as the same vector.
            for (int j = 0; j < f.polygonNormals; ++j) b.F32(0).F32(0).F32(1);
            b.End();
        }
        b.End();
    }
    b.End();
}

// A shape of three points and one triangle over them.
void Triangle(ChunkBuilder& b) {
    ShapeHeader(b, 1, 3, 1);
    b.Begin("SHPRAWVT").I32s({0, 0, 0, 1, 0, 0, 0, 1, 0}).End();
    // A polygon record of nine words. The point numbers 0, 1, 2 stand in the fifth to seventh, and
    // the unused places hold -1.
    b.Begin("SHPPOLYS").I32s({2, 0, 0, 0, 0, 1, 2, -1, -1}).End();
}

// Frame 1 is written before frame 0, so storing by position in the file would swap the two.
TEST_F(ShapeAnimTest, FramesAreStoredByTheirNumbers) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        Triangle(b);
        Sequence(b, {Frame{1, 0, {5, 5, 5, 6, 6, 6, 7, 7, 7}}, Frame{0}});
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* chunk = FirstShape(*file)->FindChild<ShapeAnimSequenceChunk>();
    ASSERT_NE(chunk, nullptr);
    const ChunkAnimSequence& s = chunk->Sequence();
    EXPECT_EQ(s.sequenceNumber, 2);
    EXPECT_EQ(s.name, "run");
    EXPECT_EQ(std::vector<int32_t>(s.data, s.data + 4), (std::vector<int32_t>{11, 12, 13, 14}));
    ASSERT_EQ(s.frameCount, 2);
    ASSERT_EQ(s.frames.size(), 2u);
    // Frame 0 kept the default points, and frame 1 has the points 5, 6 and 7 along the diagonal,
    // so the second point tells them apart.
    EXPECT_EQ(s.frames[0]->points[1], (ChunkIntVector{1, 0, 0}));
    EXPECT_EQ(s.frames[1]->points[1], (ChunkIntVector{6, 6, 6}));
    EXPECT_EQ(s.frames[1]->pointCount, 3);
    EXPECT_EQ(s.frames[1]->polygonNormalCount, 1);
    EXPECT_EQ(s.frames[1]->name, "f");
    EXPECT_EQ(std::vector<int32_t>(s.frames[1]->data, s.frames[1]->data + 3), (std::vector<int32_t>{21, 22, 23}));
    EXPECT_TRUE(chunk->FramesFitShape());
    // The extents cover every frame; the one triangle's normal (0, 0, 1) is every vertex's.
    EXPECT_EQ(s.maximum, (ChunkIntVector{7, 7, 7}));
    EXPECT_EQ(s.minimum, (ChunkIntVector{0, 0, 0}));
    // The radius is the distance of the farthest point from the origin, here (7, 7, 7), and not
    // half the extent.
    EXPECT_FLOAT_EQ(s.radius, static_cast<float>(ChunkIntVectorLength({7, 7, 7})));
    ASSERT_EQ(s.vertexNormalCount, 3);
    for (const ChunkFloatVector& n : s.vertexNormals) EXPECT_EQ(n, (ChunkFloatVector{0, 0, 1}));
    // The frame chunks stay and are written back.
    EXPECT_EQ(ChildIds(*chunk), "ANISEQDT ANIMFRAM ANIMFRAM");
}

// One bad frame makes the whole sequence unusable, yet the file still opens without error. The
// chunk is kept raw at its old place among its siblings, and the log gives the reason once.
TEST_F(ShapeAnimTest, SequencesThatCannotBeBuiltAreKeptAsTheyWereRead) {
    struct Row {
        const char* name;
        std::vector<Frame> frames;
        bool description;
        const char* why;
    };
    Frame noData{0};
    noData.withData = false;
    Frame noPoints{0};
    noPoints.withPoints = false;
    Frame noNormals{0};
    noNormals.withNormals = false;
    // Frame numbers must run from 0 to the count less one with none repeated. Of two frames,
    // number 2 is therefore already out of range, and so is -1 for a single one.
    const Row rows[] = {
        {"two_frames_numbered_0", {Frame{0}, Frame{0}}, true, "two frames have the same number"},
        {"a_frame_numbered_the_count", {Frame{0}, Frame{2}}, true, "a frame number is out of range"},
        {"a_negative_frame_number", {Frame{-1}}, true, "a frame number is out of range"},
        {"no_sequence_description", {Frame{0}}, false, "its sequence has no description"},
        {"a_frame_without_description", {noData}, true, "a frame of its sequence has no description"},
        {"a_frame_without_points", {noPoints}, true, "a frame lacks its points or polygon normals"},
        {"a_frame_without_normals", {noNormals}, true, "a frame lacks its points or polygon normals"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DebugLogCapture log;
        // The same sequence alone in a file: past the file header the image is exactly the bytes
        // the raw chunk must return.
        const Bytes sequence = FileOf([&](ChunkBuilder& b) { Sequence(b, row.frames, row.description); });
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            Triangle(b);
            Sequence(b, row.frames, row.description);
            // A chunk after the sequence shows that the raw replacement takes the old position
            // instead of moving to the end.
            b.Begin("ANSHCEN2").I32s({1, 2, 3, 4, 5}).End();
        }));
        ASSERT_EQ(file->ErrorCode(), 0);
        ShapeChunk* shape = FirstShape(*file);
        EXPECT_EQ(ChildIds(*shape), "SHPHEAD1 SHPRAWVT SHPPOLYS ANIMSEQU ANSHCEN2");
        // Raw: out of the loader's sight, and its bytes (the image's after the file header) kept.
        EXPECT_EQ(shape->FindChild<ShapeAnimSequenceChunk>(), nullptr);
        Chunk* raw = shape->FindChildById("ANIMSEQU");
        ASSERT_NE(raw, nullptr);
        EXPECT_TRUE(raw->IsRawChunk());
        EXPECT_EQ(raw->MakeDataBlock(), Bytes(sequence.begin() + kChunkHeaderSize, sequence.end()));
        EXPECT_EQ(log.Count(std::string("chunk ANIMSEQU kept as it was read: ") + row.why), 1);

        // The unusable sequence must also survive a save, so that editing a level does not lose
        // data the loader could not use.
        std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
        EXPECT_EQ(ChildIds(*FirstShape(*again)), "SHPHEAD1 SHPRAWVT SHPPOLYS ANIMSEQU ANSHCEN2");
        EXPECT_EQ(FirstShape(*again)->FindChildById("ANIMSEQU")->MakeDataBlock(), raw->MakeDataBlock());
    }
}

// No frames is a valid sequence: it gets its own chunk class with an empty list and is not kept
// raw.
TEST_F(ShapeAnimTest, ASequenceWithoutFrames) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        Triangle(b);
        Sequence(b, {});
    }));
    auto* chunk = FirstShape(*file)->FindChild<ShapeAnimSequenceChunk>();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->Sequence().frameCount, 0);
    EXPECT_TRUE(chunk->Sequence().frames.empty());
}

// A point counts towards the extents if at least one polygon that is not excluded uses it. An
// excluded list, even an empty one, also leaves out points that no polygon uses; without the chunk
// every point counts.
TEST_F(ShapeAnimTest, ExcludedPolygonsAndTheExtents) {
    // Points 0-2 belong to polygon 0 only, 2-4 to polygon 1, 4-6 to polygon 2; point 7 to none.
    const std::vector<int32_t> points = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0, 100, 0, 0};
    struct Row {
        const char* name;
        bool excludedChunk;
        std::vector<int32_t> excluded;
        int32_t minX, maxX;
    };
    // With polygon 0 left out, points 2 to 6 remain, with x from 3 to 7. Point 2 also belongs to
    // polygon 0 but is kept for polygon 1. With all polygons left out no point is taken in, and
    // the starting values of plus and minus 2000000000 remain.
    const Row rows[] = {
        {"no_excluded_list_every_point_counts", false, {}, 1, 100},
        {"an_empty_list_leaves_out_unused_points", true, {}, 1, 7},
        {"polygon_0_left_out", true, {0}, 3, 7},
        {"polygons_1_and_2_left_out_keep_the_shared_point", true, {1, 2}, 1, 3},
        {"every_polygon_left_out", true, {0, 1, 2}, 2000000000, -2000000000},
        {"numbers_outside_the_shape_change_nothing", true, {-1, 3, 1000}, 1, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            ShapeHeader(b, 1, 8, 3);
            b.Begin("SHPRAWVT");
            for (int32_t v : points) b.I32(v);
            b.End();
            b.Begin("SHPPOLYS");
            // Polygon j uses points 2j, 2j + 1 and 2j + 2, so neighbours share one point: polygons
            // 0 and 1 meet at point 2, polygons 1 and 2 at point 4.
            for (int32_t j = 0; j < 3; ++j) b.I32s({2, j, 0, 0, 2 * j, 2 * j + 1, 2 * j + 2, -1, -1});
            b.End();
            Frame frame{0};
            frame.points = points;
            frame.polygonNormals = 3;
            Sequence(b, {frame});
            if (row.excludedChunk) {
                b.Begin("PNOTINBB");
                for (int32_t p : row.excluded) b.I32(p);
                // Two closing words always follow the polygon numbers, so an empty list is still a
                // payload of eight bytes.
                b.I32(0).I32(0).End();
            }
        }));
        const ChunkAnimSequence& s = FirstShape(*file)->FindChild<ShapeAnimSequenceChunk>()->Sequence();
        EXPECT_EQ(s.minimum.x, row.minX);
        EXPECT_EQ(s.maximum.x, row.maxX);
    }
}

// Unlike a frame with a missing chunk, a frame with too few points or normals is still built. The
// mismatch is only reported through FramesFitShape, which a caller has to ask before it indexes
// the frames by the shape's counts.
TEST_F(ShapeAnimTest, FramesThatDoNotFitTheShapeAreFlagged) {
    struct Row {
        const char* name;
        std::vector<int32_t> points;
        int polygonNormals;
        bool fits;
    };
    const Row rows[] = {
        {"whole", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 1, true},
        {"a_point_short", {0, 0, 0, 1, 0, 0}, 1, false},
        {"no_polygon_normal", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            Triangle(b);
            Frame frame{0};
            frame.points = row.points;
            // Zero normals still writes an empty SHPPNORM chunk, so the frame has its chunk and
            // only the count is wrong.
            frame.polygonNormals = row.polygonNormals;
            Sequence(b, {frame});
        }));
        auto* chunk = FirstShape(*file)->FindChild<ShapeAnimSequenceChunk>();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->FramesFitShape(), row.fits);
    }
}

// Frames with bit 4 in their flags go: 4 and 6 (4 + 2) are removed, 1 and 2 stay. When the
// sequence has no shape above it, the call changes nothing.
TEST_F(ShapeAnimTest, FlaggedFramesAreRemovedOnlyUnderAShape) {
    for (bool underShape : {true, false}) {
        SCOPED_TRACE(underShape ? "under a shape" : "under the file");
        const std::vector<Frame> frames = {Frame{0, 4}, Frame{1, 1}, Frame{2, 2}, Frame{3, 6}};
        std::unique_ptr<RifFileChunk> file = Read(underShape ? ShapeFile([&](ChunkBuilder& b) {
            Triangle(b);
            Sequence(b, frames);
        })
                                                             : FileOf([&](ChunkBuilder& b) { Sequence(b, frames); }));
        auto* chunk = underShape ? FirstShape(*file)->FindChild<ShapeAnimSequenceChunk>()
                                 : file->FindChild<ShapeAnimSequenceChunk>();
        ASSERT_NE(chunk, nullptr);
        chunk->RemoveFlaggedFrames();
        std::vector<int32_t> flags;
        for (const auto& frame : chunk->Sequence().frames) flags.push_back(frame->flags);
        EXPECT_EQ(flags, underShape ? (std::vector<int32_t>{1, 2}) : (std::vector<int32_t>{4, 1, 2, 6}));
        // The count has to follow the list, as other code may loop by either.
        EXPECT_EQ(chunk->Sequence().frameCount, static_cast<int32_t>(flags.size()));
        // The removed frames' chunks are still written back.
        EXPECT_EQ(chunk->CountChildrenById("ANIMFRAM"), 4);
    }
}

// The outer shape is given no points and no polygons, so three vertex normals can come only from
// the counts of the sub-shape that directly holds the sequence.
TEST_F(ShapeAnimTest, UnderASubShapeTheSubShapesRecordCounts) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 1, 0, 0);
        b.Begin("SUBSHAPE");
        Triangle(b);
        Sequence(b, {Frame{0}});
        b.End();
    }));
    auto* sub = FirstShape(*file)->FindChild<SubShapeChunk>();
    ASSERT_NE(sub, nullptr);
    const ChunkAnimSequence& s = sub->FindChild<ShapeAnimSequenceChunk>()->Sequence();
    EXPECT_EQ(s.vertexNormalCount, 3);
    EXPECT_EQ(s.maximum, (ChunkIntVector{1, 1, 0}));
}

// The fixed part is 32 bytes: 12 of header and five words. The name part is (length + 6) rounded
// down to a multiple of 4, so "a" gives 32 + 4 = 36 and "ab" already 32 + 8 = 40.
TEST_F(ShapeAnimTest, DescriptionSizes) {
    for (const auto& [name, size] : std::vector<std::pair<std::string, int32_t>>{
             {"", 36}, {"a", 36}, {"ab", 40}, {"abc", 40}, {"abcd", 40}, {"abcde", 40}, {"abcdef", 44}}) {
        SCOPED_TRACE(name);
        // Made without a parent, so the chunk stands alone and belongs to this scope.
        ShapeAnimFrameDataChunk chunk(nullptr);
        chunk.name = name;
        EXPECT_EQ(chunk.ComputeSize(), size);
        const ByteBlock block = chunk.MakeDataBlock();
        EXPECT_EQ(block.size(), static_cast<size_t>(size));
        // The name starts at byte 32, so its terminator stands right behind its last letter.
        EXPECT_EQ(block[32 + name.size()], 0);
    }
}

// Small chunks with no frames of their own must give back the exact bytes they were read from,
// including a sub-shape nested in the alternate textures.
TEST_F(ShapeAnimTest, TheLeavesAreWrittenBackAsRead) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) {
        Triangle(b);
        b.Begin("PNOTINBB").I32s({0, 5, 6}).End();
        b.Begin("ANSHCEN2").I32s({1, 2, 3, 4, 5}).End();
        Sequence(b, {Frame{0}});
        b.Begin("ASALTTEX").Begin("SUBSHAPE").Begin("SHPFNAME").Padded("alt").End().End().End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ShapeChunk* shape = FirstShape(*file);
    auto* excluded = shape->FindChild<PointsNotInBoundingBoxChunk>();
    ASSERT_NE(excluded, nullptr);
    // Of the three words the last two are the closing values, which leaves one polygon number. The
    // size is 12 + 3 * 4 = 24.
    EXPECT_EQ(excluded->PolygonCount(), 1);
    EXPECT_EQ(excluded->value1, 5);
    EXPECT_EQ(excluded->value2, 6);
    EXPECT_EQ(excluded->ComputeSize(), 24);
    EXPECT_EQ(shape->FindChild<ShapeAnimCentreChunk>()->centre, (ChunkIntVector{1, 2, 3}));
    EXPECT_STREQ(shape->FindChild<ShapeAlternateTexturesChunk>()->FindChild<SubShapeChunk>()->GetFileName(), "alt");
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// One word cannot hold the two closing values, so the chunk is not parsed as a list with a
// negative count but kept raw with its bytes.
TEST_F(ShapeAnimTest, AShortExcludedListStaysRaw) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) { b.Begin("PNOTINBB").I32(7).End(); });
    std::unique_ptr<RifFileChunk> file = Read(image);
    EXPECT_TRUE(FirstShape(*file)->FindChildById("PNOTINBB")->IsRawChunk());
    EXPECT_EQ(file->MakeDataBlock(), image);
}

}  // namespace
}  // namespace kov::chunks::test
