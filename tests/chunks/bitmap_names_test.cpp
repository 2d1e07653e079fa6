// Bitmap-name lists: entry layout, the version carried in the count word, the version and extension
// siblings, the shape list's own fields, the loader's image table and external paths.
#include "chunks/bitmap_names.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using BitmapNamesTest = ChunkFixture;

// Runs the build steps on a fresh builder and returns the whole file as bytes. The steps must
// close each chunk they begin, because the image is taken right after them.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Writes one stored entry: five 4-byte words, then the name with its terminator, filled to a
// multiple of 4. The packed word holds two values: 0xABC00123 is read as value20 = 0x00123 (the
// low 20 bits) and value12 = 0xABC (the high 12).
void Entry(ChunkBuilder& b, int32_t flags, int32_t index, std::string_view name, uint32_t packed = 0) {
    b.I32(flags).I32(index).U32(packed).I32(6).I32(0).Padded(name);
}

// Gathers the versions in child order, so a test sees which siblings were kept as well as how
// many. Children of other classes fail the cast and are passed over.
std::vector<int32_t> Versions(const ParentChunk& parent) {
    std::vector<int32_t> versions;
    for (Chunk* c = parent.FirstChild(); c; c = c->NextSibling())
        if (auto* v = dynamic_cast<BitmapNamesVersionChunk*>(c)) versions.push_back(v->version);
    return versions;
}

TEST_F(BitmapNamesTest, EntriesAndListSizes) {
    // Five characters and the terminator make 6 bytes, filled to 8; the five fixed words add 20.
    EXPECT_EQ(PaddedLength(5) + 20, 28u);
    ParentChunk root(nullptr, "ROOT");
    auto* list = new BitmapNamesChunk(&root);
    // An empty list still takes 16 bytes: 12 of chunk header and the 4-byte count word.
    EXPECT_EQ(list->ComputeSize(), 16);
    list->entries.AddEntry(BitmapNameEntry("abcde"));
    EXPECT_EQ(list->ComputeSize(), 16 + 28);
    list->entries.AddEntry(BitmapNameEntry("abc"));
    // Three characters and the terminator are 4 bytes already, so this entry needs no fill: 20 + 4
    // = 24.
    EXPECT_EQ(list->ComputeSize(), 16 + 28 + 24);

    // An entry made from a name alone.
    const BitmapNameEntry& entry = list->entries.GetFirstEntry();
    EXPECT_EQ(entry.flags, 268);
    EXPECT_EQ(entry.index, 0);
    EXPECT_EQ(entry.value20, 0u);
    EXPECT_EQ(entry.value12, 0u);
    EXPECT_EQ(entry.value1, 6);
    EXPECT_EQ(entry.value2, 0);

    // The shape list adds the names, extension flags, version and twelve ints.
    auto* shape = new ShapeBitmapNamesChunk(&root);
    shape->rifName = "ab";
    shape->shapeName = "cde";
    EXPECT_EQ(shape->ComputeSize(), 16 + 8 + 56);  // (2 + 3 + 5) & ~3 = 8
    EXPECT_EQ(shape->MakeDataBlock().size(), 80u);
}

TEST_F(BitmapNamesTest, TheCountWordsVersionMovesToASibling) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT");
        // The low 16 bits are the entry count and the high 16 the version, so the word is
        // 0x00030002: two entries, version 3.
        b.Begin("BMPNAMES").U32(2u | (3u << 16));
        // The larger index comes first, so highestIndex has to be the maximum, 4, and not the last
        // entry's 2.
        Entry(b, 0, 4, "one.bmp", 0xABC00123u);
        Entry(b, 0x800, 2, "two");
        b.End();
        b.End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* environment = dynamic_cast<ParentChunk*>(file->FirstChild());
    auto* list = environment->FindChild<BitmapNamesChunk>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries.Count(), 2);
    EXPECT_EQ(list->highestIndex, 4);
    const BitmapNameEntry& first = list->entries.GetFirstEntry();
    EXPECT_EQ(first.fileName, "one.bmp");
    EXPECT_EQ(first.value20, 0x00123u);
    EXPECT_EQ(first.value12, 0xABCu);
    EXPECT_EQ(ChildIds(*environment), "BMPNAMES BMNAMVER");
    EXPECT_EQ(Versions(*environment), (std::vector<int32_t>{3}));
    EXPECT_EQ(list->GetVersion(), 3);
    // Written back with bits 16-31 clear and the packed word rebuilt.
    const Bytes payload = PayloadOf(*list);
    EXPECT_EQ(GetI32(payload, 0), 2);
    // Offset 12 is the first entry's packed word, after the count, flags and index words of 4
    // bytes each.
    EXPECT_EQ(static_cast<uint32_t>(GetI32(payload, 12)), 0xABC00123u);
}

