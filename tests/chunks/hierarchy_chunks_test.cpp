// The hierarchy chunks: layouts and sizes, names padded as laid out, sections linked to their objects
// (and unlinked when the object goes), placed models, and malformed counts.
#include "chunks/hierarchy.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using HierarchyChunksTest = ChunkFixture;
using BuildFn = std::function<void(ChunkBuilder&)>;

// Each call starts a new builder, so an image holds just the chunks its callback writes. Tests
// give the image to Read and compare it with what MakeDataBlock writes back.
Bytes FileOf(const BuildFn& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Writes an object with a header. The name is what sections look for, and the index lets a test
// tell two objects of one name apart.
void Object(ChunkBuilder& b, std::string_view name, int32_t index) {
    b.Begin("TSOBJECT");
    b.Begin("OBJHEAD1").U32(0).Fixed("o", 16).Zeros(28).I32(index).I32(0).I32(-1).Padded(name).End();
    b.End();
}

// Leaves the container open while the callback runs, so child chunks land after the data chunk and
// inside this section. The default nullptr makes an empty std::function, which must be tested
// before it is called because calling it would throw.
void Section(ChunkBuilder& b, std::string_view objectName, const BuildFn& children = nullptr) {
    b.Begin("OBJCHIER");
    // The zero is the count of values, so the padded object name follows it directly.
    b.Begin("OBJHIERD").I32(0).Padded(objectName).End();
    if (children) children(b);
    b.End();
}

// Each row builds one chunk by hand and gives its full size, which includes the 12 bytes in front
// of the payload.
TEST_F(HierarchyChunksTest, SizesOfTheLeaves) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    // A padded name takes its length plus at least one zero byte, rounded up to a multiple of 4.
    // An empty name therefore still takes 4 bytes, and the base sizes include that word.
    const Row rows[] = {
        {"section_bare", [](ParentChunk* p) { return new ObjectHierarchyDataChunk(p); }, 20},
        {"section_values_and_name",
         [](ParentChunk* p) {
             // Two values add 8 bytes. "torso" needs 5 + 1 bytes, rounded to 8, which is 4 more
             // than the empty name in the base size.
             auto* c = new ObjectHierarchyDataChunk(p);
             c->values = {1, 2};
             c->objectName = "torso";
             return c;
         },
         20 + 8 + 4},
        {"name_3",
         [](ParentChunk* p) {
             // Three letters and the zero byte fill one word: 12 + 4 = 16.
             auto* c = new ObjectHierarchyNameChunk(p);
             c->name = "abc";
             return c;
         },
         16},
        {"name_4",
         [](ParentChunk* p) {
             // Four letters leave no room for the zero byte, so a second word is needed: 12 + 8 =
             // 20.
             auto* c = new ObjectHierarchyNameChunk(p);
             c->name = "abcd";
             return c;
         },
         20},
        {"alternate_set_empty", [](ParentChunk* p) { return new HierarchyAlternateShapeSetChunk(p); }, 36 + 4},
        {"collection_named_6",
         [](ParentChunk* p) {
             // "winter" takes 8 bytes in place of the empty name's 4, and the single set id adds 4
             // more.
             auto* c = new HierarchyShapeSetCollectionChunk(p);
             c->collectionName = "winter";
             c->setIds.AddEntry(1);
             return c;
         },
         32 + 4 + 4},
        {"distances_3",
         [](ParentChunk* p) {
             // 12 bytes in front, a 4-byte count and three 4-byte distances make 28.
             auto* c = new HierarchyDegradationDistancesChunk(p);
             c->distances = {1, 2, 3};
             return c;
         },
         28},
        {"bounding_box", [](ParentChunk* p) { return new HierarchyBoundingBoxChunk(p); }, 36},
        {"placed_data",
         [](ParentChunk* p) {
             auto* c = new PlacedHierarchyDataChunk(p);
             c->values = {5};
             return c;
         },
         60 + 4},
        {"placed_sequence",
         [](ParentChunk* p) {
             // Each sound cue is three words, so two cues add 24 bytes, and the one value adds 4.
             auto* c = new PlacedHierarchySequenceChunk(p);
             c->soundCues.resize(2);
             c->values = {9};
             return c;
         },
         40 + 24 + 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        // The block must be as long as ComputeSize promised, so a change to a chunk's layout has
        // to touch both the size and the writing.
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

TEST_F(HierarchyChunksTest, AnEmptySectionIsCountZeroAndOneZeroWord) {
    ParentChunk root(nullptr, "ROOT");
    auto* section = new ObjectHierarchyDataChunk(&root);
    // The first word is the count of values, the second the padding of the empty name.
    EXPECT_EQ(PayloadOf(*section), (Bytes(8, 0)));
}

TEST_F(HierarchyChunksTest, AlternateShapeNamesArePaddedEachOnItsOwn) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("OBHALTSH").I32(4).Padded("").I32(2);
        // The pairs are (abc, abcd) and (abcde, abcdefgh). Padding the second pair as one unit
        // would take 6 + 9 = 15 bytes, rounded to 16, while padding each name alone takes 8 + 12 =
        // 20.
        b.Padded("abc").Padded("abcd").Padded("abcde").Padded("abcdefgh");
        b.I32(0x3).I32s({7, 8, 9}).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* set = file->FindChild<HierarchyAlternateShapeSetChunk>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->setId, 4);
    ASSERT_EQ(set->pairs.Count(), 2);
    EXPECT_EQ(set->pairs.GetEntryAt(0).sectionName, "abc");
    EXPECT_EQ(set->pairs.GetEntryAt(0).shapeName, "abcd");
    EXPECT_EQ(set->pairs.GetEntryAt(1).sectionName, "abcde");
    EXPECT_EQ(set->pairs.GetEntryAt(1).shapeName, "abcdefgh");
    EXPECT_EQ(set->setFlags, 3);
    EXPECT_EQ(set->values[2], 9);
    // The names take 4, 8, 8 and 12 bytes.
    EXPECT_EQ(set->ComputeSize(), 36 + 4 + 4 + 8 + 8 + 12);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(HierarchyChunksTest, ACollectionWithoutIdsHasItsValuesAfterTheName) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        // The words are the collection index, the name in 8 bytes, the id count and then the two
        // values. With a count of zero the values follow the count at once.
        b.Begin("HSETCOLL").I32(3).Padded("winter").I32(0).I32(11).I32(12).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* collection = file->FindChild<HierarchyShapeSetCollectionChunk>();
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->collectionIndex, 3);
    EXPECT_EQ(collection->setIds.Count(), 0);
    EXPECT_EQ(collection->collectionValue, 11);
    EXPECT_EQ(collection->lastValue, 12);
    const Bytes payload = PayloadOf(*collection);
    // The index ends at byte 4 and the padded "winter" at byte 12, so the id count is at 12 and
    // the first value at 16.
    EXPECT_EQ(GetI32(payload, 12), 0);
    EXPECT_EQ(GetI32(payload, 16), 11);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(HierarchyChunksTest, SectionsAreLinkedToTheFirstObjectOfTheirName) {
    struct Row {
        const char* name;
        const char* sectionObject;
        int expectedIndex;  // of the linked object, -1 for none
    };
    // "leg" is the name of objects 2 and 3 and must give 2. The last three rows must leave the
    // section without a link.
    const Row rows[] = {
        {"exact_name", "arm", 1},
        {"first_of_two", "leg", 2},
        {"no_such_object", "tail", -1},
        {"case_matters", "ARM", -1},
        {"no_name", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) {
            // Nested: a child section looks in the top of the tree too.
            Section(b, "torso", [&](ChunkBuilder& c) { Section(c, row.sectionObject); });
            // The objects come after the sections in the file, so a link cannot depend on the
            // object having been read before its section.
            Object(b, "torso", 0);
            Object(b, "arm", 1);
            Object(b, "leg", 2);
            Object(b, "leg", 3);
        }));
        auto* top = file->FindChild<ObjectHierarchyChunk>();
        ASSERT_NE(top, nullptr);
        shell::List<ObjectHierarchyChunk*> children;
        // The null entry would make the count 2 if the listing appended to what it was given.
        children.AddEntry(nullptr);  // emptied first
        ListObjectHierarchyChunks(*top, children);
        // The top section itself is not listed, just the one section below it.
        ASSERT_EQ(children.Count(), 1);
        ObjectChunk* linked = children.GetFirstEntry()->FindHierarchyData()->LinkedObject();
        if (row.expectedIndex < 0) {
            EXPECT_EQ(linked, nullptr);
        } else {
            ASSERT_NE(linked, nullptr);
            EXPECT_EQ(linked->ObjectData().index, row.expectedIndex);
        }
        // The outer section keeps its own link whatever name the inner one has.
        EXPECT_EQ(top->FindHierarchyData()->LinkedObject()->ObjectData().index, 0);
    }
}

