// Enumerations and dummy objects: sizes, read and write-back, the headered parent's header, and the
// malformed payloads that stay raw.
#include "chunks/enumeration.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using EnumerationTest = ChunkFixture;

// Runs the callback on a fresh builder and returns the finished file, so a table row needs to
// supply just the chunks inside it.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Sizes include the 12-byte chunk header, which is all that the empty parents have. An empty
// enumeration adds two words, a name and a count: 12 + 8 + 4 + 4 = 28. Names are stored with their
// NUL and padded to a multiple of 4, so "abc" still fits the 4 bytes of an empty name, while
// "abcd" takes 8.
TEST_F(EnumerationTest, Sizes) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    const Row rows[] = {
        {"enumeration_empty", [](ParentChunk* p) { return new BitmapEnumerationChunk(p); }, 28},
        {"enumeration_named_abc", [](ParentChunk* p) { auto* c = new BitmapEnumerationChunk(p); c->name = "abc"; return c; }, 28},
        {"enumeration_entry_abcd",
         [](ParentChunk* p) {
             // An entry is two words and a padded name: 8 + 8 = 16 bytes for "abcd" and 8 + 4 = 12
             // for the empty name.
             auto* c = new BitmapEnumerationChunk(p);
             c->entries.AddEntry({1, 2, "abcd"});
             c->entries.AddEntry({3, 4, ""});
             return c;
         },
         28 + 16 + 12},
        {"dummy_data_unnamed", [](ParentChunk* p) { return new DummyObjectDataChunk(p); }, 68},
        {"dummy_data_named_4", [](ParentChunk* p) { auto* c = new DummyObjectDataChunk(p); c->name = "abcd"; return c; }, 72},
        {"dummy_text_empty", [](ParentChunk* p) { return new DummyObjectTextChunk(p); }, 16},
        {"dummy_text_5", [](ParentChunk* p) { auto* c = new DummyObjectTextChunk(p); c->text = "hello"; return c; }, 20},
        {"enumerations_header", [](ParentChunk* p) { return new EnumerationsHeaderChunk(p); }, 36},
        {"empty_enumerations", [](ParentChunk* p) { return new EnumerationsChunk(p); }, 12},
        {"empty_dummy", [](ParentChunk* p) { return new DummyObjectChunk(p); }, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The new chunk is handed to the root as its parent and the test does not delete it, so
        // the root has to outlive the checks below.
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        // The computed size and the block actually written have to agree; a field added to one and
        // not to the other shows up here.
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// The image holds two enumerations, one empty and one with entries, and a dummy object. Reading it
// must fill the fields in file order, and writing it unchanged must give the same bytes.
TEST_F(EnumerationTest, ReadAndWrittenBack) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENUMS");
        b.Begin("ENUMHEAD").I32(3).Fixed("enums", 16).I32(6).End();
        b.Begin("BMPENUMS").I32(0).I32(0).Padded("").I32(0).End();
        b.Begin("BMPENUMS").I32(-1).I32(9).Padded("tex").I32(2).I32(1).I32(2).Padded("abcd").I32(3).I32(4).Padded("").End();
        b.End();
        b.Begin("DUMMYOBJ");
        // Thirteen consecutive numbers show where the words go: the first three fill first, the
        // next six fill second, so second[5] is 9, and the last four fill third, so third[3] is
        // 13.
        b.Begin("DUMOBJDT").I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}).Padded("").End();
        b.Begin("DUMOBJTX").Padded("").End();
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* enums = file->FindChild<EnumerationsChunk>();
    ASSERT_NE(enums, nullptr);
    ASSERT_NE(enums->FindHeader(), nullptr);
    EXPECT_EQ(enums->FindHeader()->flags, 3);
    EXPECT_STREQ(enums->GetName(), "enums");
    // With two BMPENUMS children, FindChild gives the second one, the table with valueA -1.
    // FindFirstChild, used further down, gives the empty one that comes first.
    const auto* table = enums->FindChild<BitmapEnumerationChunk>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->valueA, -1);
    EXPECT_EQ(table->valueB, 9);
    EXPECT_EQ(table->name, "tex");
    ASSERT_EQ(table->entries.Count(), 2);
    EXPECT_EQ(table->entries.GetFirstEntry().name, "abcd");
    EXPECT_EQ(table->entries.GetLastEntry().value, 3);
    EXPECT_EQ(table->entries.GetLastEntry().secondValue, 4);
    const auto* dummy = file->FindChild<DummyObjectChunk>();
    ASSERT_NE(dummy, nullptr);
    const auto* data = dummy->FindChild<DummyObjectDataChunk>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->first[0], 1);
    EXPECT_EQ(data->second[5], 9);
    EXPECT_EQ(data->third[3], 13);
    EXPECT_NE(dummy->FindChild<DummyObjectTextChunk>(), nullptr);

    // The empty enumeration writes back to the same 28 bytes; the whole file is the same.
    EXPECT_EQ(enums->FindFirstChild<BitmapEnumerationChunk>()->ComputeSize(), 28);
    EXPECT_EQ(file->MakeDataBlock(), image);

    // Saving raises the header's version; a changed-only output leaves the unchanged enumerations out.
    const Bytes saved = file->MakeFileImage(false);
    std::unique_ptr<RifFileChunk> again = Read(saved);
    EXPECT_EQ(again->FindChild<EnumerationsChunk>()->FindHeader()->version, 7);
    const int32_t whole = file->ComputeSize();
    // The enumerations count as unchanged after reading and are left out, while the dummy object
    // is still included although nothing marked it.
    EXPECT_EQ(file->ComputeChangedSize(), whole - enums->ComputeSize());
    enums->SetChanged();
    EXPECT_EQ(file->MakeChangedDataBlock().size(), static_cast<size_t>(whole));
    // Writing the changed-only block also clears the mark, so the same call made again would leave
    // the enumerations out once more.
    EXPECT_FALSE(enums->IsChanged());
}