TEST_F(BitmapNamesTest, TheShapeListsReadVersionAlsoGoesToASibling) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("GAMEMODE");
        b.Begin("SHBMPNAM").U32(1u | (9u << 16));
        Entry(b, 0x40, 1, "wall");
        // The list carries two versions: the 9 of the count word, which becomes a sibling, and the
        // 4 stored after the extension flags, which GetVersion returns.
        b.StringGroup({"rif", "shape"}).I32(0x1FE).I32(4).I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).End();
        b.End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* mode = dynamic_cast<ParentChunk*>(file->FirstChild());
    auto* list = mode->FindChild<ShapeBitmapNamesChunk>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rifName, "rif");
    EXPECT_EQ(list->shapeName, "shape");
    EXPECT_EQ(list->extension.flags, 0xFE);  // only the low byte is kept
    EXPECT_EQ(list->extension.values[11], 12);
    EXPECT_EQ(list->GetVersion(), 4);
    EXPECT_EQ(Versions(*mode), (std::vector<int32_t>{9}));

    // Its version slots work on its own field, never on a sibling.
    list->IncrementVersion();
    EXPECT_EQ(list->version, 5);
    EXPECT_EQ(Versions(*mode), (std::vector<int32_t>{9}));
    EXPECT_EQ(list->GetExtension(), &list->extension);
    // The count word is 4 bytes; the entry is 20 + 8, as "wall" with its terminator fills to 8;
    // the two names take 4 + 6 = 10, filled to 12; the flags, version and ints take 56.
    EXPECT_EQ(PayloadOf(*list).size(), 4u + 28 + 12 + 56);
}

