// Vertex and texture animations of shape chunks into engine shapes: the sequence table, frames and
// extents, the cells of an animated shape and its alternate-texture copies, the texture-animation
// lists of plain and merged polygons, and the shapes refused when their animation cannot be made.
#include "level/shape_animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunks/shape.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "level/shape_copy.h"
#include "level/shape_geometry.h"
#include "tests/level/level_builder.h"
#include "world/engine_shape.h"
#include "world/shape_registry.h"

namespace kov::test {
namespace {

using world::EngineShape;
using level::RifHandle;

// "ANISEQDT" and "ANIFRADT": five words, the name, padding to (length + 38) & ~3 in all.
void Description(ChunkBuilder& b, const char* identifier, std::initializer_list<int32_t> words, const std::string& name) {
    // The zeros fill the name field to (length + 6) & ~3 bytes, its terminator included. For "seq"
    // that is 8 bytes: 3 letters, the terminator and 4 zeros. With the 20 bytes of words and a
    // 12-byte chunk header the chunk is 40 bytes, which is (3 + 38) & ~3. The subtraction cannot
    // go below zero, since the field is at least length + 3.
    b.Begin(identifier).I32s(words).Terminated(name);
    b.Zeros(((name.size() + 6) & ~size_t{3}) - name.size() - 1);
    b.End();
}

// Points and normals are separate lists so that a test can cut one short and leave the other
// whole, to see which lack makes the loader refuse.
struct FramePlan {
    int32_t number = 0;
    int32_t flags = 0;
    std::vector<Point> points;
    std::vector<Point> normals;  // polygon normals, one a data polygon
};

// Writes one sequence chunk: its description, then a chunk for each frame with the frame's own
// description, points and normals. The sequence and frame numbers travel in the first word of the
// descriptions, so the order of calls and of frames here is file order and may differ from the
// numbering.
void Sequence(ChunkBuilder& b, int32_t number, const std::vector<FramePlan>& frames) {
    b.Begin("ANIMSEQU");
    Description(b, "ANISEQDT", {number, 0, 0, 0, 0}, "seq");
    for (const FramePlan& f : frames) {
        b.Begin("ANIMFRAM");
        Description(b, "ANIFRADT", {f.number, f.flags, 0, 0, 0}, "frame");
        b.Begin("SHPRAWVT");
        for (const Point& p : f.points) b.I32(p.x).I32(p.y).I32(p.z);
        b.End();
        b.Begin("SHPPNORM");
        // Normals go in as floats while points go in as integers. A component of 1.0 comes out of
        // the loader as 65536.
        for (const Point& n : f.normals) b.F32(static_cast<float>(n.x)).F32(static_cast<float>(n.y)).F32(static_cast<float>(n.z));
        b.End();
        b.End();
    }
    b.End();
}

// The default square (four points, two triangles) moved by `dx` in a frame.
FramePlan Frame(int32_t number, int32_t dx, int32_t flags = 0) {
    // The shift marks the frame: point 1 lies at x = 100 + dx, so reading that one number from the
    // finished shape tells which frame it rests on. Both triangles get a normal, as the loader
    // wants one for each data polygon.
    return FramePlan{number, flags, {{dx, 0, 0}, {100 + dx, 0, 0}, {100 + dx, 100, 0}, {dx, 100, 0}},
                     {{0, 0, -1}, {0, 0, -1}}};
}

// One file and what should come of it. For a refused shape the test returns before it looks at
// frameCounts and restX, so those are left empty and 0.
struct AnimatedCase {
    std::string name;
    std::function<void(ChunkBuilder&)> sequences;
    bool made;
    std::vector<int32_t> frameCounts;  // per sequence number
    int32_t restX;                     // point 1's x in the shape's cell
};

class ShapeFileTest : public LevelTest {
protected:
    // Runs after the members of any derived fixture are gone and before the LevelTest part is
    // destroyed, so the next test starts with a reset shape list.
    ~ShapeFileTest() override { world::ResetMainShapeList(); }

