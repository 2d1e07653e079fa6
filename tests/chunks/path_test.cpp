// Paths and camera origins: layouts, malformed point counts, and the level's path table.
#include "chunks/path.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using PathTest = ChunkFixture;

// Unlike a wrapper for one payload, this leaves Begin and End to the callback, so a test can nest
// chunks or write several.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Writes one path: the padded name, number, flags, a fixed 77, the point count, then 24 bytes per
// point, the object index and five values. The count comes from the list, so it always agrees with
// the points; malformed counts are written by hand.
void Path(ChunkBuilder& b, std::string_view name, int32_t number, int32_t flags, std::initializer_list<int32_t> objects) {
    b.Begin("KOVPATH2").Padded(name).I32(number).I32(flags).I32(77).I32(static_cast<int32_t>(objects.size()));
    for (int32_t object : objects) b.I32(object).I32s({1, 2, 3, 4, 5});
    b.End();
}

TEST_F(PathTest, Layouts) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("SPECLOBJ");
        Path(b, "patrol", 3, 2, {10, 11});
        Path(b, "", 0, 0, {});
        b.Begin("CAMORIGN").I32s({1, 2, 3, 4, 5, 6}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).End();
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    const auto* special = dynamic_cast<const ParentChunk*>(file->FirstChild());
    const std::vector<const PathChunk*> paths = ListPathChunks(*special);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->name, "patrol");
    EXPECT_EQ(paths[0]->number, 3);
    EXPECT_EQ(paths[0]->flags, 2);
    EXPECT_EQ(paths[0]->value, 77);
    ASSERT_EQ(paths[0]->points.size(), 2u);
    EXPECT_EQ(paths[0]->points[1].objectIndex, 11);
    EXPECT_EQ(paths[0]->points[1].values[4], 5);
    EXPECT_TRUE(paths[1]->points.empty());
    // An empty path is 32 bytes: header 12, padded empty name 4, four 32-bit fields 16. "patrol"
    // with its NUL is padded to 8, hence 4 more, and two points add 2 x 24 = 48.
    EXPECT_EQ(const_cast<PathChunk*>(paths[0])->ComputeSize(), 32 + 4 + 48);
    EXPECT_EQ(const_cast<PathChunk*>(paths[1])->ComputeSize(), 32);
    auto* camera = special->FindChild<CameraOriginChunk>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->values[5], 6);
    EXPECT_EQ(camera->matrix[8], 65536);
    // The header and 15 values of 4 bytes: 12 + 6 x 4 + 9 x 4 = 72.
    EXPECT_EQ(camera->ComputeSize(), 72);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(PathTest, MalformedPayloadsStayRaw) {
    // In order: two points announced but only one present, a negative count, a count whose size
    // overflows (0x0AAAAAAB x 24 is 2^32 + 8), a name without a NUL, and a camera origin that
    // stops before its matrix.
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("KOVPATH2").Padded("p").I32(0).I32(0).I32(0).I32(2).I32s({1, 0, 0, 0, 0, 0}).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVPATH2").Padded("p").I32(0).I32(0).I32(0).I32(-1).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVPATH2").Padded("p").I32(0).I32(0).I32(0).I32(0x0AAAAAAB).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVPATH2").Bytes(Bytes{'p', 'a', 't', 'h'}).End(); },
        [](ChunkBuilder& b) { b.Begin("CAMORIGN").I32s({1, 2, 3, 4, 5, 6}).End(); },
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

// Objects 1 to 4 are modules in AI modules A (100) to D (103); object 5 shares module A's AI module;
// others are no modules.
int32_t AIModuleOf(int32_t object) {
    static const std::map<int32_t, int32_t> modules = {{1, 100}, {2, 101}, {3, 102}, {4, 103}, {5, 100}};
    const auto found = modules.find(object);
    // -1 stands for "no module"; the path table leaves such objects out. Objects 1 and 5 both give
    // 100, which lets the tests make two different objects fall on one module.
    return found == modules.end() ? -1 : found->second;
}

// Sends the paths through a written and reread file, so the table is built from chunks as the
// loader would see them. The file is gone on return; the table holds module numbers, not chunks.
PathTable TableOf(const Build& paths) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) {
        b.Begin("SPECLOBJ");
        paths(b);
        b.End();
    }));
    const auto* special = dynamic_cast<const ParentChunk*>(file->FirstChild());
    return BuildPathTable(ListPathChunks(*special), AIModuleOf);
}

