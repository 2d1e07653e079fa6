/*
 * Checks the NPC parameter table through FindNPCParameters alone: which ids have a row, the speed
 * and acceleration in some of them, and that two groups of four rows agree.
 */
#include <gtest/gtest.h>

#include "npc/npc_parameters.h"

namespace kov::npc {
namespace {

TEST(NPCParametersTest, RowsAreFoundByIdAndOnlyInsideTheTable) {
    struct Row {
        int32_t id;
        bool found;
        int32_t speed, acceleration;
    } rows[] = {{-1, false, 0, 0},      {0, true, 1500, 1500},  {2, true, 4000, 4000}, {3, true, 10000, 10000},
                {6, true, 4000, 4000},  {8, true, 8000, 10000}, {9, true, 3000, 3000}, {10, true, 1000, 1000},
                {11, false, 0, 0},      {12, false, 0, 0}};
    // Ids 0 and 10 are the ends of the table; -1 and 11 just miss it and must give null, so those
    // rows stop before the fields are read.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const NPCParameterRow* row = FindNPCParameters(r.id);
        ASSERT_EQ(row != nullptr, r.found);
        if (row == nullptr) continue;
        EXPECT_EQ(row->Id, r.id);
        EXPECT_EQ(row->Speed, r.speed);
        EXPECT_EQ(row->Acceleration, r.acceleration);
    }
}

// The soldier flag changes which rows a marine reads, not what it gets.
TEST(NPCParametersTest, TheSoldiersGaitsCarryTheSameNumbersAsTheOtherMarines) {
    for (int32_t gait = 0; gait < 4; ++gait) {
        const NPCParameterRow* soldier = FindNPCParameters(gait);
        // Rows 0 to 3 pair with 4 to 7, so changing a number in one group means changing its
        // partner too.
        const NPCParameterRow* other = FindNPCParameters(gait + 4);
        ASSERT_NE(soldier, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(soldier->Speed, other->Speed);
        EXPECT_EQ(soldier->Acceleration, other->Acceleration);
    }
}

}  // namespace
}  // namespace kov::npc