    // The file's first shape chunk made into engine shapes as the loader makes it.
    int32_t Copy(const ShapePlan& shape, level::ShapeCopyResult& result) {
        LevelPlan plan;
        plan.shapes.push_back(shape);
        AddLevel("model.rif", plan);
        // The handle is kept in the fixture because the tests look at its shape list after the
        // copy, both for a made shape and for a refused one.
        handle_ = level::LoadSecondaryRifFile("model.rif");
        chunks::ShapeChunk* chunk = handle_->fileChunk->FindChild<chunks::ShapeChunk>();
        // The result is 1 for a shape made and 0 for one refused. It does not count
        // alternate-texture copies: a shape with one such copy still gives 1 while the handle
        // lists two.
        return level::CopyShapeChunkToEngine(result, *handle_, *chunk, 0, nullptr);
    }

    RifHandle* handle_ = nullptr;
};

class AnimatedShapeTest : public ShapeFileTest, public ::testing::WithParamInterface<AnimatedCase> {};

TEST_P(AnimatedShapeTest, SequenceTableAndRestFrame) {
    const AnimatedCase& c = GetParam();
    ShapePlan plan = Shape(0);
    plan.extra = c.sequences;
    level::ShapeCopyResult result;
    // Taken before the copy, to compare with afterwards. The count may still be below the built-in
    // shapes at this point and reach them during the copy, which is why the refused branch expects
    // the larger of the two.
    const int32_t used = world::MainShapeListUsedCount();
    ASSERT_EQ(Copy(plan, result), c.made ? 1 : 0) << level::LastShapeFault();
    if (!c.made) {
        // Refused whole: its slot is given back and nothing is listed.
        EXPECT_EQ(world::MainShapeListUsedCount(), std::max(used, world::kBuiltInShapeCount));
        EXPECT_EQ(handle_->shapeList.Count(), 0);
        return;
    }
    const EngineShape* shape = world::GetShapeByIndex(result.mainShape);
    ASSERT_NE(shape->Animation, nullptr);
    const world::ShapeAnimationRecord& record = *shape->Animation;
    // The shape is the record's one user here; an alternate-texture copy would raise the count to
    // 2.
    EXPECT_EQ(record.ReferenceCount, 1);
    std::vector<int32_t> counts;
    // Walks the whole table, so gaps in the numbering show up as zeros and the table's length is
    // checked along with the counts.
    for (int32_t i = 0; i < record.SequenceCount; ++i) counts.push_back(record.Sequences[i].FrameCount);
    EXPECT_EQ(counts, c.frameCounts);
    EXPECT_EQ(shape->Points()[1].x, c.restX);
}

// Each case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Loading, AnimatedShapeTest,
    ::testing::Values(
        AnimatedCase{"NumbersZeroAndThreeMakeFour",
                     [](ChunkBuilder& b) {
                         // Sequence 3 stands first in the file, yet the shape rests on sequence 0:
                         // its frame 0 has dx 5, giving 105. The highest number, 3, makes a table
                         // of four, with 1 and 2 empty.
                         Sequence(b, 3, {Frame(0, 7)});
                         Sequence(b, 0, {Frame(0, 5), Frame(1, 6)});
                     },
                     true, {2, 0, 0, 1}, 105},
        // The first sequence with frames gives the rest frame, whatever its place in the file.
        AnimatedCase{"AnEmptyFirstSequenceIsPassed",
                     [](ChunkBuilder& b) {
                         // Sequence 0 loses its one frame, so sequence 1 gives the rest. Its
                         // frames are written 1 then 0, and the one numbered 0 is used: 100 + 8 =
                         // 108, not 109.
                         Sequence(b, 0, {Frame(0, 1, 4)});
                         Sequence(b, 1, {Frame(1, 9), Frame(0, 8)});
                     },
                     true, {0, 2}, 108},
        // Frames flagged 4 go; a sequence of only those keeps no frames, and the shape its own points.
        AnimatedCase{"AllFramesRemovedKeepTheShapesOwnPoints",
                     [](ChunkBuilder& b) { Sequence(b, 0, {Frame(0, 3, 4), Frame(1, 4, 4)}); }, true, {0}, 100},
        AnimatedCase{"NumbersPastTheTableArePassedOver",
                     [](ChunkBuilder& b) {
                         // The limit itself is the first number outside the table. That sequence
                         // is dropped without refusing the shape, and the rest frame comes from
                         // sequence 1.
                         Sequence(b, level::kShapeAnimSequenceLimit, {Frame(0, 1)});
                         Sequence(b, 1, {Frame(0, 2)});
                     },
                     true, {0, 1}, 102},
        // The failed copy: frames that lack points the polygons use cannot be drawn.
        AnimatedCase{"FramesShortOfPointsRefuseTheShape",
                     [](ChunkBuilder& b) {
                         // The triangles use points 0 to 3 and the frame keeps 0 and 1. Its
                         // normals stay whole, so the points are the one thing lacking.
                         FramePlan shortFrame = Frame(0, 0);
                         shortFrame.points.resize(2);
                         Sequence(b, 0, {shortFrame});
                     },
                     false, {}, 0},
        AnimatedCase{"FramesShortOfNormalsRefuseTheShape",
                     [](ChunkBuilder& b) {
                         FramePlan shortFrame = Frame(0, 0);
                         shortFrame.normals.resize(1);
                         // The rest frame in sequence 0 is good; the short one is in sequence 1.
                         // One bad frame anywhere refuses the whole shape, even if the shape would
                         // not start on it.
                         Sequence(b, 0, {Frame(0, 1)});
                         Sequence(b, 1, {shortFrame});
                     },
                     false, {}, 0}),
    [](const ::testing::TestParamInfo<AnimatedCase>& info) { return info.param.name; });

TEST_F(ShapeFileTest, FramesAndExtentsAreScaledFromTheCentreAndNormalsFollowTheMerge) {
    // The factor is applied while the shape is converted, so it has to be set before Copy.
    level::SetLevelScaleFactor(2.0);
    ShapePlan plan = Shape(0);
    plan.extra = [](ChunkBuilder& b) {
        FramePlan frame = Frame(0, 10);
        // Two different normals, so that the merged polygon shows which triangle's normal it kept.
        frame.normals = {{1, 0, 0}, {0, 1, 0}};
        Sequence(b, 0, {frame});
        b.Begin("ANSHCEN2").I32s({10, 20, 30, 0, 0}).End();
        // The two triangles become one quadrilateral.
        b.Begin("SHPMRGDT").I32s({1, 0}).End();
    };
    level::ShapeCopyResult result;
    ASSERT_EQ(Copy(plan, result), 1) << level::LastShapeFault();
    const EngineShape* shape = world::GetShapeByIndex(result.mainShape);
    ASSERT_EQ(shape->PolygonCount, 1);
    const world::ShapeAnimSequence& s = shape->Animation->Sequences[0];
    // Frame points (10..110, 0..100, 0) less the centre, times 2.
    EXPECT_EQ(s.Frames[0].Points[0], (shell::Vector3{0, -40, -60}));
    EXPECT_EQ(s.Frames[0].Points[2], (shell::Vector3{200, 160, -60}));
    // The extents are taken after centring and scaling. The square is flat, so the least and
    // greatest Z are both -60, and neither is pulled to zero.
    EXPECT_EQ(s.MaxX, 200);
    EXPECT_EQ(s.MinX, 0);
    EXPECT_EQ(s.MaxY, 160);
    EXPECT_EQ(s.MinY, -40);
    EXPECT_EQ(s.MaxZ, -60);
    EXPECT_EQ(s.MinZ, -60);
    // X = 200, Y = 160, Z = 60.
    EXPECT_EQ(s.Radius, 263);
    // Both triangles give the quadrilateral's normal: the later one stays.
    EXPECT_EQ(s.Frames[0].PolygonNormals[0], (shell::Vector3{0, 65536, 0}));
    // Addresses are compared, not values: the shape's cells point into the animation's own arrays.
    // The vertex normals belong to the sequence, while points and polygon normals belong to the
    // frame.
    EXPECT_EQ(shape->Points(), s.Frames[0].Points);
    EXPECT_EQ(shape->PolygonNormals(), s.Frames[0].PolygonNormals);
    EXPECT_EQ(shape->VertexNormals(), s.VertexNormals);
    level::SetLevelScaleFactor(1.0);
}

// An "ASALTTEX" sub-shape: header, then the default geometry with `points` points.
void AlternateTexture(ChunkBuilder& b, int32_t points) {
    b.Begin("ASALTTEX");
    b.Begin("SUBSHAPE");
    // The point count is written here and must agree with the points and vertex normals below, so
    // that the sub-shape is sound in itself and differs from the animation's frames alone.
    b.Begin("SUBSHPHD").I32(0).I32(0).I32(points).I32(2).F32(150.0f).I32s({100, 0, 100, 0, 0, 0}).End();
    b.Begin("SHPFNAME").Padded("skin_b").End();
    b.Begin("SHPRAWVT");
    // Counts through the corners of a box: 0 to 3 are the square at z = 0, and points 4 and 5 are
    // (0, 0, 1) and (100, 0, 1).
    for (int32_t i = 0; i < points; ++i) b.I32(i % 2 ? 100 : 0).I32(i / 2 % 2 ? 100 : 0).I32(i / 4);
    b.End();
    b.Begin("SHPVNORM");
    for (int32_t i = 0; i < points; ++i) b.F32(0).F32(0).F32(-1);
    b.End();
    b.Begin("SHPPOLYS");
    // The triangles use points 0 to 3 whatever the count, so with six points the last two belong
    // to no polygon. The copy is refused by its point count all the same.
    b.I32s({1, 0, 0, 0, 0, 1, 2, -1, -1, 1, 1, 0, 0, 0, 2, 3, -1, -1});
    b.End();
    b.Begin("SHPPNORM").F32(0).F32(0).F32(-1).F32(0).F32(0).F32(-1).End();
    b.End();
    b.End();
}

TEST_F(ShapeFileTest, AnAlternateTextureCopySharesTheAnimationOrIsRefused) {
    for (int32_t points : {4, 6}) {
        SCOPED_TRACE(points);
        // Each round starts from a reset level, or the first round's shapes would still be there
        // in the second.
        level::ResetLevelSubsystem();
        ShapePlan plan = Shape(0);
        plan.extra = [points](ChunkBuilder& b) {
            Sequence(b, 0, {Frame(0, 20)});
            AlternateTexture(b, points);
        };
        level::ShapeCopyResult result;
        // A copy with more points than the frames hold would be drawn from outside them.
        ASSERT_EQ(Copy(plan, result), points == 4 ? 1 : 0) << level::LastShapeFault();
        if (points != 4) continue;
        ASSERT_EQ(handle_->shapeList.Count(), 2);
        const EngineShape* main = world::GetShapeByIndex(handle_->shapeList.GetFirstEntry());
        const EngineShape* copy = world::GetShapeByIndex(handle_->shapeList.GetLastEntry());
        // One record serves both shapes and counts them, so it has to last until the second of
        // them lets go.
        EXPECT_EQ(copy->Animation, main->Animation);
        EXPECT_EQ(main->Animation->ReferenceCount, 2);
        // Each keeps its own cells, pointed at the same frame.
        EXPECT_NE(copy->PointCell, main->PointCell);
        EXPECT_EQ(copy->Points(), main->Animation->Sequences[0].Frames[0].Points);
        EXPECT_EQ(world::FindShapeNumberByName("skin_b"), handle_->shapeList.GetLastEntry());
    }
}

TEST_F(ShapeFileTest, AFileWhoseShapeCannotBeAnimatedIsNotConverted) {
    LevelPlan plan = LevelOfObjects({Object(0, "crate", 1)});
    plan.shapes[0].extra = [](ChunkBuilder& b) {
        FramePlan shortFrame = Frame(0, 0);
        shortFrame.points.resize(1);
        Sequence(b, 0, {shortFrame});
    };
    AddLevel("KOV_RIFS/test.RIF", plan);
    RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
    // The fault in one shape stops the conversion of the whole file: the result is 0 and the
    // object's shape is not registered by name.
    EXPECT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 0, 100), 0);
    EXPECT_NE(level::LastConversionFault().find("animation"), std::string::npos) << level::LastConversionFault();
    EXPECT_EQ(world::FindShapeNumberByName("crate"), -1);
}