TEST_F(PathTest, ThePathTable) {
    struct Row {
        const char* name;
        int32_t flags;
        std::initializer_list<int32_t> objects;
        std::vector<int32_t> modules;
    };
    // Flag 2 appends the way back without either end, so that a repeated walk does not stop twice
    // on one: 100 to 103 is followed by 102 and 101. Over two modules nothing lies between the
    // ends and nothing is added. Equal neighbours are merged by module, not by object: 1 and 5
    // give a single 100.
    const Row rows[] = {
        {"back_and_forth", 2, {1, 2, 3, 4}, {100, 101, 102, 103, 102, 101}},
        {"one_way", 0, {1, 2, 3, 4}, {100, 101, 102, 103}},
        {"repeats_in_a_row_dropped", 0, {1, 5, 2}, {100, 101}},
        {"repeat_not_in_a_row_kept", 0, {1, 2, 5}, {100, 101, 100}},
        {"no_modules_skipped", 0, {9, 1, -1, 2, 9}, {100, 101}},
        {"only_no_modules", 0, {9, 8}, {}},
        {"back_and_forth_over_one", 2, {1, 1}, {100}},
        {"back_and_forth_over_two", 2, {1, 2}, {100, 101}},
        {"back_and_forth_over_three", 2, {3, 2, 1}, {102, 101, 100, 101}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PathTable table = TableOf([&](ChunkBuilder& b) { Path(b, "p", 0, row.flags, row.objects); });
        // The path has number 0, so there is one entry even where no object is a module; that
        // entry is then empty.
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0], row.modules);
    }

    // Numbers 0 and 5: six entries, four empty. Negative and huge numbers get no entry.
    PathTable table = TableOf([](ChunkBuilder& b) {
        Path(b, "a", 5, 0, {1});
        Path(b, "b", 0, 0, {2});
        Path(b, "c", -1, 0, {3});
        Path(b, "d", 0x7FFFFFFF, 0, {4});
    });
    // The size is the highest accepted number plus one, 5 + 1 = 6. Had 0x7FFFFFFF been accepted,
    // the table would need 2^31 entries.
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0], (std::vector<int32_t>{101}));
    EXPECT_EQ(table[5], (std::vector<int32_t>{100}));
    for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(table[i].empty()) << i;

    // No paths, no table; a later path of a number replaces an earlier one.
    EXPECT_TRUE(TableOf([](ChunkBuilder&) {}).empty());
    table = TableOf([](ChunkBuilder& b) {
        Path(b, "a", 1, 0, {1, 2});
        Path(b, "b", 1, 0, {3});
    });
    ASSERT_EQ(table.size(), 2u);
    // The later path replaces the whole entry; 100 and 101 from the earlier one are not kept in
    // front of 102.
    EXPECT_EQ(table[1], (std::vector<int32_t>{102}));
}

TEST_F(PathTest, FindingAModuleOnAPath) {
    // Path 1 becomes 100, 101, 102, 101, so 101 stands at both 1 and 3. Number 0 has an empty
    // entry and 2 lies past the end of the table.
    const PathTable table = TableOf([](ChunkBuilder& b) { Path(b, "p", 1, 2, {1, 2, 3}); });
    EXPECT_EQ(FindPathModuleIndex(table, 1, 100), 0);
    EXPECT_EQ(FindPathModuleIndex(table, 1, 102), 2);
    EXPECT_EQ(FindPathModuleIndex(table, 1, 101), 1);  // the first place it is on
    EXPECT_EQ(FindPathModuleIndex(table, 1, 103), -1);
    EXPECT_EQ(FindPathModuleIndex(table, 0, 100), -1);
    EXPECT_EQ(FindPathModuleIndex(table, 2, 100), -1);
    EXPECT_EQ(FindPathModuleIndex(table, -1, 100), -1);
    // -1 is the answer for objects that are no modules and never enters a path, so looking it up
    // finds nothing.
    EXPECT_EQ(FindPathModuleIndex(table, 1, -1), -1);
}

}  // namespace
}  // namespace kov::chunks::test
