// Sub-shapes and morphs: the sub-shape's own record, its header and file name, the morph steps
// resolved after reading, and the numbering and rebuilding of the steps at output.
#include <gtest/gtest.h>

#include "chunks/subshape.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

using SubShapeTest = ChunkFixture;

void SubShape(ChunkBuilder& b, int32_t index, int32_t points = 0) {
    b.Begin("SUBSHAPE");
    b.Begin("SUBSHPHD").I32(0x20).I32(index).I32(points).I32(0).F32(3.0f).I32s({1, -1, 2, -2, 3, -3}).End();
    if (points > 0) {
        b.Begin("SHPRAWVT");
        for (int i = 0; i < points * 3; ++i) b.I32(index * 100 + i);
        b.End();
    }
    b.End();
}

// Entries are a flat list of triples: start, end and a third value carried along with the step. An
// end is a sub-shape index, or -1 for the owning shape. The list length has to be a multiple of
// three, since the count written is size / 3: {-1, 1, 0, 1, 2, 7} gives 2.
void Morph(ChunkBuilder& b, std::initializer_list<int32_t> subShapes, std::initializer_list<int32_t> entries) {
    b.Begin("SHPMORPH");
    for (int32_t index : subShapes) SubShape(b, index);
    b.Begin("FRMMORPH").I32(ShapeMorphFramesChunk::kPlaying).I32(0x8000).I32(static_cast<int32_t>(entries.size() / 3));
    b.I32s(entries).End();
    b.End();
}

// Gives the indices in file order. The frames chunk drops out at the cast and a sub-shape without
// a header at GetSubShapeIndex, while one still at -1 is kept, which the numbering test relies on.
std::vector<int32_t> SubShapeIndices(const ShapeMorphChunk& morph) {
    std::vector<int32_t> indices;
    for (Chunk* c = morph.FirstChild(); c; c = c->NextSibling()) {
        int32_t index = 0;
        if (auto* sub = dynamic_cast<SubShapeChunk*>(c); sub && sub->GetSubShapeIndex(index)) indices.push_back(index);
    }
    return indices;
}

TEST_F(SubShapeTest, ASubShapeFillsItsOwnRecord) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 1, 9, 0);
        b.Begin("SUBSHAPE");
        b.Begin("SUBSHPHD").I32(0x20).I32(3).I32(7).I32(1).F32(3.0f).I32s({1, -1, 2, -2, 3, -3}).End();
        b.Begin("SHPFNAME").Padded("alt").End();
        b.Begin("SHPRAWVT").I32s({1, 2, 3, 4, 5, 6}).End();
        b.Begin("SHPCENTR").I32s({5, 6, 7}).F32(3.0f).End();
        b.Begin("SHPPOLYS").I32s({2, 0, 0, 0, 0, 1, 0, -1, -1}).End();
        b.End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    ShapeChunk* shape = FirstShape(*file);
    auto* sub = shape->FindChild<SubShapeChunk>();
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->GetFileName(), "alt");
    EXPECT_EQ(sub->engineShapeNumber, -1);
    ASSERT_NE(sub->FindHeader(), nullptr);
    EXPECT_EQ(sub->FindHeader()->flags, 0x20);
    EXPECT_EQ(sub->FindHeader()->subShapeIndex, 3);
    const ChunkShapeData& d = sub->ShapeData();
    // The header claims 7 points but the array holds six integers, so the count becomes 2.
    EXPECT_EQ(d.pointCount, 2);
    EXPECT_EQ(d.polygonCount, 1);
    EXPECT_EQ(d.radius, 3.0f);
    EXPECT_EQ(d.maximum, (ChunkIntVector{1, 2, 3}));
    EXPECT_EQ(d.minimum, (ChunkIntVector{-1, -2, -3}));
    EXPECT_EQ(d.centre, (ChunkIntVector{5, 6, 7}));
    // The shape's own record is untouched.
    EXPECT_EQ(shape->ShapeData().pointCount, 9);
    EXPECT_TRUE(shape->ShapeData().points.empty());
}

TEST_F(SubShapeTest, SizesOfTheLeaves) {
    SubShapeChunk sub(nullptr);
    auto* header = new SubShapeHeaderChunk(&sub);
    // 12 bytes of identifier and length, then eleven four-byte words: flags, index, two counts,
    // radius and six extents. 12 + 44 = 56.
    EXPECT_EQ(header->ComputeSize(), 56);
    // The name is stored with its NUL and filled up to a multiple of four: "abc" takes 4 bytes and
    // gives 16, "abcd" needs 5, takes 8 and gives 20. The empty name still needs its NUL, so it is
    // as long as "abc".
    for (const auto& [name, size] : std::vector<std::pair<std::string, int32_t>>{{"abc", 16}, {"abcd", 20}, {"", 16}}) {
        auto* file = new ShapeFileNameChunk(&sub);
        file->name = name;
        EXPECT_EQ(file->ComputeSize(), size) << name;
    }
    ParentChunk morph(nullptr, "SHPMORPH");
    auto* frames = new ShapeMorphFramesChunk(&morph);
    EXPECT_EQ(frames->ComputeSize(), 24);
    frames->entries.resize(2);
    EXPECT_EQ(frames->ComputeSize(), 48);
}

