// The registry of loaded shapes by name, and the main shape list's slots at their edges.
#include "world/shape_registry.h"

#include <gtest/gtest.h>

#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "world/engine_shape.h"

namespace kov::level {
namespace {

class ShapeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { world::ResetShapeRegistry(); }
    // The entries point at the fixture's shapes, so the registry is emptied before the fixture and
    // its shapes go away.
    void TearDown() override { world::ResetShapeRegistry(); }

    world::EngineShape shapes[4];
};

// A second entry under a known name is neither refused nor put in the first one's place: all four
// are counted, while a lookup of "crate" keeps giving number 20.
TEST_F(ShapeRegistryTest, NamesAreFoundIgnoringCaseAndTheFirstLoadedWins) {
    world::MakeLoadedShapeEntry(&shapes[0], "Crate", 20);
    world::MakeLoadedShapeEntry(&shapes[1], "CRATE", 21);
    world::MakeLoadedShapeEntry(&shapes[2], "ab", 22);
    world::MakeLoadedShapeEntry(&shapes[3], "ba", 23);
    EXPECT_EQ(world::FindShapeNumberByName("crate"), 20);
    EXPECT_EQ(world::FindLoadedShapeByName("cRaTe")->shapeRecord, &shapes[0]);
    // The same bucket, told apart by the comparison.
    EXPECT_EQ(world::ShapeNameBucket("ab"), world::ShapeNameBucket("ba"));
    EXPECT_EQ(world::FindShapeNumberByName("ab"), 22);
    EXPECT_EQ(world::FindShapeNumberByName("BA"), 23);
    EXPECT_EQ(world::FindShapeNumberByName("nothing"), -1);
    EXPECT_EQ(world::FindShapeNumberByName(nullptr), -1);
    EXPECT_EQ(world::LoadedShapeEntryCount(), 4);
}

TEST_F(ShapeRegistryTest, BucketsFollowTheirRules) {
    // Upper-cased character codes summed, modulo 64.
    EXPECT_EQ(world::ShapeNameBucket("a"), 'A' % 64);
    // The character has to count as 255. Read as a signed char it would be -1 and could give an
    // index outside the table.
    EXPECT_EQ(world::ShapeNameBucket("\xff"), 255 % 64);
    EXPECT_EQ(world::ShapeNumberBucket(130), 130 & 63);
    EXPECT_EQ(world::ShapeAddressBucket(reinterpret_cast<void*>(63)), 63);
    // 64 folds to (64 >> 6) ^ (64 & 63) = 1.
    EXPECT_EQ(world::ShapeAddressBucket(reinterpret_cast<void*>(64)), 1);
}

TEST_F(ShapeRegistryTest, AnEntryNumberedMinusOneIsNotFiledByNumberAndGoesWithoutAFatalError) {
    world::MakeLoadedShapeEntry(&shapes[0], "ghost", -1);
    int32_t filedByNumber = 0;
    // The sum runs over all the buckets, so the entry would be noticed wherever -1 had been filed.
    for (int bucket = 0; bucket < world::kShapeHashBuckets; ++bucket) filedByNumber += world::ShapeNumberBucketCount(bucket);
    EXPECT_EQ(filedByNumber, 0);
    EXPECT_FALSE(world::DeleteLoadedShapeEntryOfNumber(-1));
    // The entry is missing from the number table, so clearing the registry must not depend on
    // finding it there. Afterwards its name has to be gone as well.
    DeleteAllLoadedShapeEntries();
    EXPECT_EQ(world::LoadedShapeEntryCount(), 0);
    EXPECT_EQ(world::FindLoadedShapeByName("ghost"), nullptr);
}

TEST_F(ShapeRegistryTest, DeletingByNumberTakesTheFirstEntryOfThatNumberFromEveryTable) {
    // Two entries share number 30. One deletion takes only the one made first, and the other stays
    // reachable by name.
    world::MakeLoadedShapeEntry(&shapes[0], "one", 30);
    world::MakeLoadedShapeEntry(&shapes[1], "two", 30);
    EXPECT_TRUE(world::DeleteLoadedShapeEntryOfNumber(30));
    EXPECT_EQ(world::FindLoadedShapeByName("one"), nullptr);
    EXPECT_EQ(world::FindShapeNumberByName("two"), 30);
    // Entries are also filed by shape address. One left over all the buckets shows that the
    // deleted entry went from this table too.
    int32_t byAddress = 0;
    for (int bucket = 0; bucket < world::kShapeHashBuckets; ++bucket) byAddress += world::ShapeAddressBucketCount(bucket);
    EXPECT_EQ(byAddress, 1);
    EXPECT_FALSE(world::DeleteLoadedShapeEntryOfNumber(31));
}

TEST_F(ShapeRegistryTest, LevelTeardownKeepsTheNamesOfFilesKeptAcrossLevels) {
    RifHandle level;
    level.levelFile = true;
    RifHandle hud;
    // Three owners: a file marked as the level's, a file without that mark, and none. Only the
    // entry of the unmarked file outlives the teardown; one without a file goes with the level.
    world::MakeLoadedShapeEntry(&shapes[0], "door", 40, &level);
    world::MakeLoadedShapeEntry(&shapes[1], "pistol", 41, &hud);
    world::MakeLoadedShapeEntry(&shapes[2], "loose", 42);
    DeleteAllLoadedShapeEntries();
    EXPECT_EQ(world::FindShapeNumberByName("door"), -1);
    EXPECT_EQ(world::FindShapeNumberByName("loose"), -1);
    EXPECT_EQ(world::FindShapeNumberByName("pistol"), 41);
    EXPECT_EQ(world::LoadedShapeEntryCount(), 1);
}

class ShapeSlotTest : public ::testing::Test {
protected:
    void SetUp() override { world::ResetMainShapeList(); }
    void TearDown() override { world::ResetMainShapeList(); }
};

TEST_F(ShapeSlotTest, FreeingNoShapeOrAPlaceholderIsRefused) {
    // A real slot is taken first, so the used count has a known end: this slot's number plus one.
    // The three refused calls, below the list, on a placeholder and past the initial capacity,
    // must leave that count as it is.
    const int32_t slot = world::AllocateShapeSlot();
    world::FreeShapeSlot(-1);
    world::FreeShapeSlot(3);
    world::FreeShapeSlot(world::kMainShapeListInitialCapacity + 100);
    EXPECT_FALSE(world::IsFreeShapeSlot(3));
    EXPECT_NE(world::GetShapeByIndex(3), nullptr);
    EXPECT_EQ(world::MainShapeListUsedCount(), slot + 1);
}

}  // namespace
}  // namespace kov::level