// ---- Texture animations ----

struct TextureSequencePlan {
    // The coordinates of all pictures lie in one flat list in picture order. With 3 pairs a
    // picture, two bitmaps need 12 numbers; the loader has no separators to find its place by.
    int32_t flags = 0;
    std::vector<int32_t> bitmaps;
    std::vector<int32_t> coordinates;  // 2 x pairs a picture
};
struct TexturePolygonPlan {
    int32_t polygon = 0;
    int32_t group = 0;
    int32_t pairs = 3;
    int32_t flags = 0;
    int32_t word = 0;
    std::vector<TextureSequencePlan> sequences;
};

// The hook runs later, when the level file is built, so it holds its own copy of the plans. The
// counts are taken from the vectors, but pairs is written as given and must match the coordinates.
Hook TextureAnimation(std::vector<TexturePolygonPlan> polygons) {
    return [polygons](ChunkBuilder& b) {
        b.Begin("TEXTANIM").I32(static_cast<int32_t>(polygons.size()));
        for (const TexturePolygonPlan& p : polygons) {
            b.I32(p.polygon).I32(p.group).I32(static_cast<int32_t>(p.sequences.size())).I32(p.pairs).I32(p.flags).I32(p.word);
            for (const TextureSequencePlan& s : p.sequences) {
                b.I32(65536 * 4).I32(s.flags).I32(static_cast<int32_t>(s.bitmaps.size())).I32(0).I32(0);
                for (int32_t bitmap : s.bitmaps) b.I32(bitmap);
                for (int32_t coordinate : s.coordinates) b.I32(coordinate);
            }
        }
        b.End();
    };
}