TEST_F(SubShapeTest, StepsAreResolvedAfterReading) {
    struct Row {
        const char* name;
        bool underShape;
        std::initializer_list<int32_t> subShapes;
        std::initializer_list<int32_t> entries;
        // Per step: start and end as sub-shape index, or -1 for the owning shape.
        std::vector<std::pair<int32_t, int32_t>> steps;
        int32_t savedEntries;
    };
    // An entry becomes a step only if both its ends resolve. In the second row {-1, 1, 0} is
    // dropped, as a morph under a sub-shape has no owning shape for -1 to stand for. In the third,
    // {1, 5, 0} goes because no sub-shape has index 5, and {2, 1, 0} stays.
    const Row rows[] = {
        {"shape_then_sub_shapes", true, {1, 2}, {-1, 1, 0, 1, 2, 7}, {{-1, 1}, {1, 2}}, 2},
        {"under_a_sub_shape_the_shape_never_resolves", false, {1, 2}, {-1, 1, 0, 1, 2, 7}, {{1, 2}}, 1},
        {"an_unknown_index_is_left_out", true, {1, 2}, {1, 5, 0, 2, 1, 0}, {{2, 1}}, 1},
        {"the_first_sub_shape_of_an_index", true, {4, 4}, {4, -1, 0}, {{4, -1}}, 1},
        {"no_entries", true, {1}, {}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            ShapeHeader(b, 1);
            if (row.underShape) {
                Morph(b, row.subShapes, row.entries);
            } else {
                b.Begin("SUBSHAPE");
                Morph(b, row.subShapes, row.entries);
                b.End();
            }
        }));
        ASSERT_EQ(file->ErrorCode(), 0);
        ShapeChunk* shape = FirstShape(*file);
        ParentChunk* owner = row.underShape ? static_cast<ParentChunk*>(shape) : shape->FindChild<SubShapeChunk>();
        auto* morph = owner->FindChild<ShapeMorphChunk>();
        ASSERT_NE(morph, nullptr);
        EXPECT_EQ(morph->owningShape, row.underShape ? shape : nullptr);
        EXPECT_EQ(morph->owningSubShape != nullptr, !row.underShape);
        ShapeMorphFramesChunk* frames = morph->FindFrames();
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(frames->morphFlags, ShapeMorphFramesChunk::kPlaying);
        EXPECT_EQ(frames->morphSpeed, 0x8000);

        std::vector<std::pair<int32_t, int32_t>> steps;
        for (const ChunkMorphFrame& step : frames->steps) {
            int32_t start = -1, end = -1;
            if (step.startSubShape) step.startSubShape->GetSubShapeIndex(start);
            if (step.endSubShape) step.endSubShape->GetSubShapeIndex(end);
            EXPECT_EQ(step.startShape, step.startSubShape ? nullptr : shape);
            EXPECT_EQ(step.endShape, step.endSubShape ? nullptr : shape);
            steps.emplace_back(start, end);
        }
        EXPECT_EQ(steps, row.steps);
        if (row.name == std::string("the_first_sub_shape_of_an_index")) {
            // Both sub-shapes have index 4, so the pair of indices cannot tell them apart; only
            // the pointer shows which one was taken.
            EXPECT_EQ(frames->steps.GetFirstEntry().startSubShape, morph->FindFirstChild<SubShapeChunk>());
        }

        file->MakeFileImage(false);
        // The save rebuilds the entries from the steps, so an entry that did not resolve is gone
        // from the chunk: the row with the unknown index shrinks from two entries to one, 24 + 12
        // = 36 bytes.
        EXPECT_EQ(frames->ComputeSize(), 24 + 12 * row.savedEntries);
    }
}

TEST_F(SubShapeTest, SavingWritesTheSameEntriesBack) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 1);
        Morph(b, {1, 2}, {-1, 1, 0, 1, 2, 5});
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
    ShapeMorphFramesChunk* frames = FirstShape(*again)->FindChild<ShapeMorphChunk>()->FindFrames();
    EXPECT_EQ(frames->entries, (std::vector<ChunkMorphEntry>{{-1, 1, 0}, {1, 2, 5}}));
    EXPECT_EQ(frames->steps.Count(), 2);
}

TEST_F(SubShapeTest, SubShapesAreNumberedAtOutput) {
    struct Row {
        const char* name;
        std::initializer_list<int32_t> before;
        std::vector<int32_t> after;
    };
    // Only -1 asks for a number. New ones follow the highest index in use, or start at 1 when
    // there is none: {-1, 4, -1} has 4, so the first becomes 5 and the last 6. An index of -5 is
    // left as it is and does not lower the start. Nothing higher than INT32_MAX fits an int32_t,
    // so that sub-shape keeps its -1.
    const Row rows[] = {
        {"between_numbered_ones", {-1, 4, -1}, {5, 4, 6}},
        {"none_numbered", {-1, -1, -1}, {1, 2, 3}},
        {"all_numbered", {3, 1}, {3, 1}},
        {"negative_indices_other_than_unnumbered", {-5, -1}, {-5, 1}},
        {"at_the_top_they_stay_unnumbered", {INT32_MAX, -1}, {INT32_MAX, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            ShapeHeader(b, 1);
            Morph(b, row.before, {});
        }));
        std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
        EXPECT_EQ(SubShapeIndices(*FirstShape(*again)->FindChild<ShapeMorphChunk>()), row.after);
    }
}

