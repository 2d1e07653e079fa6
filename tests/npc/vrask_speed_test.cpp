// The Vrask's sequence speed factors: the four classes by sequence pair, and the health factor with its
// leg wounds.
#include <gtest/gtest.h>

#include "npc/vrask_npc.h"
#include "world/behaviour_kinds.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;

struct FactorRow {
    int32_t bodyKind, type, subtype, expected;
};

class VraskSpeedFactor : public ::testing::TestWithParam<FactorRow> {};

TEST_P(VraskSpeedFactor, FollowsTheClassOfThePair) {
    const FactorRow& row = GetParam();
    const int32_t health = world::FindNPCData(3)->Health << 16;  // full health of a vrask: C gives 1.0
    EXPECT_EQ(npc::SequenceSpeedFactorFor(row.bodyKind, health, 0, row.type, row.subtype), row.expected)
        << "body " << row.bodyKind << " pair " << row.type << "," << row.subtype;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, VraskSpeedFactor,
    ::testing::Values(FactorRow{0, 0, 1, kOne}, FactorRow{1, 0, 1, kOne},       // class A
                      FactorRow{0, 0, 2, kOne}, FactorRow{1, 0, 3, 52428},      // class B by body
                      FactorRow{2, 2, 33, 52428}, FactorRow{0, 2, 16, kOne},
                      FactorRow{0, 0, 4, 0}, FactorRow{0, 2, 17, 0},            // class D
                      FactorRow{0, 2, 36, 0}, FactorRow{0, 1, 15, 0}, FactorRow{0, 3, 11, 0},
                      FactorRow{0, 7, 0, 0}, FactorRow{0, -1, 0, 0},
                      FactorRow{0, 1, 0, kOne},                                 // 0 + 15 = 15: class C
                      FactorRow{1, 1, 2, 52428},                                // 17: class B
                      FactorRow{0, 1, 12, 0},                                   // 12 + 15 = 27: class D
                      FactorRow{0, 3, 6, 0}, FactorRow{0, 3, 2, kOne}, FactorRow{0, 3, 1, kOne}));

TEST(VraskSpeedFactorHealth, HalfHealthAndLegWoundsSlowTheRun) {
    const int32_t full = world::FindNPCData(3)->Health << 16;
    EXPECT_EQ(npc::SequenceSpeedFactorFor(0, full / 2, 0, 0, 0), (kOne / 2 + kOne) / 2);
    EXPECT_EQ(npc::SequenceSpeedFactorFor(0, full, 0x40000, 0, 0), kOne - 21845);
    EXPECT_EQ(npc::SequenceSpeedFactorFor(0, full, 0x300000, 0, 0), kOne - kOne / 4);
    EXPECT_EQ(npc::SequenceSpeedFactorFor(0, full, 0x100000, 0, 0), kOne - kOne / 8);
    // Never below an eighth, then scaled for the larger bodies.
    EXPECT_EQ(npc::SequenceSpeedFactorFor(0, -full, 0x40000, 0, 0), kOne / 8);
    EXPECT_EQ(npc::SequenceSpeedFactorFor(2, -(world::FindNPCData(9)->Health << 16), 0, 0, 0), 6553);
}

}  // namespace
}  // namespace kov::test
