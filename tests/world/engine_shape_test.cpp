/*
 * Checks how the main shape list hands out, frees and reuses its slots and when it grows; the list
 * is shared state, so the fixture resets it around each test.
 */
#include "world/engine_shape.h"

#include <gtest/gtest.h>

namespace kov::world {
namespace {

class MainShapeListTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMainShapeList(); }
    void TearDown() override { ResetMainShapeList(); }
};

TEST_F(MainShapeListTest, SlotsStartAfterThePlaceholdersAndFreedSlotsAreReused) {
    // Placeholders fill slots 0 to 13.
    EXPECT_EQ(AllocateShapeSlot(), 14);
    EXPECT_NE(GetShapeByIndex(0), nullptr);  // a placeholder
    FreeShapeSlot(14);
    EXPECT_EQ(MainShapeListUsedCount(), 14);
    EXPECT_EQ(AllocateShapeSlot(), 14);
    EXPECT_EQ(AllocateShapeSlot(), 15);
    EXPECT_EQ(AllocateShapeSlot(), 16);
    // A middle slot freed leaves the used count; the last freed trims the free ones below it.
    FreeShapeSlot(15);
    // The used count is one past the highest slot in use, 16 + 1, so the hole at 15 does not lower
    // it.
    EXPECT_EQ(MainShapeListUsedCount(), 17);
    EXPECT_TRUE(IsFreeShapeSlot(15));
    FreeShapeSlot(16);
    EXPECT_EQ(MainShapeListUsedCount(), 15);
    EXPECT_EQ(GetShapeByIndex(15), nullptr);
    EXPECT_EQ(AllocateShapeSlot(), 15);
}

TEST_F(MainShapeListTest, TheSlotBeforeTheCapacityGrowsTheListSoItsEndEntryExists) {
    // The loop stops once slot 748 is handed out.
    int32_t last = -1;
    while (last < kMainShapeListInitialCapacity - 2) last = AllocateShapeSlot();
    EXPECT_EQ(MainShapeListCapacity(), 750);
    EXPECT_EQ(AllocateShapeSlot(), 749);
    // Taking slot 749 adds 50 entries, so index 750 exists and reads as null.
    EXPECT_EQ(MainShapeListCapacity(), 800);
    EXPECT_EQ(GetShapeByIndex(750), nullptr);
    EXPECT_EQ(GetShapeByIndex(-1), nullptr);
    EXPECT_EQ(GetShapeByIndex(800), nullptr);
}

}  // namespace
}  // namespace kov::world
