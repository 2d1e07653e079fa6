// The shape families beyond the catalogue (catalogue_test.cpp): how the parent decides what an array
// chunk fills, the generated shape file read, saved and read again, the output-time renumbering of
// shapes and the links between shapes and the objects that show them.
#include <gtest/gtest.h>

#include <set>

#include "chunks/object.h"
#include "chunks/shape_anim.h"
#include "tools/chunkkit/shape_sample.h"
#include "chunks/subshape.h"
#include "shell/core/huffman.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {


using ShapeSampleTest = ChunkFixture;

// The same six integers go under each of the four parents, so a different outcome can come only
// from where the array chunk sits.
TEST_F(ShapeSampleTest, ParentsChooseTheArrayBehaviour) {
    // Under a shape and a sub-shape the points fill the record; under a frame they stay the chunk's;
    // under a sprite header they are not the shape family's at all.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSLSHAPE");
        Leaf(b, "SHPRAWVT", TwoPoints);
        b.End();
        b.Begin("SUBSHAPE");
        Leaf(b, "SHPRAWVT", TwoPoints);
        b.End();
        b.Begin("ANIMSEQU");
        Leaf(b, "ANISEQDT", AnimDescription);
        b.Begin("ANIMFRAM");
        Leaf(b, "ANIFRADT", AnimDescription);
        Leaf(b, "SHPRAWVT", TwoPoints);
        Leaf(b, "SHPPNORM", OneNormal);
        b.End();
        b.End();
        b.Begin("SPRIHEAD");
        Leaf(b, "SHPRAWVT", TwoPoints);
        b.End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    EXPECT_TRUE(file->FindChild<ShapeChunk>()->FindChild<ShapeVerticesChunk>()->SuppliesShapeData());
    // The shape has no header here, so the count of 2 can only have come from the array: six
    // integers at three per point.
    EXPECT_EQ(file->FindChild<ShapeChunk>()->ShapeData().pointCount, 2);
    EXPECT_EQ(file->FindChild<SubShapeChunk>()->ShapeData().pointCount, 2);
    auto* sequence = file->FindChild<ShapeAnimSequenceChunk>();
    ASSERT_NE(sequence, nullptr);
    auto* frame = sequence->FindChild<ShapeAnimFrameChunk>();
    EXPECT_FALSE(frame->FindChild<ShapeVerticesChunk>()->SuppliesShapeData());
    // The frame's array is still decoded, as its own two entries show; it just hands nothing on to
    // a shape record.
    EXPECT_EQ(frame->FindChild<ShapeVerticesChunk>()->EntryCount(), 2);
    auto* sprite = dynamic_cast<ParentChunk*>(file->FindChildById("SPRIHEAD"));
    if (sprite) {
        EXPECT_TRUE(sprite->FindChildById("SHPRAWVT")->IsRawChunk());
    }
}

// ---- The generated shape file ----

TEST_F(ShapeSampleTest, TheSampleComesBackWithItsVersionsRaised) {
    for (bool withObjects : {true, false}) {
        SCOPED_TRACE(withObjects ? "with objects" : "without objects");
        const ShapeSampleOptions options{
            .shapes = 6, .pointsPerShape = 7, .version = 3, .withObjects = withObjects, .seed = 5};
        const Bytes input = MakeShapeSampleImage(options);
        // The sample goes in compressed, so the read has to unpack it before it meets the first
        // chunk.
        std::unique_ptr<RifFileChunk> file = Read(*shell::HuffmanCompress(input));
        ASSERT_EQ(file->ErrorCode(), 0);
        // Nothing of the sample falls back to a raw chunk.
        std::function<void(ParentChunk&)> noRaw = [&](ParentChunk& parent) {
            for (Chunk* c = parent.FirstChild(); c; c = c->NextSibling()) {
                EXPECT_FALSE(c->IsRawChunk()) << c->Identifier() << " under " << parent.Identifier();
                if (auto* p = dynamic_cast<ParentChunk*>(c)) noRaw(*p);
            }
        };
        noRaw(*file);

        const Bytes saved = file->MakeFileImage(true);
        std::unique_ptr<RifFileChunk> again = Read(saved);
        ASSERT_EQ(again->ErrorCode(), 0);
        ShapeSampleOptions raised = options;
        raised.version = 4;
        // Seed and counts stay as they were and only the version goes from 3 to 4, so the
        // comparison demands the raised version and everything else unchanged.
        const Bytes expected = MakeShapeSampleImage(raised);
        EXPECT_EQ(again->MakeDataBlock(), expected);
        EXPECT_EQ(DescribeChunkTree(*again), DescribeChunkTree(*Read(expected)));
    }
}

// The round-trip test above makes its expected image in a second call with the same seed, which
// proves something only while equal options give equal bytes. The seeds 9 and 10 show that the
// seed does reach the content.
TEST_F(ShapeSampleTest, TheSampleIsStableForASeed) {
    EXPECT_EQ(MakeShapeSampleImage({.seed = 9}), MakeShapeSampleImage({.seed = 9}));
    EXPECT_NE(MakeShapeSampleImage({.seed = 9}), MakeShapeSampleImage({.seed = 10}));
}

// ---- Shapes and the objects that show them ----