// Two textured triangles of the square, each naming bitmap 0 and its own UV descriptor.
ShapePlan TexturedSquare(int32_t type = 5) {
    ShapePlan plan = Shape(0);
    // The fourth value packs the UV descriptor's number in the high 16 bits and the bitmap's in
    // the low 16.
    plan.polygons = {{type, 0, 0, (0 << 16) | 0, {0, 1, 2}}, {type, 1, 0, (1 << 16) | 0, {0, 2, 3}}};
    plan.uvs = {{0, 0, 64, 0, 64, 64}, {0, 0, 64, 64, 0, 64}};
    return plan;
}

// A triangle's pictures: picture i has pairs (10 i + k, 20 i + k) for k = 0, 1, 2.
TextureSequencePlan Pictures(std::vector<int32_t> bitmaps, int32_t flags = 0) {
    TextureSequencePlan s;
    s.flags = flags;
    s.bitmaps = bitmaps;
    for (size_t i = 0; i < bitmaps.size(); ++i)
        for (int32_t k = 0; k < 3; ++k) s.coordinates.insert(s.coordinates.end(), {10 * static_cast<int32_t>(i) + k, 20 * static_cast<int32_t>(i) + k});
    return s;
}

class TextureAnimationTest : public ShapeFileTest {
protected:
    // The shape made with bitmaps 0..2 loaded as images 40..42.
    const EngineShape* Make(ShapePlan plan) {
        LevelPlan level;
        level.shapes.push_back(plan);
        AddLevel("model.rif", level);
        handle_ = level::LoadSecondaryRifFile("model.rif");
        chunks::ShapeChunk* chunk = handle_->fileChunk->FindChild<chunks::ShapeChunk>();
        // Unlike Copy, this calls CopyShapeData directly, so the slot must be allocated here
        // first. That way the test can hand in its own image table.
        const int32_t slot = world::AllocateShapeSlot();
        const level::ShapeImageTable images{2, images_};
        // An EXPECT, because an ASSERT returns without a value and cannot be used in a function
        // that returns one.
        EXPECT_EQ(level::CopyShapeData(*handle_, chunk->ShapeData(), slot, chunk, images, nullptr), 1);
        return world::GetShapeByIndex(slot);
    }
    std::vector<int32_t> images_ = {40, 41, 42};
};

