// The stress level the build makes for the benchmarks: about 20 MB in the plain form, hundreds of
// modules and thousands of objects, read whole by the chunk library with every chunk registered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "chunks/object.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "tools/levelkit/output.h"
#include "tools/levelkit/readback.h"
#include "tools/levelkit/stress_level.h"

namespace kov::levelkit {
namespace {

TEST(StressLevel, IsLargeAndReadsWhole) {
    chunks::RegisterAllChunkClasses();
    std::string bytes;
    ASSERT_TRUE(ReadWholeHostFile(std::filesystem::path(KOV_BINARY_DIR) / "data/kov_rifs/stress.rif", bytes));
    EXPECT_GT(bytes.size(), 15u << 20);
    EXPECT_LT(bytes.size(), 30u << 20);
    EXPECT_EQ(bytes.substr(0, 8), "TSLINFF2");
    const auto file = chunks::RifFileChunk::FromImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_EQ(file->ErrorCode(), chunks::kChunkErrorNone);
    EXPECT_THAT(ListRawChunks(*file), ::testing::IsEmpty());

    shell::List<chunks::ObjectChunk*> objects;
    file->ListObjectChunks(objects);
    int modules = 0, placed = 0;
    for (chunks::ObjectChunk* object : objects) {
        const bool isPlaced = object->FindHeader()->flags & chunks::kObjectFlagPlacedObject;
        (isPlaced ? placed : modules) += 1;
    }
    const StressLevelOptions options;
    const int n = options.grid;
    EXPECT_EQ(modules, n * n + 2 * n * (n - 1));
    EXPECT_EQ(placed, n * n * options.objectsPerRoom);
    EXPECT_GE(modules, 300);
    EXPECT_GE(placed, 3000);
}

}  // namespace
}  // namespace kov::levelkit