// A payload that does not parse is kept as raw bytes: the file reports no error and writes the
// chunk back unaltered. The rows are a count of 2 with one entry present, a negative count, a
// table name and an entry name without a NUL, thirteen words with the name missing, and a text
// without a NUL.
TEST_F(EnumerationTest, MalformedPayloadsStayRaw) {
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("BMPENUMS").I32(0).I32(0).Padded("").I32(2).I32(0).I32(0).Padded("").End(); },
        [](ChunkBuilder& b) { b.Begin("BMPENUMS").I32(0).I32(0).Padded("").I32(-5).End(); },
        [](ChunkBuilder& b) { b.Begin("BMPENUMS").I32(0).I32(0).Bytes(Bytes{'n', 'a', 'm', 'e'}).End(); },
        [](ChunkBuilder& b) { b.Begin("BMPENUMS").I32(0).I32(0).Padded("").I32(1).I32(0).I32(0).Bytes(Bytes{'a', 'b', 'c', 'd'}).End(); },
        [](ChunkBuilder& b) { b.Begin("DUMOBJDT").I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}).End(); },
        [](ChunkBuilder& b) { b.Begin("DUMOBJTX").Bytes(Bytes{'t', 'e', 'x', 't'}).End(); },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(rows[i]);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// Unlike a bad payload, a child whose stated length of 400 runs past its parent is an error of the
// whole file. The sound child before it is kept and the overrunning one is not, which is why a
// single DUMOBJTX is listed.
TEST_F(EnumerationTest, ChildOverrunsReportOnTheFileChunk) {
    for (const char* parent : {"TSLENUMS", "DUMMYOBJ"}) {
        SCOPED_TRACE(parent);
        std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) {
            b.Begin(parent);
            b.Begin("DUMOBJTX").Padded("ok").End();
            b.Begin("DUMOBJTX").Padded("long").EndWithLength(400);
            b.End();
        }));
        EXPECT_EQ(file->ErrorCode(), kChunkErrorMalformed);
        const auto* chunk = dynamic_cast<const ParentChunk*>(file->FirstChild());
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(ChildIds(*chunk), "DUMOBJTX");
    }
}

}  // namespace
}  // namespace kov::chunks::test