TEST_F(SubShapeTest, RenumberedSubShapesCarryTheirStepsAlong) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 1);
        Morph(b, {7, 9}, {-1, 7, 1, 7, 9, 2, 9, -1, 3});
    }));
    auto* morph = FirstShape(*file)->FindChild<ShapeMorphChunk>();
    // A tool clears the indices: the save numbers the sub-shapes afresh and rewrites the steps.
    for (Chunk* c = morph->FirstChild(); c; c = c->NextSibling())
        if (auto* sub = dynamic_cast<SubShapeChunk*>(c)) sub->FindHeader()->subShapeIndex = -1;
    // The steps hold pointers to the sub-shapes, so clearing the indices does not lose them. The
    // numbers 1 and 2 must be given before the entries are rebuilt; in the other order each end
    // would be written as -1 and read back as the owning shape.
    std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
    auto* saved = FirstShape(*again)->FindChild<ShapeMorphChunk>();
    EXPECT_EQ(SubShapeIndices(*saved), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(saved->FindFrames()->entries, (std::vector<ChunkMorphEntry>{{-1, 1, 1}, {1, 2, 2}, {2, -1, 3}}));
    EXPECT_EQ(saved->FindFrames()->steps.Count(), 3);
}

TEST_F(SubShapeTest, RemovingASubShapeDropsTheStepsThatNameIt) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 1);
        Morph(b, {1, 2}, {-1, 1, 0, 1, 2, 0, -1, -1, 0});
    }));
    auto* morph = FirstShape(*file)->FindChild<ShapeMorphChunk>();
    EXPECT_EQ(morph->FindFrames()->steps.Count(), 3);
    // The step from 1 to 2 goes with sub-shape 2, and the one from -1 to 1 goes with sub-shape 1
    // below; kept, they would point at a destroyed chunk. The step that names only the owning
    // shape survives both.
    delete morph->FindSubShapeByIndex(2);
    EXPECT_EQ(morph->FindFrames()->steps.Count(), 2);
    delete morph->FindSubShapeByIndex(1);
    EXPECT_EQ(morph->FindFrames()->steps.Count(), 1);
    std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
    EXPECT_EQ(FirstShape(*again)->FindChild<ShapeMorphChunk>()->FindFrames()->entries,
              (std::vector<ChunkMorphEntry>{{-1, -1, 0}}));
}

TEST_F(SubShapeTest, SubShapesWithoutAHeaderAreSkipped) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 1);
        b.Begin("SHPMORPH");
        // This sub-shape holds only an array and so has no place for an index. Numbering passes
        // over it, and the next one gets 1 as if it stood alone.
        b.Begin("SUBSHAPE").Begin("SHPRAWVT").I32s({1, 2, 3}).End().End();
        SubShape(b, -1);
        b.Begin("FRMMORPH").I32(0).I32(0).I32(1).I32s({-1, -1, 0}).End();
        b.End();
    }));
    auto* morph = FirstShape(*file)->FindChild<ShapeMorphChunk>();
    EXPECT_EQ(morph->FindFirstChild<SubShapeChunk>()->FindHeader(), nullptr);
    std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
    EXPECT_EQ(SubShapeIndices(*FirstShape(*again)->FindChild<ShapeMorphChunk>()), (std::vector<int32_t>{1}));
}

TEST_F(SubShapeTest, EntryCountsPastThePayloadStayRaw) {
    // The payload holds one entry. A count of 2 asks for 12 bytes more than there are, and
    // 0x20000000 * 12 cut to 32 bits is 0x80000000, so a size check made in that width would judge
    // the wrong number.
    for (int32_t count : {-1, 2, 0x20000000}) {
        SCOPED_TRACE(count);
        const Bytes image = ShapeFile([&](ChunkBuilder& b) {
            b.Begin("SHPMORPH").Begin("FRMMORPH").I32(0).I32(0).I32(count).I32s({-1, -1, 0}).End().End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(FirstShape(*file)->FindChild<ShapeMorphChunk>()->FindChildById("FRMMORPH")->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(SubShapeTest, AChildOverrunningASubShapeIsReported) {
    ChunkBuilder b;
    // The inner chunk takes 24 bytes, yet its length says 40, past the end of the sub-shape. That
    // breaks the nesting and is an error for the file, unlike a bad count inside a leaf, which
    // leaves the chunk raw.
    b.Begin("SUBSHAPE").Begin("SHPRAWVT").I32s({1, 2, 3}).EndWithLength(40).End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    EXPECT_EQ(file->ErrorCode(), kChunkErrorMalformed);
}

}  // namespace
}  // namespace kov::chunks::test