TEST_F(BitmapNamesTest, SurplusVersionSiblingsAreRemoved) {
    struct Row {
        const char* name;
        std::vector<int32_t> versions;
        int32_t result;
        std::vector<int32_t> left;
    };
    const Row rows[] = {
        {"greater_first", {5, 3}, 5, {5}},
        {"greater_second", {3, 5}, 5, {5}},
        {"equal", {4, 4}, 4, {4}},
        // The last, not the second, goes while the first is greater.
        {"three", {5, 3, 4}, 5, {5}},
        {"three_rising", {1, 2, 3}, 3, {3}},
        {"none", {}, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk parent(nullptr, "TSLENVDT");
        auto* list = new BitmapNamesChunk(&parent);
        for (int32_t v : row.versions) (new BitmapNamesVersionChunk(&parent))->version = v;
        // GetVersion changes the parent: it removes surplus version siblings and keeps the
        // greatest. The children are therefore compared after the call.
        EXPECT_EQ(list->GetVersion(), row.result);
        EXPECT_EQ(Versions(parent), row.left);
    }

    // SetVersion and IncrementVersion make a sibling when there is none (a new one starts at 1).
    ParentChunk parent(nullptr, "TSLENVDT");
    auto* list = new BitmapNamesChunk(&parent);
    list->IncrementVersion();
    EXPECT_EQ(Versions(parent), (std::vector<int32_t>{1}));
    list->IncrementVersion();
    // The second increment turns 1 into 2, and GetVersion() + 10 then sets 12.
    list->SetVersion(list->GetVersion() + 10);
    EXPECT_EQ(Versions(parent), (std::vector<int32_t>{12}));
    (new BitmapNamesVersionChunk(&parent))->version = 20;
    list->IncrementVersion();
    EXPECT_EQ(Versions(parent), (std::vector<int32_t>{21}));

    // Without a parent the slots do nothing.
    BitmapNamesChunk orphan(nullptr);
    orphan.SetVersion(3);
    orphan.IncrementVersion();
    EXPECT_EQ(orphan.GetVersion(), 0);
    EXPECT_EQ(orphan.GetExtension(), nullptr);
}

TEST_F(BitmapNamesTest, TheExtensionSibling) {
    ParentChunk parent(nullptr, "SHPEXTFL");
    auto* list = new ExternalBitmapListChunk(&parent);
    // With no BMNAMEXT sibling there, the first call appends one to the parent; the second call
    // finds it and returns the same object, so the parent still has two children.
    BitmapNameExtension* made = list->GetExtension();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags, 0);
    EXPECT_EQ(ChildIds(parent), "BMPLSTST BMNAMEXT");
    EXPECT_EQ(list->GetExtension(), made);
    EXPECT_EQ(parent.ChildCount(), 2);
    EXPECT_EQ(parent.LastChild()->ComputeSize(), 64);

    // An existing one (the first of several) is used.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("SHPEXTFL");
        b.Begin("BMNAMEXT").I32(0x102).I32s({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
        b.Begin("BMPLSTST").U32(0).End();
        b.Begin("BMNAMEXT").I32(4).I32s({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
        b.End();
    }));
    auto* holder = dynamic_cast<ParentChunk*>(file->FirstChild());
    BitmapNameExtension* extension = holder->FindChild<ExternalBitmapListChunk>()->GetExtension();
    ASSERT_NE(extension, nullptr);
    // Only the low byte of 0x102 is kept. The 2 and the value 1 come from the chunk ahead of the
    // list; the one behind it holds 4 and 2. All three children stay, so extra extension siblings
    // are not removed as extra versions are.
    EXPECT_EQ(extension->flags, 2);
    EXPECT_EQ(extension->values[0], 1);
    EXPECT_EQ(holder->ChildCount(), 3);
}

TEST_F(BitmapNamesTest, MalformedListsStayRaw) {
    // In order: a count of 3 with one entry; a count of 65535 with none; a name with no terminator
    // before the chunk ends; 2 bytes where the count word needs 4; a shape list that stops before
    // its twelve ints; an extension with three of its twelve values.
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("BMPNAMES").U32(3); Entry(b, 0, 0, "a"); b.End(); },
        [](ChunkBuilder& b) { b.Begin("BMPNAMES").U32(0xFFFF).End(); },
        [](ChunkBuilder& b) { b.Begin("BMPLSTST").U32(1).I32(0).I32(0).U32(0).I32(0).I32(0).Bytes(Bytes{'a', 'b', 'c', 'd'}).End(); },
        [](ChunkBuilder& b) { b.Begin("BMPNAMES").U16(0).End(); },
        [](ChunkBuilder& b) { b.Begin("SHBMPNAM").U32(0).StringGroup({"rif", "shape"}).I32(0).I32(0).End(); },
        [](ChunkBuilder& b) { b.Begin("BMNAMEXT").I32(0).I32s({1, 2, 3}).End(); },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(rows[i]);
        std::unique_ptr<RifFileChunk> file = Read(image);
        // A malformed chunk is no file error. It is kept as raw bytes, which is why the file can
        // be written back unchanged.
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(BitmapNamesTest, TheLoadersImageTable) {
    ParentChunk root(nullptr, "ROOT");
    auto* list = new BitmapNamesChunk(&root);
    auto add = [&](const char* name, int32_t index, int32_t flags) {
        BitmapNameEntry entry(name);
        entry.index = index;
        entry.flags = flags;
        list->entries.AddEntry(entry);
    };
    add("zero", 0, 0);
    add("three", 3, 0);
    add("seven", 7, 0);
    add("skipped", 5, 0x800);    // not loaded even when its file exists
    add("missing", 6, 0);        // the loader fails: stays -1
    add("negative", -4, 0);      // no slot
    add("absurd", 0x7FFFFFFF, 0);  // no slot, and does not size the table

    std::vector<std::string> asked;
    // The table is indexed by entry index and sized by the highest usable one: 7 gives 8 slots.
    // Slots nobody fills hold -1. The callback is asked in list order, and only for entries that
    // are to be loaded and have a slot.
    const std::vector<int32_t> table = BuildBitmapImageTable(*list, [&](const BitmapNameEntry& entry) {
        asked.push_back(entry.fileName);
        return entry.fileName == "missing" ? -1 : 100 + entry.index;
    });
    EXPECT_EQ(table, (std::vector<int32_t>{100, -1, -1, 103, -1, -1, -1, 107}));
    EXPECT_EQ(asked, (std::vector<std::string>{"zero", "three", "seven", "missing"}));

    BitmapNamesChunk empty(nullptr);
    // An empty list still gives one slot, and the callback's 1 does not appear in it.
    EXPECT_EQ(BuildBitmapImageTable(empty, [](const BitmapNameEntry&) { return 1; }), (std::vector<int32_t>{-1}));
}

TEST_F(BitmapNamesTest, ExternalImagePaths) {
    BitmapNameEntry entry("tex\\wall.bmp");
    EXPECT_EQ(ExternalBitmapImagePath("other", entry), "other\\tex\\wall.bmp");
    // The separator is added even after an empty directory.
    EXPECT_EQ(ExternalBitmapImagePath("", entry), "\\tex\\wall.bmp");
    entry.flags |= BitmapNameEntry::kFullPathFlag;
    EXPECT_EQ(ExternalBitmapImagePath("other", entry), "tex\\wall.bmp");
}

}  // namespace
}  // namespace kov::chunks::test