TEST_F(HierarchyChunksTest, ASectionForgetsAnObjectThatIsDestroyed) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        Object(b, "torso", 0);
        Section(b, "torso", [](ChunkBuilder& c) { c.Begin("OBHIERNM").Padded("first").End().Begin("OBHIERNM").Padded("model").End(); });
    }));
    auto* top = file->FindChild<ObjectHierarchyChunk>();
    ASSERT_NE(top, nullptr);
    // With two name chunks in the section, the later one is the one found.
    EXPECT_EQ(top->FindHierarchyName()->name, "model");
    ObjectChunk* object = file->FindChild<ObjectChunk>();
    ASSERT_EQ(top->FindHierarchyData()->LinkedObject(), object);
    // The file and its section outlive the object here, so the link has to be cleared when the
    // object goes or it would dangle.
    delete object;
    EXPECT_EQ(top->FindHierarchyData()->LinkedObject(), nullptr);
}

TEST_F(HierarchyChunksTest, PlacedModels) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("PLACHIER");
        // The words after the name are the model number, the position, four floats, the two halves
        // of the SBName and a value count of zero.
        b.Begin("PLACHIDT").Padded("mill").I32(2).I32s({1, 2, 3}).F32(0).F32(0).F32(0).F32(1).I32(5).I32(6).I32(0).End();
        // Five words come first, the fourth being the duration in milliseconds and the fifth the
        // flags. Then follow one cue of three words and a value count of zero.
        b.Begin("PLHISEQU").I32s({1, 3, 4, 1500, 0x2}).I32(1).I32s({2, 8, 9}).I32(0).End();
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* placed = file->FindChild<PlacedHierarchyChunk>();
    ASSERT_NE(placed, nullptr);
    auto* data = placed->FindChild<PlacedHierarchyDataChunk>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->name, "mill");
    EXPECT_EQ(data->position, (ChunkIntVector{1, 2, 3}));
    EXPECT_EQ(data->sbName, SBName::FromHalves(5, 6));
    EXPECT_TRUE(data->PlacesAModel());
    auto* sequence = placed->FindChild<PlacedHierarchySequenceChunk>();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->sequenceFlags & PlacedHierarchySequenceChunk::kFlagStartsWith, 2);
    ASSERT_EQ(sequence->soundCues.size(), 1u);
    EXPECT_EQ(sequence->soundCues[0].soundNumber, 2);
    // 1500 milliseconds are 1.5 seconds.
    EXPECT_EQ(sequence->DurationFixed(), 98304);
    EXPECT_EQ(file->MakeDataBlock(), image);

    // Model numbers 0 to 2 place a model, and -1 and 3 are the nearest numbers outside that range.
    for (int32_t model : {-1, 0, 1, 2, 3}) {
        data->modelNumber = model;
        EXPECT_EQ(data->PlacesAModel(), model >= 0 && model <= 2) << model;
    }
}