TEST_F(TextureAnimationTest, ALoopingSequenceEndsWithItsFirstPictureAgain) {
    for (const bool stops : {false, true}) {
        SCOPED_TRACE(stops);
        ShapePlan plan = TexturedSquare();
        // Bit 31 marks a sequence that stops at its last picture. The 0x10 is there to show that
        // other bits pass through.
        const int32_t flags = stops ? static_cast<int32_t>(0x80000000u) | 0x10 : 0x10;
        plan.extra = TextureAnimation({{1, 0, 3, 0, 77, {Pictures({2, 1}, flags)}}});
        const EngineShape* shape = Make(plan);
        EXPECT_NE(shape->Flags & world::kShapeHasTextureAnimations, 0u);
        EXPECT_EQ(world::GetShapePolygonTxAnim(shape, 0), nullptr);
        const world::TxAnimList* list = world::GetShapePolygonTxAnim(shape, 1);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(shape->Polygon(1)->TextureWord, 1 << 16);
        ASSERT_EQ(list->SequenceCount, 1);
        // The list of sequences ends with a null entry after the counted ones.
        EXPECT_EQ(list->Sequences[1], nullptr);
        const world::TxAnimSequence& s = *list->Sequences[0];
        // Bit 0 joins the flags unless the record keeps them; bit 31 goes.
        EXPECT_EQ(s.Flags, 0x11u);
        // Two pictures make two frames when the sequence stops, and three when it loops. The last
        // position is the last frame's index in 16.16 fixed point: 1 << 16 or 2 << 16.
        EXPECT_EQ(s.FrameCount, stops ? 2 : 3);
        EXPECT_EQ(s.LastFramePosition, (s.FrameCount - 1) << 16);
        EXPECT_EQ(s.Speed, 65536 * 4);
        EXPECT_EQ(s.PolygonWord, 77);
        const world::TxAnimFrame& second = s.Frames[1];
        // The pictures are bitmaps 2 and 1, so frame 1 shows image 41. Frames hold loaded image
        // numbers, not the file's bitmap numbers.
        EXPECT_EQ(second.ImageNumber, 41);
        EXPECT_EQ(second.Scale, 0x10000);
        ASSERT_EQ(second.PairCount, 3);
        EXPECT_EQ(std::vector<int32_t>(second.Pairs, second.Pairs + 6),
                  (std::vector<int32_t>{10 << 16, 20 << 16, 11 << 16, 21 << 16, 12 << 16, 22 << 16}));
        if (!stops) {
            EXPECT_EQ(s.Frames[2].ImageNumber, 42);
            EXPECT_EQ(std::vector<int32_t>(s.Frames[2].Pairs, s.Frames[2].Pairs + 6),
                      std::vector<int32_t>(s.Frames[0].Pairs, s.Frames[0].Pairs + 6));
        }
    }
}

