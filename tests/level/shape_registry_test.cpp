// The registry of loaded shapes by name, and the main shape list's slots at their edges.
#include "level/shape_registry.h"

#include <gtest/gtest.h>

#include "level/engine_shape.h"
#include "level/rif_handle.h"

namespace kov::level {
namespace {

class ShapeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetShapeRegistry(); }
    void TearDown() override { ResetShapeRegistry(); }

    EngineShape shapes[4];
};

TEST_F(ShapeRegistryTest, NamesAreFoundIgnoringCaseAndTheFirstLoadedWins) {
    MakeLoadedShapeEntry(&shapes[0], "Crate", 20);
    MakeLoadedShapeEntry(&shapes[1], "CRATE", 21);
    MakeLoadedShapeEntry(&shapes[2], "ab", 22);
    MakeLoadedShapeEntry(&shapes[3], "ba", 23);
    EXPECT_EQ(FindShapeNumberByName("crate"), 20);
    EXPECT_EQ(FindLoadedShapeByName("cRaTe")->shapeRecord, &shapes[0]);
    // The same bucket, told apart by the comparison.
    EXPECT_EQ(ShapeNameBucket("ab"), ShapeNameBucket("ba"));
    EXPECT_EQ(FindShapeNumberByName("ab"), 22);
    EXPECT_EQ(FindShapeNumberByName("BA"), 23);
    EXPECT_EQ(FindShapeNumberByName("nothing"), -1);
    EXPECT_EQ(FindShapeNumberByName(nullptr), -1);
    EXPECT_EQ(LoadedShapeEntryCount(), 4);
}

TEST_F(ShapeRegistryTest, BucketsFollowTheirRules) {
    // Upper-cased character codes summed, modulo 64.
    EXPECT_EQ(ShapeNameBucket("a"), 'A' % 64);
    EXPECT_EQ(ShapeNameBucket("\xff"), 255 % 64);
    EXPECT_EQ(ShapeNumberBucket(130), 130 & 63);
    EXPECT_EQ(ShapeAddressBucket(reinterpret_cast<void*>(63)), 63);
    // 64 folds to (64 >> 6) ^ (64 & 63) = 1.
    EXPECT_EQ(ShapeAddressBucket(reinterpret_cast<void*>(64)), 1);
}

TEST_F(ShapeRegistryTest, AnEntryNumberedMinusOneIsNotFiledByNumberAndGoesWithoutAFatalError) {
    MakeLoadedShapeEntry(&shapes[0], "ghost", -1);
    int32_t filedByNumber = 0;
    for (int bucket = 0; bucket < kShapeHashBuckets; ++bucket) filedByNumber += ShapeNumberBucketCount(bucket);
    EXPECT_EQ(filedByNumber, 0);
    EXPECT_FALSE(DeleteLoadedShapeEntryOfNumber(-1));
    DeleteAllLoadedShapeEntries();
    EXPECT_EQ(LoadedShapeEntryCount(), 0);
    EXPECT_EQ(FindLoadedShapeByName("ghost"), nullptr);
}

TEST_F(ShapeRegistryTest, DeletingByNumberTakesTheFirstEntryOfThatNumberFromEveryTable) {
    MakeLoadedShapeEntry(&shapes[0], "one", 30);
    MakeLoadedShapeEntry(&shapes[1], "two", 30);
    EXPECT_TRUE(DeleteLoadedShapeEntryOfNumber(30));
    EXPECT_EQ(FindLoadedShapeByName("one"), nullptr);
    EXPECT_EQ(FindShapeNumberByName("two"), 30);
    int32_t byAddress = 0;
    for (int bucket = 0; bucket < kShapeHashBuckets; ++bucket) byAddress += ShapeAddressBucketCount(bucket);
    EXPECT_EQ(byAddress, 1);
    EXPECT_FALSE(DeleteLoadedShapeEntryOfNumber(31));
}

TEST_F(ShapeRegistryTest, LevelTeardownKeepsTheNamesOfFilesKeptAcrossLevels) {
    RifHandle level;
    level.levelFile = true;
    RifHandle hud;
    MakeLoadedShapeEntry(&shapes[0], "door", 40, &level);
    MakeLoadedShapeEntry(&shapes[1], "pistol", 41, &hud);
    MakeLoadedShapeEntry(&shapes[2], "loose", 42);
    DeleteAllLoadedShapeEntries();
    EXPECT_EQ(FindShapeNumberByName("door"), -1);
    EXPECT_EQ(FindShapeNumberByName("loose"), -1);
    EXPECT_EQ(FindShapeNumberByName("pistol"), 41);
    EXPECT_EQ(LoadedShapeEntryCount(), 1);
}

class ShapeSlotTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMainShapeList(); }
    void TearDown() override { ResetMainShapeList(); }
};

TEST_F(ShapeSlotTest, FreeingNoShapeOrAPlaceholderIsRefused) {
    const int32_t slot = AllocateShapeSlot();
    FreeShapeSlot(-1);
    FreeShapeSlot(3);
    FreeShapeSlot(kMainShapeListInitialCapacity + 100);
    EXPECT_FALSE(IsFreeShapeSlot(3));
    EXPECT_NE(GetShapeByIndex(3), nullptr);
    EXPECT_EQ(MainShapeListUsedCount(), slot + 1);
}

}  // namespace
}  // namespace kov::level
