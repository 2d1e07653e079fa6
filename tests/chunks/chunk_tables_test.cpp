// Tables read from a file come from the file's arena: they can still grow, shrink, be swapped with
// tables made outside the read and be copied out, and the tree outlives none of that.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

class ChunkTablesTest : public ChunkFixture {};

TEST_F(ChunkTablesTest, TablesReadFromAFileChangeAfterTheReadAndAreSavedAsChanged) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 0, 2, 2);
        Leaf(b, "SHPRAWVT", TwoPoints);
        b.Begin("SHPVNORM").F32(0).F32(1).F32(0).F32(1).F32(0).F32(0).End();
        b.Begin("SHPPOLYS").I32s({0, 0, 0, 0, 0, 1, -1, -1, -1}).I32s({0, 0, 0, 0, 1, 0, -1, -1, -1}).End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    ChunkShapeData& data = FirstShape(*file)->GetShapeData();
    ASSERT_FALSE(data.points.empty());

    // Grown past what was read (the table moves to the heap), then a table made outside the read is
    // swapped in and the read one kept beside it; a copy outlives the file.
    const ChunkVector<ChunkIntVector> read = data.points;
    for (int i = 0; i < 1000; ++i) data.points.push_back({i, -i, 2 * i});
    ChunkVector<ChunkFloatVector> normals(data.vertexNormals.size() + 1000, ChunkFloatVector{0, 1, 0});
    std::swap(normals, data.vertexNormals);
    data.pointCount = static_cast<int32_t>(data.points.size());
    data.polygons.resize(1);
    data.polygons.shrink_to_fit();

    std::unique_ptr<RifFileChunk> again = Read(file->MakeDataBlock());
    ASSERT_EQ(again->ErrorCode(), 0);
    const ChunkShapeData& saved = FirstShape(*again)->ShapeData();
    ASSERT_EQ(saved.points.size(), read.size() + 1000);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), saved.points.begin()));
    EXPECT_EQ(saved.points.back(), (ChunkIntVector{999, -999, 1998}));
    EXPECT_EQ(saved.vertexNormals.size(), read.size() + 1000);
    EXPECT_EQ(saved.polygons.size(), 1u);

    ChunkShapeData copy;
    copy.Assign(FirstShape(*again)->ShapeData());
    // The table read from the first file lies in that file's memory: it goes first.
    ChunkVector<ChunkFloatVector>().swap(normals);
    file.reset();
    again.reset();
    EXPECT_EQ(copy.points.size(), read.size() + 1000);
    EXPECT_EQ(copy.points.front(), read.front());
}

}  // namespace
}  // namespace kov::chunks::test