struct PolygonCase {
    std::string name;
    int32_t type;
    bool merge;
    std::vector<TexturePolygonPlan> records;
    // The length is checked too: two entries for the separate triangles, one after they are
    // merged.
    std::vector<int32_t> animatedPairs;  // per engine polygon: pairs of its frames, 0 for no animation
};

class TexturePolygonTest : public TextureAnimationTest, public ::testing::WithParamInterface<PolygonCase> {};

TEST_P(TexturePolygonTest, WhichPolygonsAnimate) {
    const PolygonCase& c = GetParam();
    ShapePlan plan = TexturedSquare(c.type);
    const std::vector<TexturePolygonPlan> records = c.records;
    const bool merge = c.merge;
    plan.extra = [records, merge](ChunkBuilder& b) {
        if (merge) b.Begin("SHPMRGDT").I32s({1, 0}).End();
        TextureAnimation(records)(b);
    };
    const EngineShape* shape = Make(plan);
    std::vector<int32_t> pairs;
    for (int32_t i = 0; i < shape->PolygonCount; ++i) {
        const world::TxAnimList* list = world::GetShapePolygonTxAnim(shape, i);
        // A merged quadrilateral needs 4 pairs though each of its records has 3, so this number
        // also tells whether the two halves were joined.
        pairs.push_back(list ? list->Sequences[0]->Frames[0].PairCount : 0);
    }
    EXPECT_EQ(pairs, c.animatedPairs);
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, TexturePolygonTest,
    ::testing::Values(
        PolygonCase{"BothTrianglesAlone", 5, false, {{0, 0, 3, 0, 0, {Pictures({0})}}, {1, 0, 3, 0, 0, {Pictures({1})}}},
                    {3, 3}},
        // Without a texture there is nothing to animate.
        PolygonCase{"AnUntexturedPolygonGetsNone", 14, false, {{0, 0, 3, 0, 0, {Pictures({0})}}}, {0, 0}},
        PolygonCase{"AMergedPairOfOneGroupAnimatesTheQuadrilateral", 5, true,
                    {{0, 2, 3, 0, 0, {Pictures({0, 1})}}, {1, 2, 3, 0, 0, {Pictures({1, 2})}}}, {4}},
        PolygonCase{"AMergedPairOfTwoGroupsGetsNone", 5, true,
                    {{0, 1, 3, 0, 0, {Pictures({0})}}, {1, 2, 3, 0, 0, {Pictures({1})}}}, {0}},
        // Half a quadrilateral cannot be animated alone.
        PolygonCase{"OneAnimatedHalfOfAQuadrilateralGetsNone", 5, true, {{1, 0, 3, 0, 0, {Pictures({0})}}}, {0}}),
    [](const ::testing::TestParamInfo<PolygonCase>& info) { return info.param.name; });

