// The object families as a whole (objects, strategy data, module data, hierarchies, object animation
// sequences, sounds): every (identifier, parent) pair they register read by its class and written back
// unchanged, and the generated object file read, saved and read again.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "chunks/object.h"
#include "tools/chunkkit/object_sample.h"
#include "shell/core/huffman.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

// One row stands for one registration. payload writes only what lies inside the chunk; the test
// that uses it adds the Begin and End around it. It is a plain function pointer, so a row's lambda
// cannot capture anything.
struct CatalogueRow {
    const char* identifier;
    const char* parent;  // the parent the registration requires, or null for any parent
    // Must leave the builder balanced: each chunk begun in here is also ended in here, because the
    // caller's own End closes the chunk under test.
    void (*payload)(ChunkBuilder&);
};

// The four components differ, so a class that swaps two of them, or changes a sign, does not write
// the same bytes back.
void Quaternion(ChunkBuilder& b) {
    b.F32(0.25f).F32(-0.5f).F32(0.125f).F32(0.75f);
}

// Built on the first call and shared by both tests that walk it. A new registration in these
// families needs a row here and a higher count in the first test.
const std::vector<CatalogueRow>& Catalogue() {
    static const std::vector<CatalogueRow> rows = {
        // chunks/object.h
        {"TSOBJECT", nullptr,
         [](ChunkBuilder& b) { b.Begin("OBJHEAD1").U32(0x400).Fixed("o", 16).Zeros(40).Padded("o").End(); }},
        {"OBJHEAD1", nullptr,
         [](ChunkBuilder& b) {
             // The short name fills all 16 bytes and leaves no room for a NUL, so the class must
             // not count on finding one.
             b.U32(0x8c01).Fixed("exactly16chars!!", 16).I32s({1, -2, 3});
             Quaternion(b);
             // Index, version and shape index. The version must come back as 5: MakeDataBlock,
             // which the test uses, does not count a save as MakeFileImage does.
             b.I32(4).I32(5).I32(6).Padded("a_placed_object");
         }},
        {"OBINTDT", nullptr, [](ChunkBuilder& b) { b.Begin("RIFVERIN").I32(1).End(); }},
        {"OBJNOTES", nullptr,
         [](ChunkBuilder& b) {
             // Eight bytes on purpose: notes are written padded to a multiple of 8, so a shorter
             // text would come back longer than it went in.
             b.Bytes(Bytes{'n', 'o', 't', 'e', 1, 2, 3, 4});
         }},
        {"OBJPRJDT", nullptr,
         [](ChunkBuilder& b) { b.Begin("STRATEGY").Fixed("s", 20).Fixed("t", 100).I32(1).End(); }},
        {"MAPBLOCK", nullptr,
         [](ChunkBuilder& b) {
             b.Fixed("twenty-characters-xx", 20).Fixed("second", 100);
             // Gives -7, -6, -3, 2 and so on up to 393, all different, so two values stored in
             // each other's place would show.
             for (int v = 0; v < 21; ++v) b.I32(v * v - 7);
         }},
        {"STRATEGY", nullptr, [](ChunkBuilder& b) { b.Fixed("first", 20).Fixed("second", 100).I32(-3); }},
        {"ALTLOCAT", nullptr,
         [](ChunkBuilder& b) {
             // The 1 is the number of locations. The one location that follows takes 36 bytes:
             // three integers, a quaternion and two more integers.
             b.I32(2).I32(9).I32(1).I32s({10, 20, 30});
             Quaternion(b);
             b.I32(-1).I32(-2);
         }},
        {"OBJTRAK2", nullptr,
         [](ChunkBuilder& b) {
             b.I32(1);
             Quaternion(b);
             Quaternion(b);
             b.I32s({1, 2, 3, 4, 5, 6, 7, 8, 9}).I32(65536).I32(3);
             // The top bit marks a track whose quaternions are already in the current order.
             // Without it the class would reorder them on reading and the bytes would not match.
             b.U32(0x80000005u).I32(12);
         }},
        {"TRAKSOUN", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({100, 900, 127, 0, 1, 2}).Padded("door_end");
         }},
        // chunks/strategy.h
        {"KOVSTRAT", nullptr,
         [](ChunkBuilder& b) {
             b.I32(1).I32(2);
             AppendSampleStrategyBlock(b, 52);
         }},
        {"KOVEXSTR", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({1, 2, 3, 4, 5});
             AppendSampleStrategyBlock(b, 51);
         }},
        {"VIOBJECT", nullptr,
         [](ChunkBuilder& b) {
             b.Begin("VOBJPROP").I32s({0, 0, 0, 0}).Padded("v").I32s({1, 2, 0, 0}).End();
         }},
        {"VOBJPROP", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({1, 2, 3, 4}).Padded("hook").I32s({5, 6, 7, 8});
         }},
        // chunks/module.h
        {"MODULEDT", nullptr, [](ChunkBuilder& b) { b.Begin("MODFLAGS").I32(1).I32(2).End(); }},
        {"VMDARRAY", nullptr,
         [](ChunkBuilder& b) {
             // A count of 2, then two entries of four numbers each: 4, 0, 1, 2 and 5, 1, 0, 3.
             b.I32(2).I32s({4, 0, 1, 2, 5, 1, 0, 3});
         }},
        {"ADJMDLEP", nullptr,
         [](ChunkBuilder& b) {
             b.I32(1).I32s({3, 0x8, 10, 20, 30});
         }},
        {"MODFLAGS", nullptr, [](ChunkBuilder& b) { b.I32(0x40).I32(7); }},
        {"MODZONE", nullptr, [](ChunkBuilder& b) { b.I32(1).I32(-1); }},
        {"MODACOUS", nullptr, [](ChunkBuilder& b) { b.I32(3).F32(0.5f).I32(8); }},
        {"WAYPOINT", nullptr,
         [](ChunkBuilder& b) {
             b.I32(2);
             b.I32s({0, 0, 0, 1, 1, 1, 0, 0, 0})
                 .I32(0x1)
                 .I32(5)
                 .I32(1)
                 .I32s({7, 8})
                 .I32(1)
                 .Padded("x")
                 .I32(2);
             // The first entry has a pair of numbers and a named item, each after a 1. This one
             // has 0 in both places and nothing behind them, so entries of unequal length are read
             // from one chunk.
             b.I32s({1, 1, 1, 2, 2, 2, 1, 1, 1}).I32(0x40000002).I32(6).I32(0).I32(0);
         }},
        {"AIMODMAS", nullptr, [](ChunkBuilder&) {}},
        {"AIMODSLA", nullptr, [](ChunkBuilder& b) { b.I32(3); }},
        // chunks/hierarchy.h
        {"OBJCHIER", nullptr, [](ChunkBuilder& b) { b.Begin("OBHIERNM").Padded("model").End(); }},
        {"OBJHIERD", nullptr,
         [](ChunkBuilder& b) {
             b.I32(2).I32s({1, 2}).Padded("section");
         }},
        {"OBHIERNM", nullptr, [](ChunkBuilder& b) { b.Padded("hierarchy"); }},
        {"OBHALTSH", nullptr,
         [](ChunkBuilder& b) {
             b.I32(4).Padded("set").I32(1).Padded("arm").Padded("arm2").I32(1).I32s({2, 3, 4});
         }},
        {"HSETCOLL", nullptr,
         [](ChunkBuilder& b) {
             b.I32(0).Padded("coll").I32(2).I32s({4, 5}).I32(1).I32(-1);
         }},
        {"HIDEGDIS", nullptr,
         [](ChunkBuilder& b) {
             // The leading 3 is the count of the distances after it.
             b.I32(3).I32s({100, 200, 300});
         }},
        {"HIERBBOX", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({-1, -2, -3, 4, 5, 6});
         }},
        {"PLACHIER", nullptr,
         [](ChunkBuilder& b) {
             b.Begin("PLHISEQU").I32s({0, 1, 2, 500, 2, 0, 0}).End();
         }},
        {"PLACHIDT", nullptr,
         [](ChunkBuilder& b) {
             b.Padded("placed").I32(2).I32s({1, 2, 3});
             Quaternion(b);
             b.I32s({9, 8}).I32(1).I32(77);
         }},
        {"PLHISEQU", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({1, 2, 3, 1500, 7, 1, 4, 5, 6, 2, 8, 9});
         }},
        // chunks/object_anim.h
        {"OBASEQFR", nullptr,
         [](ChunkBuilder& b) {
             Quaternion(b);
             b.I32s({1, 2, 3, 32768, 1}).U32(0x85000010u).I32(1).I32(99);
         }},
        {"OBASEQHD", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({0, 3, 2, 2, 11, 12}).Padded("run");
         }},
        {"OBANSEQS", nullptr,
         [](ChunkBuilder& b) { b.Begin("OBANSEQC").Begin("OBASEQTM").I32(5).End().End(); }},
        {"OBASEQTM", nullptr, [](ChunkBuilder& b) { b.I32(1000); }},
        {"OBASEQSP", nullptr,
         [](ChunkBuilder& b) {
             b.I32s({1, 2, 3});
         }},
        {"OBASEQFL", nullptr, [](ChunkBuilder& b) { b.I32(6); }},
        {"OBANALLS", nullptr,
         [](ChunkBuilder& b) {
             b.I32(1).I32s({1, 2, 0, 700});
             Quaternion(b);
             b.I32s({4, 5, 6, 0}).U32(0x80000000u);
         }},
        {"OBANSEQC", nullptr, [](ChunkBuilder& b) { b.Begin("OBASEQFL").I32(1).End(); }},
        // chunks/sound.h
        {"SOUNDOB2", nullptr,
         [](ChunkBuilder& b) {
             // The two texts take 6 and 7 bytes with their NULs, 13 in all; the three zeros at the
             // end fill that up to 16, a multiple of four.
             b.I32s({1, 2, 3})
                 .U32(10)
                 .U32(20)
                 .I32s({30, 40, 1, 0, 0})
                 .Terminated("abcde")
                 .Terminated("fghijk")
                 .Zeros(3);
         }},
        {"SOUNDEXD", nullptr, [](ChunkBuilder& b) { b.Begin("SOUNDNAM").Padded("x").End(); }},
        {"SOUNDNAM", nullptr, [](ChunkBuilder& b) { b.Padded("sound_name"); }},
        {"INDSOUND", nullptr,
         [](ChunkBuilder& b) {
             b.I32(3).Padded("bang").I32s({1, 2, 3, 4, 5}).I32(1).I32(6);
         }},
    };
    return rows;
}