TEST_F(HierarchyChunksTest, MalformedCountsStayRaw) {
    struct Row {
        const char* name;
        BuildFn chunk;
    };
    // Each row has a count that is negative or asks for more than the payload holds, or a name
    // without its zero byte. 0x20000000 values of 4 bytes would need 0x80000000 bytes, which does
    // not fit a signed 32-bit size, so such a count must be checked before it is multiplied.
    const Row rows[] = {
        {"pairs_past_the_payload", [](ChunkBuilder& b) { b.Begin("OBHALTSH").I32(0).Padded("s").I32(5).Padded("a").End(); }},
        {"pair_name_without_its_end", [](ChunkBuilder& b) { b.Begin("OBHALTSH").I32(0).Padded("s").I32(1).Bytes(Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}).End(); }},
        {"set_ids_negative", [](ChunkBuilder& b) { b.Begin("HSETCOLL").I32(0).Padded("c").I32(-1).I32(0).I32(0).End(); }},
        {"section_values_past_the_payload", [](ChunkBuilder& b) { b.Begin("OBJHIERD").I32(0x20000000).I32(0).End(); }},
        {"distances_past_the_payload", [](ChunkBuilder& b) { b.Begin("HIDEGDIS").I32(3).I32(1).End(); }},
        {"cues_past_the_payload", [](ChunkBuilder& b) { b.Begin("PLHISEQU").I32s({0, 0, 0, 0, 0, 2, 1, 2, 3, 0}).End(); }},
        {"placed_values_negative", [](ChunkBuilder& b) { b.Begin("PLACHIDT").Padded("").Zeros(40).I32(-2).End(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = FileOf(row.chunk);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        // A payload that cannot be parsed is not an error of the file. The chunk is kept as raw
        // bytes, which is why the image can be written back unchanged.
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

}  // namespace
}  // namespace kov::chunks::test