TEST_F(TextureAnimationTest, AMergedQuadrilateralTakesEachCornersPairFromItsTriangle) {
    ShapePlan plan = TexturedSquare();
    TextureSequencePlan first = Pictures({0});
    TextureSequencePlan second;
    second.bitmaps = {1};
    // The corners at vertices 0 and 2 differ from the first triangle's pairs, so the result shows
    // which triangle each shared corner was taken from.
    second.coordinates = {500, 501, 502, 503, 504, 505};  // vertices 0, 2, 3
    plan.extra = [first, second](ChunkBuilder& b) {
        b.Begin("SHPMRGDT").I32s({1, 0}).End();
        TextureAnimation({{0, 0, 3, 1, 0, {first}}, {1, 0, 3, 1, 0, {second}}})(b);
    };
    const EngineShape* shape = Make(plan);
    ASSERT_EQ(shape->PolygonCount, 1);
    const world::TxAnimList* list = world::GetShapePolygonTxAnim(shape, 0);
    ASSERT_NE(list, nullptr);
    const world::TxAnimSequence& s = *list->Sequences[0];
    // The record keeps its flags (bit 0 of its own set): no bit 0 added.
    EXPECT_EQ(s.Flags, 0u);
    // The quadrilateral 0, 1, 2, 3: the first triangle's three pairs, then vertex 3 from the second.
    const world::TxAnimFrame& frame = s.Frames[0];
    ASSERT_EQ(frame.PairCount, 4);
    EXPECT_EQ(std::vector<int32_t>(frame.Pairs, frame.Pairs + 8),
              (std::vector<int32_t>{0, 0, 1 << 16, 1 << 16, 2 << 16, 2 << 16, 504 << 16, 505 << 16}));
    // The picture is the first triangle's bitmap 0, loaded as 40; the second triangle's bitmap 1
    // would have given 41.
    EXPECT_EQ(frame.ImageNumber, 40);
}

}  // namespace
}  // namespace kov::test