void Object(ChunkBuilder& b, const char* name, int32_t shapeIndex, int32_t objectIndex) {
    b.Begin("TSOBJECT");
    b.Begin("OBJHEAD1").U32(0x400).Fixed(name, 16).I32s({0, 0, 0}).F32(0).F32(0).F32(0).F32(1);
    // The object index is written before the shape index, the reverse of the parameter order:
    // Object(b, "crate", 3, 0) writes 0, 0, 3.
    b.I32(objectIndex).I32(0).I32(shapeIndex).Padded(name).End();
    b.End();
}

void Shape(ChunkBuilder& b, int32_t index, std::initializer_list<std::string_view> names = {}) {
    b.Begin("TSLSHAPE");
    ShapeHeader(b, index, 0, 0, names);
    b.End();
}

std::vector<std::string> ObjectNames(const ShapeChunk& shape) {
    const auto& names = shape.FindHeader()->objectNames;
    return std::vector<std::string>(names.begin(), names.end());
}

TEST_F(ShapeSampleTest, ObjectsAreLinkedToTheShapeOfTheirIndex) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        Shape(b, 3, {"stale"});
        Shape(b, 5);
        Shape(b, 3);  // a later shape of the same index takes the objects
        Object(b, "crate", 3, 0);
        Object(b, "barrel", 3, 1);
        Object(b, "lamp", 9, 2);  // no shape of that index
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    shell::List<ShapeChunk*> shapes;
    file->ListShapeChunks(shapes);
    ASSERT_EQ(shapes.Count(), 3);
    EXPECT_EQ(shapes.GetEntryAt(0)->GetUsingObjects().Count(), 0);
    EXPECT_EQ(shapes.GetEntryAt(2)->GetUsingObjects().Count(), 2);
    EXPECT_EQ(file->GetObjectChunkByIndex(0)->GetShapeChunk(), shapes.GetEntryAt(2));
    EXPECT_EQ(file->GetObjectChunkByIndex(2)->GetShapeChunk(), nullptr);

    // Saving rebuilds each shape's object names from the objects that show it.
    file->MakeFileImage(false);
    // The returned image is dropped, as the call matters here for what it does to the headers in
    // memory. "stale" goes because no object shows the first shape, and the last shape gets its
    // names in the order of its objects.
    EXPECT_EQ(ObjectNames(*shapes.GetEntryAt(0)), (std::vector<std::string>{}));
    EXPECT_EQ(ObjectNames(*shapes.GetEntryAt(2)), (std::vector<std::string>{"crate", "barrel"}));
}

TEST_F(ShapeSampleTest, ARenumberedShapeCarriesItsObjects) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        Shape(b, 5, {"crate"});
        Shape(b, 2);
        Object(b, "crate", 5, 0);
    }));
    ShapeChunk* shape = FirstShape(*file);
    ASSERT_EQ(shape->GetUsingObjects().Count(), 1);
    shape->FindHeader()->shapeIndex = -1;  // a tool asks for a new number
    // The object's header still says 5 at this point, so the save must go by the link made at
    // reading and not look the shape up by index again.
    std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
    ShapeChunk* saved = FirstShape(*again);
    // The new number is 6, not 3, although 2 is the highest index left among the shapes: it stays
    // clear of the 5 that was in use at reading.
    EXPECT_EQ(saved->FindHeader()->shapeIndex, 6);
    EXPECT_EQ(ObjectNames(*saved), (std::vector<std::string>{"crate"}));
    ObjectChunk* object = again->GetObjectChunkByIndex(0);
    ASSERT_NE(object, nullptr);
    // Were the object written with its old 5, the reread would find no shape of that index and
    // GetShapeChunk would give null.
    EXPECT_EQ(object->FindHeader()->shapeIndex, 6);
    EXPECT_EQ(object->GetShapeChunk(), saved);
}

TEST_F(ShapeSampleTest, DestroyingEitherEndUndoesTheLink) {
    for (const char* doomed : {"shape", "shape header", "object"}) {
        SCOPED_TRACE(doomed);
        std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
            Shape(b, 1, {"crate"});
            Object(b, "crate", 1, 0);
            Object(b, "barrel", 1, 1);
        }));
        ShapeChunk* shape = FirstShape(*file);
        ObjectChunk* crate = file->GetObjectChunkByIndex(0);
        ObjectChunk* barrel = file->GetObjectChunkByIndex(1);
        ASSERT_EQ(shape->GetUsingObjects().Count(), 2);
        // doomed is a const char*, so the literal is wrapped in a std::string to compare text and
        // not addresses.
        if (doomed == std::string("object")) {
            delete crate;
            EXPECT_EQ(shape->GetUsingObjects().Count(), 1);
            EXPECT_EQ(shape->GetUsingObjects().GetFirstEntry(), barrel);
        } else {
            if (doomed == std::string("shape")) {
                delete shape;
            } else {
                // The index lives in the header, so removing the header alone must cut the links
                // too, though the shape itself stays in the file.
                delete shape->FindHeader();
            }
            // Both objects outlive the shape or its header; a link not cleared would leave them
            // pointing at a chunk that is gone, or at a shape without an index.
            EXPECT_EQ(crate->GetShapeChunk(), nullptr);
            EXPECT_EQ(barrel->GetShapeChunk(), nullptr);
        }
        // Whatever is left saves and reads back.
        std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
        EXPECT_EQ(again->ErrorCode(), 0);
    }
}

}  // namespace
}  // namespace kov::chunks::test