using ObjectCatalogueTest = ChunkFixture;

TEST_F(ObjectCatalogueTest, EveryRegistrationOfTheFamiliesHasARow) {
    // Starts from an empty registry, so that only what the next call registers is compared and
    // counted.
    ResetChunkRegistry();
    RegisterObjectFamilyChunkClasses();
    // A multiset keeps duplicates: a pair registered twice would differ from the single row listed
    // for it, where a plain set would hide it.
    const std::multiset<std::string> registered = RegisteredKeys();
    std::multiset<std::string> listed;
    // A row without a parent is listed under the default ChunkId, which stands for any parent in
    // the keys.
    for (const CatalogueRow& row : Catalogue())
        listed.insert(Key(row.identifier, row.parent ? ChunkId(row.parent) : ChunkId()));
    EXPECT_EQ(registered, listed);
    // 10 object, 4 strategy, 9 module, 10 hierarchy, 8 animation and 4 sound rows. The fixed
    // number catches a registration and its row vanishing together.
    EXPECT_EQ(ChunkRegistry::EntryCount(), 45u);
}

// Each row gets a file of its own with the one chunk in it, so a failure points at a single class,
// named by the trace.
TEST_F(ObjectCatalogueTest, EveryRowIsReadByItsClassAndWrittenBackUnchanged) {
    for (const CatalogueRow& row : Catalogue()) {
        SCOPED_TRACE(row.identifier);
        ChunkBuilder b;
        b.Begin(row.identifier);
        row.payload(b);
        b.End();
        const Bytes image = b.FileImage();

        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        Chunk* chunk = file->FirstChild();
        ASSERT_NE(chunk, nullptr);
        // This check proves that the class did the reading. A chunk kept raw also gives its bytes
        // back unchanged and would pass the comparison at the end.
        EXPECT_FALSE(chunk->IsRawChunk());
        EXPECT_EQ(chunk->Id(), ChunkId(row.identifier));
        // The same holds one level down: a raw child inside a known parent would still be written
        // back correctly.
        if (auto* parent = dynamic_cast<ParentChunk*>(chunk)) {
            for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling())
                EXPECT_FALSE(c->IsRawChunk()) << c->Identifier();
        }
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// Counts the chunk itself and, through recursion, everything below it, so zero for a file means
// that each chunk in its tree was read by a class.
int CountRawChunks(Chunk& chunk) {
    int raw = chunk.IsRawChunk() ? 1 : 0;
    if (auto* parent = dynamic_cast<ParentChunk*>(&chunk))
        for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) raw += CountRawChunks(*c);
    return raw;
}

