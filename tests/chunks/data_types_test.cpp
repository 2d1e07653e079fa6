// The shared value types: strategy-block names, vectors, the shape record, and the normals, extents and
// frame removal of shape animation sequences.
#include "chunks/data_types.h"

#include <gtest/gtest.h>

#include <climits>

namespace kov::chunks {
namespace {

// FromHalves puts the first half in the bytes from 0 and the second in those from 4, low byte
// first, which is why halves 1 and 5 show up as bytes[0] == 1 and bytes[4] == 5. A
// default-constructed name is the null name.
TEST(SBNameTest, HalvesEqualityAndTheLowerName) {
    const SBName a = SBName::FromHalves(1, 5);
    const SBName b = SBName::FromHalves(1, 7);
    const SBName c = SBName::FromHalves(-3, 100);
    EXPECT_EQ(a.bytes[0], 1);
    EXPECT_EQ(a.bytes[4], 5);
    EXPECT_EQ(a.First(), 1);
    EXPECT_EQ(a.Second(), 5);
    EXPECT_TRUE(SBName{}.IsNull());
    EXPECT_FALSE(a.IsNull());
    EXPECT_TRUE(AreSBNamesEqual(a, SBName::FromHalves(1, 5)));
    EXPECT_FALSE(AreSBNamesEqual(a, b));

    struct Row {
        SBName left, right, lower;
    };
    // The first two pairs are given in both orders, so the answer may not depend on which argument
    // comes first. With c the first half -3 decides against 1, and the second half 100 is never
    // weighed. The last row has equal firsts and seconds of -1 and 1, so the seconds are compared
    // as signed numbers too.
    const Row rows[] = {
        {a, b, a}, {b, a, a},  // firsts equal: the smaller second
        {a, c, c}, {c, a, c},  // signed comparison of the firsts
        {SBName::FromHalves(2, -1), SBName::FromHalves(2, 1), SBName::FromHalves(2, -1)},
    };
    for (const Row& row : rows) EXPECT_EQ(GetLowerSBName(row.left, row.right), row.lower);

    // For equal names either argument is a right answer, so only the value is pinned down here.
    EXPECT_EQ(GetLowerSBName(a, a), a);
}

TEST(ChunkVectorTest, Arithmetic) {
    EXPECT_EQ(AddChunkIntVectors({1, 2, 3}, {10, -20, 30}), (ChunkIntVector{11, -18, 33}));
    EXPECT_EQ(SubtractChunkIntVectors({1, 2, 3}, {10, -20, 30}), (ChunkIntVector{-9, 22, -27}));
    // Plain int32_t addition would be undefined behaviour for INT32_MAX + 1, so the sum has to be
    // formed in unsigned or wider arithmetic and then brought back to 32 bits.
    EXPECT_EQ(AddChunkIntVectors({INT32_MAX, 0, 0}, {1, 0, 0}).x, INT32_MIN);  // wraps

    struct Scale {
        ChunkIntVector v;
        double factor;
        ChunkIntVector expected;
    };
    // Scaling cuts towards zero and does not round: 3 * 0.5 = 1.5 gives 1, and -3 * 0.5 = -1.5
    // gives -1, where a floor would give -2. Likewise -999 * 0.001 = -0.999 gives 0. A product
    // outside 32 bits stops at the nearer limit, unlike the addition above, which wraps.
    const Scale scales[] = {
        {{3, -3, 7}, 0.5, {1, -1, 3}},
        {{3, -3, 7}, 2.0, {6, -6, 14}},
        {{1000, -999, 1}, 0.001, {1, 0, 0}},
        {{INT32_MAX, INT32_MIN, 5}, 4.0, {INT32_MAX, INT32_MIN, 20}},  // held in range
    };
    for (const Scale& s : scales) EXPECT_EQ(ScaleChunkIntVector(s.v, s.factor), s.expected);

    shell::Vector3 engine;
    CopyChunkIntVector({-4, 5, 6}, engine);
    EXPECT_EQ(engine, (shell::Vector3{-4, 5, 6}));

    // 9 + 16 + 144 = 169, whose root is 13.
    EXPECT_DOUBLE_EQ(ChunkIntVectorLength({3, 4, 12}), 13.0);
    // The square of INT32_MIN is 2^62, and three of them exceed the largest signed 64-bit integer,
    // so the squares cannot be summed in int64_t. The length is 2^31 times the root of 3, about
    // 3719550787, which lies within the tolerance of 1e5.
    EXPECT_NEAR(ChunkIntVectorLength({INT32_MIN, INT32_MIN, INT32_MIN}), 3.7195e9, 1e5);  // no overflow

    ChunkFloatVector f{1, 2, 3};
    // This one changes its first argument in place, while DivideChunkFloatVector below returns a
    // new vector.
    AddToChunkFloatVector(f, {0.5f, -2, 1});
    EXPECT_EQ(f, (ChunkFloatVector{1.5f, 0, 4}));
    EXPECT_EQ(DivideChunkFloatVector({2, 4, 8}, 2.0), (ChunkFloatVector{1, 2, 4}));
    EXPECT_DOUBLE_EQ(ChunkFloatVectorLength({2, 3, 6}), 7.0);
}

// Assign has to replace the target as a whole: scalars, counts and arrays alike, with nothing left
// of what it held and nothing shared with the source afterwards.
TEST(ChunkShapeDataTest, AssignCopiesEverythingDeeply) {
    ChunkShapeData source;
    source.radius = 5;
    source.maximum = {1, 2, 3};
    source.minimum = {-1, -2, -3};
    source.centre = {7, 8, 9};
    source.centreRadius = 11;
    source.pointCount = 2;
    source.points = {{1, 1, 1}, {2, 2, 2}};
    source.vertexNormals = {{1, 0, 0}, {0, 1, 0}};
    source.textureNameCount = 1;
    source.textureNames = {"wall.bmp"};

    ChunkShapeData target;
    // The target starts out with polygons and polygon normals that the source lacks. An Assign
    // that copied just the filled arrays would leave these three behind.
    target.polygonCount = 3;
    target.polygons.resize(3);
    target.polygonNormals.resize(3);
    target.Assign(source);
    EXPECT_EQ(target.radius, 5);
    EXPECT_EQ(target.centre, source.centre);
    EXPECT_EQ(target.centreRadius, 11);
    EXPECT_EQ(target.points, source.points);
    EXPECT_EQ(target.textureNames, source.textureNames);
    // The source had no polygons, so neither has the target now.
    EXPECT_EQ(target.polygonCount, 0);
    EXPECT_TRUE(target.polygons.empty());
    EXPECT_TRUE(target.polygonNormals.empty());

    // Editing the source after the copy shows that the target holds its own strings and points.
    source.textureNames[0] = "changed";
    source.points[0].x = 99;
    EXPECT_EQ(target.textureNames[0], "wall.bmp");
    EXPECT_EQ(target.points[0].x, 1);
    // Self-assignment must keep the data. An Assign that cleared its arrays before copying would
    // empty the very source it reads from.
    target.Assign(target);
    EXPECT_EQ(target.points.size(), 2u);

    // Counts and arrays that disagree are used only as far as both reach.
    target.pointCount = 10;
    EXPECT_EQ(target.UsablePointCount(), 2);
    // A negative count comes out as 0, so it can serve as a loop bound or be turned into an
    // unsigned size without becoming huge.
    target.pointCount = -4;
    EXPECT_EQ(target.UsablePointCount(), 0);
}

// Fills the first three vertex slots and sets the count to match; the slots after them keep
// whatever ChunkPolygon starts with.
ChunkPolygon Triangle(int32_t a, int32_t b, int32_t c) {
    ChunkPolygon p;
    p.vertexCount = 3;
    p.vertices[0] = a;
    p.vertices[1] = b;
    p.vertices[2] = c;
    return p;
}

// Builds a frame whose counts agree with its arrays. The sizes are read before the vectors are
// moved away, because a moved-from vector has no size to rely on. The default flags of 0 make a
// frame that RemoveFlaggedFrames keeps.
std::unique_ptr<ChunkAnimFrame> Frame(ChunkVector<ChunkIntVector> points, ChunkVector<ChunkFloatVector> normals,
                                      int32_t flags = 0) {
    auto frame = std::make_unique<ChunkAnimFrame>();
    frame->pointCount = static_cast<int32_t>(points.size());
    frame->points = std::move(points);
    frame->polygonNormalCount = static_cast<int32_t>(normals.size());
    frame->polygonNormals = std::move(normals);
    frame->flags = flags;
    return frame;
}

// Five points; polygon 0 uses 0, 1, 2, polygon 1 uses 2, 3, 0; point 4 is used by none.
ChunkShapeData FivePointShape() {
    ChunkShapeData shape;
    shape.pointCount = 5;
    shape.points.resize(5);
    shape.polygonCount = 2;
    shape.polygons = {Triangle(0, 1, 2), Triangle(2, 3, 0)};
    return shape;
}

// Polygon normals are added up over the frames first: polygon 0 comes to (0, 0, 4) and polygon 1
// to (0, 3, 0) + (0, 1, 0) = (0, 4, 0). A point then takes the sum over the polygons that use it,
// scaled to length 1. Point 0 therefore gets (0, 4, 4) divided by its length of about 5.657.
TEST(ChunkAnimSequenceTest, NormalsAreSummedOverFramesAndNormalised) {
    const ChunkShapeData shape = FivePointShape();
    ChunkAnimSequence sequence;
    const ChunkVector<ChunkIntVector> points = {{10, 0, 0}, {0, 20, 0}, {0, 0, -30}, {-5, 0, 0}, {0, 100, 0}};
    sequence.frames.push_back(Frame(points, {{0, 0, 2}, {0, 3, 0}}));
    sequence.frames.push_back(Frame(points, {{0, 0, 2}, {0, 1, 0}}));
    sequence.frameCount = 2;
    sequence.ComputeNormalsAndExtents(&shape, nullptr);

    // The number of vertex normals follows the points of the shape, so unused point 4 has one as
    // well. Its sum is zero and cannot be normalised, and it gets the fixed direction (1, 0, 0).
    ASSERT_EQ(sequence.vertexNormalCount, 5);
    ASSERT_EQ(sequence.vertexNormals.size(), 5u);
    EXPECT_EQ(sequence.vertexNormals[1], (ChunkFloatVector{0, 0, 1}));  // polygon 0 only
    EXPECT_EQ(sequence.vertexNormals[3], (ChunkFloatVector{0, 1, 0}));  // polygon 1 only
    // Point 0 is in both polygons: (0, 0, 4) + (0, 4, 0), normalised.
    EXPECT_NEAR(sequence.vertexNormals[0].y, 0.70710678f, 1e-6f);
    EXPECT_NEAR(sequence.vertexNormals[0].z, 0.70710678f, 1e-6f);
    EXPECT_EQ(sequence.vertexNormals[0].x, 0.0f);
    EXPECT_EQ(sequence.vertexNormals[4], (ChunkFloatVector{1, 0, 0}));  // used by no polygon

    // Every point counts without an excluded list.
    EXPECT_EQ(sequence.maximum, (ChunkIntVector{10, 100, 0}));
    EXPECT_EQ(sequence.minimum, (ChunkIntVector{-5, 0, -30}));
    // The radius is the greatest distance of a counted point from the origin, not from the middle
    // of the box. Here it is point 4 at (0, 100, 0).
    EXPECT_FLOAT_EQ(sequence.radius, 100.0f);
}

TEST(ChunkAnimSequenceTest, ExcludedPolygonsLeaveTheirPointsOutOfTheExtents) {
    const ChunkShapeData shape = FivePointShape();
    const ChunkVector<ChunkIntVector> points = {{10, 0, 0}, {0, 20, 0}, {0, 0, -30}, {-5, 0, 0}, {0, 100, 0}};
    struct Row {
        std::vector<int32_t> excluded;
        ChunkIntVector maximum, minimum;
        float radius;
    };
    // A null list and an empty list differ: null counts point 4 and gives the maximum y of 100
    // seen in the test above, while an empty list drops it and leaves 20. The radius of 30 comes
    // from point 2 at (0, 0, -30). When nothing counts, the box stays inverted, with the maximum
    // far below the minimum and a radius of 0.
    const Row rows[] = {
        // An empty list still leaves out point 4, which no polygon uses.
        {{}, {10, 20, 0}, {-5, 0, -30}, 30},
        // Polygon 1 excluded: point 3 is used by it alone; points 0 and 2 are also in polygon 0.
        {{1}, {10, 20, 0}, {0, 0, -30}, 30},
        // Every polygon excluded: nothing counts.
        {{0, 1}, {-2000000000, -2000000000, -2000000000}, {2000000000, 2000000000, 2000000000}, 0},
        // Indices outside the shape change nothing.
        {{-1, 7}, {10, 20, 0}, {-5, 0, -30}, 30},
    };
    for (const Row& row : rows) {
        ChunkAnimSequence sequence;
        // frameCount is not set here, and the extents are still expected to come from the frame
        // that was pushed.
        sequence.frames.push_back(Frame(points, {{0, 0, 1}, {0, 0, 1}}));
        shell::List<int32_t> excluded;
        for (int32_t index : row.excluded) excluded.AddEntry(index);
        sequence.ComputeNormalsAndExtents(&shape, &excluded);
        EXPECT_EQ(sequence.maximum, row.maximum);
        EXPECT_EQ(sequence.minimum, row.minimum);
        EXPECT_FLOAT_EQ(sequence.radius, row.radius);
    }
}

// Three mismatches are combined: a polygon naming points 9 and -1 with a vertex count of 7, a
// frame with fewer points and normals than the shape has points and polygons, and a null frame.
// The computation has to use what exists and go past the rest.
TEST(ChunkAnimSequenceTest, DataTheArraysDoNotHoldIsPassedOver) {
    ChunkShapeData shape = FivePointShape();
    shape.polygons.push_back(Triangle(4, 9, -1));  // vertices beyond the points
    shape.polygons.back().vertexCount = 7;          // and a count beyond the slots
    shape.polygonCount = 3;
    ChunkAnimSequence sequence;
    sequence.frames.push_back(Frame({{1, 1, 1}}, {{0, 0, 1}}));  // one point, one polygon normal
    sequence.frames.push_back(nullptr);
    sequence.ComputeNormalsAndExtents(&shape, nullptr);
    EXPECT_EQ(sequence.vertexNormals.size(), 5u);
    // Point 4 is now named by the third polygon, but the frame has no normal for that polygon, so
    // nothing is added and the fallback direction remains.
    EXPECT_EQ(sequence.vertexNormals[4], (ChunkFloatVector{1, 0, 0}));
    EXPECT_EQ(sequence.maximum, (ChunkIntVector{1, 1, 1}));

    // Without a shape the call leaves the sequence as it was constructed, including the sequence
    // number of -1.
    ChunkAnimSequence untouched;
    untouched.ComputeNormalsAndExtents(nullptr, nullptr);
    EXPECT_EQ(untouched.vertexNormalCount, 0);
    EXPECT_TRUE(untouched.vertexNormals.empty());
    EXPECT_EQ(untouched.sequenceNumber, -1);
}

// Bit value 4 marks a frame for removal, whatever other bits are set. Of the flags 4, 0, 5 and 2,
// the first and third have it, so f1 and f3 stay, in that order, and frameCount drops from 4 to 2
// along with the array.
TEST(ChunkAnimSequenceTest, RemoveFlaggedFramesKeepsTheOthersInOrder) {
    ChunkAnimSequence sequence;
    const char* const names[] = {"f0", "f1", "f2", "f3"};
    for (int32_t flags : {4, 0, 4 | 1, 2}) {
        sequence.frames.push_back(Frame({}, {}, flags));
        // The frame has just been pushed, so its index is the size minus one.
        sequence.frames.back()->name = names[sequence.frames.size() - 1];
    }
    sequence.frameCount = 4;
    sequence.RemoveFlaggedFrames();
    ASSERT_EQ(sequence.frameCount, 2);
    ASSERT_EQ(sequence.frames.size(), 2u);
    EXPECT_EQ(sequence.frames[0]->name, "f1");
    EXPECT_EQ(sequence.frames[1]->name, "f3");

    sequence.RemoveFlaggedFrames();  // none flagged: nothing changes
    EXPECT_EQ(sequence.frameCount, 2);

    // Removing the last frame must leave an empty array and a count of 0.
    ChunkAnimSequence all;
    all.frames.push_back(Frame({}, {}, 4));
    all.frameCount = 1;
    all.RemoveFlaggedFrames();
    EXPECT_EQ(all.frameCount, 0);
    EXPECT_TRUE(all.frames.empty());
}

}  // namespace
}  // namespace kov::chunks