TEST_F(ObjectCatalogueTest, TheSampleComesBackWithItsVersionsRaised) {
    const ObjectSampleOptions options{.modules = 3, .placedObjects = 2, .headerVersion = 4, .seed = 9};
    // Same seed and same counts, so the two generated files should differ in the header version
    // alone: 4 before the save, 5 after it.
    ObjectSampleOptions raised = options;
    raised.headerVersion = 5;
    const Bytes expected = MakeObjectSampleImage(raised);

    std::unique_ptr<RifFileChunk> file = Read(MakeObjectSampleImage(options));
    ASSERT_EQ(file->ErrorCode(), 0);
    EXPECT_EQ(CountRawChunks(*file), 0);

    // The saved image is judged by reading it again, so the data it holds is compared and not the
    // bytes of the saved file itself.
    const Bytes saved = file->MakeFileImage(true);
    std::unique_ptr<RifFileChunk> again = Read(saved);
    ASSERT_EQ(again->ErrorCode(), 0);
    // Making the data block counts no further save, so the version found here is 5 and not 6.
    EXPECT_EQ(again->MakeDataBlock(), expected);
    std::unique_ptr<RifFileChunk> reference = Read(expected);
    EXPECT_EQ(DescribeChunkTree(*again), DescribeChunkTree(*reference));
}

}  // namespace
}  // namespace kov::chunks::test
