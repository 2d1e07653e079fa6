/*
 * Checks the fixed-point maths: 16.16 numbers, in which 65536 is one, and angles of 4096 units to
 * a turn. The tests build on each other: first arithmetic and square roots, then the sine and arc
 * tables, then vectors, then matrices made from those tables, and last turning and
 * point-in-polygon. Exact results are compared where rounding is fixed, and tolerances are used
 * where table steps and rounding add up. Many cases pin the direction of rounding, saturation at
 * the 32-bit limits, or degenerate input such as zero vectors and collinear points.
 */
#include "shell/core/maths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"

namespace kov::shell {
namespace {

// Distance between two angles the short way round.
int AngleError(int a, int b) {
    // Masking wraps negative differences as well: for 10 and 4090, -4080 & 4095 is 16. The other
    // way round gives 4080, which the next line folds to 16.
    int d = (a - b) & 4095;
    return d > 2048 ? 4096 - d : d;
}

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, int tolerance) {
    // The tolerance applies to each component, not to the distance between the vectors.
    if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance &&
        std::abs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within " << tolerance
           << " of (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Any row number other than 0 or 1 gives the third row.
Vector3 Row(const Matrix3& m, int row) {
    if (row == 0) return {m.m11, m.m12, m.m13};
    if (row == 1) return {m.m21, m.m22, m.m23};
    return {m.m31, m.m32, m.m33};
}

// Rows of unit length, mutually perpendicular and right-handed (row0 x row1 = row2).
void ExpectRotation(const Matrix3& m, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        // A unit row has length 65536; the tolerance absorbs the rounding of table values and
        // products.
        EXPECT_NEAR(Magnitude(Row(m, i)), 65536, tolerance) << "row " << i;
        for (int j = i + 1; j < 3; ++j) {
            EXPECT_NEAR(DotProduct(Row(m, i), Row(m, j)), 0, tolerance) << "rows " << i << ", " << j;
        }
    }
    Vector3 cross;
    // The cross product rules out mirrored matrices, which would pass the length and right-angle
    // checks above.
    CrossProduct(Row(m, 0), Row(m, 1), cross);
    EXPECT_TRUE(Near(cross, Row(m, 2), tolerance));
}

constexpr Matrix3 kIdentity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};

// ---- Fixed point ----------------------------------------------------------------------------------------

struct BinaryCase {
    // The operands and the result are raw 16.16 integers, so 32768 stands for one half.
    int32_t a, b, expected;
};

TEST(MathsFixed, MultiplyFixedRoundsTowardsMinusInfinityAndKeepsLowWord) {
    // The 64-bit product is shifted right by 16, which rounds down: -1 * 1 gives -1. For 65535 *
    // 65535 the product 4294836225 over 65536 is just above 65534, and the fraction is dropped.
    const BinaryCase cases[] = {
        {65536, 65536, 65536},
        {-1, 1, -1},  // floor, not truncation towards zero
        {1, -1, -1},
        {-65536, 32768, -32768},
        {3 * 65536, 32768, 98304},
        {65535, 65535, 65534},
        {0x7fffffff, 0x7fffffff, -65536},  // the product's low 32 bits after the shift
        {INT32_MIN, 65536, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MultiplyFixed(c.a, c.b), c.expected) << c.a << " * " << c.b;
    }
}

TEST(MathsFixed, DivideFixedTruncatesTowardsZero) {
    // The dividend is scaled by 65536 before dividing: 1 / 3 is 65536 / 3 = 21845.3, cut to 21845,
    // and -1 / 3 gives -21845. This differs from MultiplyFixed, which rounds negatives down. A
    // zero divisor gives the limit with the sign of the dividend.
    const BinaryCase cases[] = {
        {-1, 65536 * 2, 0},
        {65536, 65536 * 2, 32768},
        {-3 * 65536, 2 * 65536, -98304},
        {1, 3, 21845},
        {-1, 3, -21845},
        {65536, 100, 42949672},
        {400, 1000, 26214},
        // Outside the contract the quotient saturates instead of trapping or wrapping.
        {5, 0, INT32_MAX},
        {-5, 0, INT32_MIN},
        {0x7fffffff, 1, INT32_MAX},
        {INT32_MIN, 1, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DivideFixed(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(MathsFixed, MultiplyAddDivideUsesExactProducts) {
    struct Case {
        int32_t a, b, c, d, e, expected;
    };
    // Computes (a * b + c * d) / e, truncating towards zero: (6 + 20) / 2 = 13, and -7 / 2 = -3.
    // In the fourth row the two products sum to 2^63, one more than a signed 64-bit integer holds,
    // and the quotient -2^32 is held at INT32_MIN. Division by zero gives the upper limit for a
    // positive sum.
    const Case cases[] = {
        {2, 3, 4, 5, 2, 13},
        {-7, 1, 0, 0, 2, -3},
        {0x40000000, 4, 0x40000000, 4, 8, 0x40000000},                       // products beyond 32 bits
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},  // sum of 2^63
        {1, 1, 1, 1, 0, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MultiplyAddDivide(c.a, c.b, c.c, c.d, c.e), c.expected);
    }
}

TEST(MathsFixed, SixtyFourBitHelpers) {
    Int64Words p;
    Multiply32To64(-3, 5, p);
    // -15 as two words: the low word is 2^32 - 15 and the high word carries the sign as -1.
    EXPECT_EQ(p.low, 0xfffffff1u);
    EXPECT_EQ(p.high, -1);
    EXPECT_EQ(p.Value(), -15);

    Multiply32To64(INT32_MIN, INT32_MIN, p);
    EXPECT_EQ(p.Value(), int64_t{1} << 62);

    // Carry from the low word into the high word, and back out of it.
    Int64Words acc{0xffffffffu, 0};
    // The first argument is the accumulator. Adding 1 to a full low word must clear it and raise
    // the high word; adding -1 then borrows back.
    Add64(acc, Int64Words::From(1));
    EXPECT_EQ(acc.low, 0u);
    EXPECT_EQ(acc.high, 1);
    Add64(acc, Int64Words::From(-1));
    EXPECT_EQ(acc.Value(), 0xffffffffLL);

    EXPECT_EQ(Divide64By32(Int64Words::From(int64_t{1} << 40), 1 << 20), 1 << 20);
    // Truncates towards zero, as MultiplyAddDivide does.
    EXPECT_EQ(Divide64By32(Int64Words::From(-7), 2), -3);
    // The true quotient is 2^63, far beyond 32 bits, so it is held at the limit. A zero divisor is
    // held there as well.
    EXPECT_EQ(Divide64By32(Int64Words::From(INT64_MIN), -1), INT32_MAX);
    EXPECT_EQ(Divide64By32(Int64Words::From(1), 0), INT32_MAX);

    // The low word compares unsigned, the high word signed.
    const struct {
        int64_t a, b;
        int expected;
    } compares[] = {
        {0x80000000LL, 0x7fffffffLL, 1}, {-1, 0, -1}, {int64_t{1} << 32, 0xffffffffLL, 1},
        {INT64_MIN, INT64_MAX, -1},      {42, 42, 0},
    };
    // In the first pair a signed comparison of the low words would give the opposite answer, since
    // 0x80000000 would count as negative. In the third the high word must win over a larger low
    // word.
    for (const auto& c : compares) {
        EXPECT_EQ(Compare64(Int64Words::From(c.a), Int64Words::From(c.b)), c.expected) << c.a << " " << c.b;
    }
}

TEST(MathsFixed, SquareRoot32RoundsInSinglePrecision) {
    // The result is the nearest integer, not the floor: the root of 3 is 1.73 and gives 2, while
    // the root of 6 is 2.45 and gives 2. Negative input gives 0.
    const struct {
        int32_t x, expected;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 2},
        {6, 2},
        {15, 4},
        {16, 4},
        {2147483647, 46341},
        {-4, 0},
        // n*n + n has a root just below n + 1/2, which single precision rounds to exactly n + 1/2:
        // the tie then goes to the even neighbour.
        {46339 * 46339 + 46339, 46340},
        {46338 * 46338 + 46338, 46338},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SquareRoot32(c.x), c.expected) << c.x;
    }
}

// ---- Tables ---------------------------------------------------------------------------------------------

TEST(MathsTables, SineAndCosineAtTheQuarterTurns) {
    EXPECT_EQ(SineTable[0], 0);
    // The positive peak is stored as 65535, although the negative one is -65536 and CosineTable[0]
    // is 65536. Matrix tests with quarter turns therefore expect 65535 in places.
    EXPECT_EQ(SineTable[1024], 65535);
    EXPECT_EQ(SineTable[2048], 0);
    EXPECT_EQ(SineTable[3072], -65536);
    EXPECT_EQ(CosineTable[0], 65536);
    EXPECT_EQ(CosineTable[1024], 0);
    EXPECT_EQ(CosineTable[2048], -65536);
    // This entry is -1 and not 0, unlike the cosine at the other quarter turn.
    EXPECT_EQ(CosineTable[3072], -1);
}

TEST(MathsTables, StoredExceptionsToTheFloorRule) {
    // Entries that differ from the floor of the exact value; 1024, for example, would be 65536 by
    // that rule. The two tables must not be derived from one another by a shift of 1024 either:
    // CosineTable[0] is 65536 but SineTable[1024] is 65535.
    const std::pair<int, int> sine[] = {{1024, 65535},  {2076, -2814},  {2270, -21889}, {2468, -39362},
                                        {2616, -50146}, {3753, -32914}, {3794, -29287}};
    const std::pair<int, int> cosine[] = {{1052, -2814},  {1246, -21889}, {1444, -39362}, {2729, -32914},
                                          {2770, -29287}, {3100, 2813},   {3116, 4419},   {3182, 11005},
                                          {3294, 21888},  {3492, 39361},  {3640, 50145}};
    for (auto [i, v] : sine) EXPECT_EQ(SineTable[i], v) << i;
    for (auto [i, v] : cosine) EXPECT_EQ(CosineTable[i], v) << i;
    EXPECT_EQ(ArcTanTable[70], 173);
}

TEST(MathsTables, EveryEntryIsWithinTwoOfTheExactValue) {
    constexpr double kTurn = 2.0 * std::numbers::pi;
    for (int i = 0; i < kAngleTableSize; ++i) {
        // ASSERT stops at the first bad entry, so a broken table does not print thousands of
        // failures.
        ASSERT_NEAR(SineTable[i], 65536.0 * std::sin(kTurn * i / 4096.0), 2.0) << i;
        ASSERT_NEAR(CosineTable[i], 65536.0 * std::cos(kTurn * i / 4096.0), 2.0) << i;
    }
    for (int k = -2048; k < 2048; ++k) {
        // The wide tolerance is needed near the ends, where the arc cosine is steep. For k = 2047
        // the exact angle is about 20.4 units and the stored entry is 0.
        ASSERT_NEAR(ArcCosTable[k + kArcTableOffset], std::acos(k / 2048.0) * 4096.0 / kTurn, 21.0) << k;
        ASSERT_NEAR(ArcSinTable[k + kArcTableOffset], std::asin(k / 2048.0) * 4096.0 / kTurn, 21.0) << k;
    }
    for (int k = 0; k < kArcTanTableSize; ++k) {
        // The entries are cut to whole units, so an error of almost one unit is normal, and the
        // margin leaves room for an entry that is a full unit low.
        ASSERT_NEAR(ArcTanTable[k], std::atan(k / 256.0) * 4096.0 / kTurn, 1.01) << k;
    }
    EXPECT_EQ(ArcCosTable[0], 2047);
    EXPECT_EQ(ArcCosTable[kArcTableOffset], 1024);
    EXPECT_EQ(ArcCosTable[kArcTableSize - 1], 0);
    EXPECT_EQ(ArcSinTable[0], -1023);
    EXPECT_EQ(ArcSinTable[kArcTableSize - 1], 1023);
    // The last entry is for 255/256, not for 1, so it stays below the 512 units of an eighth of a
    // turn.
    EXPECT_EQ(ArcTanTable[255], 510);
}

// Entries worked out apart from the generator: floor(65536 sin(2 pi i / 4096)) and the like, by hand.
TEST(MathsTables, EntriesWorkedOutByHand) {
    // The entries are rounded down, negative ones included: at 3500 the sine is stored as -51912,
    // the integer below the exact value.
    const struct {
        int i;
        int32_t sine, cosine;
    } angles[] = {{1, 100, 65535},    {100, 10013, 64766},  {341, 32738, 56772}, {512, 46340, 46340},
                  {1000, 65491, 2412}, {2000, 4821, -65359}, {3500, -51912, 40002}};
    for (const auto& a : angles) {
        EXPECT_EQ(SineTable[a.i], a.sine) << a.i;
        EXPECT_EQ(CosineTable[a.i], a.cosine) << a.i;
    }
    // Arc cosine and arc sine of k / 2048, in 4096ths of a turn: acos(1/2) = 682.7, asin(-1/2) = -341.3.
    const struct {
        // Negative k is stored from the start of the table, so kArcTableOffset is added before
        // indexing. The arc sine of -1/2 is -341.3 and is stored as -342, rounded down.
        int k;
        int16_t arcCos, arcSin;
    } arcs[] = {{1024, 682, 341}, {-1024, 1365, -342}, {1, 1023, 0}, {1000, 691, 332}};
    for (const auto& a : arcs) {
        EXPECT_EQ(ArcCosTable[a.k + kArcTableOffset], a.arcCos) << a.k;
        EXPECT_EQ(ArcSinTable[a.k + kArcTableOffset], a.arcSin) << a.k;
    }
    // atan(k / 256): atan(1/2) = 302.0 units.
    EXPECT_EQ(ArcTanTable[1], 2);
    EXPECT_EQ(ArcTanTable[128], 302);
    EXPECT_EQ(ArcTanTable[200], 432);
    // 65536 / sin, truncated towards zero: 2^32 / 46340 = 92683.4; sin(3584) is -46341: -92681.4.
    BuildOneOverSinTable();
    EXPECT_EQ(GetOneOverSin(512), 92683);
    EXPECT_EQ(GetOneOverSin(3584), -92681);
}

TEST(MathsTables, OneOverSin) {
    BuildOneOverSinTable();
    EXPECT_EQ(GetOneOverSin(0), 42949672);  // a zero sine is taken as 100
    EXPECT_EQ(GetOneOverSin(2048), 42949672);
    // 2^32 / 65535 is just above 65537, a result of the sine peak being stored as 65535. The
    // negative peak is exact and gives -65536.
    EXPECT_EQ(GetOneOverSin(1024), 65537);
    EXPECT_EQ(GetOneOverSin(3072), -65536);
    EXPECT_EQ(GetOneOverSin(1), 42949672);
    EXPECT_EQ(GetOneOverSin(4096 + 1024), 65537);  // masked
    for (int i = 0; i < kAngleTableSize; ++i) {
        // Works out each entry again from its definition, including the replacement that avoids
        // dividing by zero.
        const int32_t s = SineTable[i] == 0 ? 100 : SineTable[i];
        ASSERT_EQ(OneOverSinTable()[i], DivideFixed(65536, s)) << i;
    }
}

TEST(MathsTables, ArcCosAndArcSinClampAndMask) {
    // A 16.16 argument maps to table index argument / 32, so 32768 reads k = 1024. Arguments
    // beyond one in either direction are clamped to the ends of the table. ArcSin then wraps
    // negative angles into 0 to 4095: the stored -1023 comes back as 3073.
    const struct {
        int32_t (*f)(int32_t);
        const char* name;
        int32_t argument, expected;
    } cases[] = {
        {ArcCos, "ArcCos", 65536, 0},
        {ArcCos, "ArcCos", 65535, 0},
        {ArcCos, "ArcCos", INT32_MAX, 0},
        {ArcCos, "ArcCos", -65536, 2047},
        {ArcCos, "ArcCos", INT32_MIN, 2047},
        {ArcCos, "ArcCos", 0, 1024},
        {ArcSin, "ArcSin", 65536, 1023},
        {ArcSin, "ArcSin", -65536, 3073},
        {ArcSin, "ArcSin", 0, 0},
        {ArcSin, "ArcSin", -32768, 3754},  // -30 degrees comes back as 4096 - 342
        {ArcSin, "ArcSin", 32768, 341},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.f(c.argument), c.expected) << c.name << "(" << c.argument << ")";
    }
}

TEST(MathsTables, ArcTanEdgeCases) {
    // The arguments are y first, then x, and results lie in 0 to 4095. Equal sizes give exactly
    // 512 within a quadrant, but a ratio just below one reads the last table entry, 510. So
    // INT32_MAX over INT32_MIN gives 2048 - 510 = 1538, and INT32_MIN over INT32_MAX gives 3072 +
    // 510 = 3582.
    const struct {
        int32_t y, x, expected;
    } cases[] = {
        {0, 0, 1024},  // x = 0 takes the vertical branch
        {5, 5, 512},
        {-5, -5, 2560},
        {5, -5, 1536},
        {-5, 5, 3584},
        {7, 0, 1024},
        {-7, 0, 3072},
        {0, 9, 0},
        {0, -9, 2048},
        {1 << 24, (1 << 24) + 1, 510},  // y * 256 needs more than 32 bits
        {INT32_MIN, INT32_MAX, 3582},
        {INT32_MAX, INT32_MIN, 1538},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArcTan(c.y, c.x), c.expected) << "ArcTan(" << c.y << ", " << c.x << ")";
    }
}

TEST(MathsTables, ArcTanInvertsTheSineTableAllRound) {
    // The octant index is truncated and steps 2.5 units near the axes.
    for (int a = 0; a < 4096; ++a) {
        const int32_t r = ArcTan(SineTable[a], CosineTable[a]);
        // AngleError is needed because an angle near 0 may come back as one near 4095.
        ASSERT_LE(AngleError(r, a), 3) << a << " came back as " << r;
        ASSERT_TRUE(r >= 0 && r < 4096);
    }
}

// ---- Vectors --------------------------------------------------------------------------------------------

TEST(MathsVectors, DotAndCrossProducts) {
    const Vector3 x{65536, 0, 0}, y{0, 65536, 0}, z{0, 0, 65536};
    EXPECT_EQ(DotProduct(x, x), 65536);
    EXPECT_EQ(DotProduct(x, y), 0);
    // The sum is shifted down once and rounds towards minus infinity, so a tiny negative product
    // gives -1, not 0.
    EXPECT_EQ(DotProduct({-1, 0, 0}, {1, 0, 0}), -1);
    EXPECT_EQ(DotProduct({32768, 32768, 32768}, {65536, -131072, 65536}), 0);
    EXPECT_EQ(VectorDotProduct({100, 200, 300}, {65536, 32768, -65536}),
              DotProduct({100, 200, 300}, {65536, 32768, -65536}));

    Vector3 c;
    // The result goes into the last argument. The axes follow the right-hand rule, and swapping
    // the operands flips the sign.
    CrossProduct(x, y, c);
    EXPECT_EQ(c, z);
    CrossProduct(y, x, c);
    EXPECT_EQ(c, (Vector3{0, 0, -65536}));
    CrossProduct(y, z, c);
    EXPECT_EQ(c, x);
    CrossProduct(z, x, c);
    EXPECT_EQ(c, y);
    EXPECT_EQ(CrossProductMagnitude(x, y), 65536);
    EXPECT_EQ(CrossProductMagnitude(x, x), 0);
}

TEST(MathsVectors, MagnitudeAndDistance) {
    const struct {
        Vector3 v;
        int32_t expected;
    } cases[] = {
        {{3, 4, 0}, 5},
        {{0, 0, 0}, 0},
        {{1, 1, 0}, 1},
        {{1, 1, 1}, 2},
        {{-100000, 100000, 100000}, 173205},
        {{0, 0, -65536}, 65536},
        {{INT32_MAX, INT32_MAX, INT32_MAX}, INT32_MAX},  // beyond 32 bits: held at the limit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Magnitude(c.v), c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
    // The difference is (3, 4, 12), whose length is exactly 13.
    EXPECT_EQ(VectorDistance({1, 2, 3}, {4, 6, 15}), 13);
    // The difference needs 33 bits; it must not wrap to a short distance.
    EXPECT_EQ(VectorDistance({INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}), INT32_MAX);
}

TEST(MathsVectors, NormaliseScalesToUnitLengthAndLeavesZeroAlone) {
    const struct {
        Vector3 v, expected;
    } cases[] = {
        {{3, 4, 0}, {39322, 52429, 0}},   {{0, -5, 0}, {0, -65536, 0}}, {{1, 1, 1}, {37837, 37837, 37837}},
        {{1000000, 0, 0}, {65536, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Vector3 v = c.v;
        Normalise(v);
        EXPECT_EQ(v, c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
    }

    FloatVector3 f{3.0f, 0.0f, -4.0f};
    NormaliseFloatVector(f);
    EXPECT_FLOAT_EQ(f.x, 0.6f);
    EXPECT_FLOAT_EQ(f.y, 0.0f);
    EXPECT_FLOAT_EQ(f.z, -0.8f);
    FloatVector3 zero{};
    NormaliseFloatVector(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(MathsVectors, MakeNormal) {
    const struct {
        Vector3 p0, p1, p2, expected;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 65536}},
        {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {0, 0, -65536}},
        {{500000, -500000, 7}, {500010, -500000, 7}, {500000, -500000, 27}, {0, -65536, 0}},
        {{1, 1, 1}, {2, 2, 2}, {5, 5, 5}, {0, 0, 0}},  // collinear: no plane, zero rather than NaN
        {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {0, 0, 0}},
        {{0, 0, 0}, {3, 0, 0}, {0, 0, 4}, {0, -65536, 0}},
    };
    for (const auto& c : cases) {
        // Starts with junk so that the zero results prove that the output is written for
        // degenerate triangles too.
        Vector3 n{1, 2, 3};
        MakeNormal(c.p0, c.p1, c.p2, n);
        EXPECT_EQ(n, c.expected);
    }
}

TEST(MathsVectors, ApproximateDistances) {
    // The values fit the largest component plus a quarter of the others, without a square root: 10
    // + 8/4 = 12. With (1, 2, -30) the quarter is cut to nothing and 30 remains.
    EXPECT_EQ(ApproximateMagnitude({10, 4, 4}), 12);
    EXPECT_EQ(ApproximateMagnitude({-4, -10, 4}), 12);
    EXPECT_EQ(ApproximateMagnitude({1, 2, -30}), 30);
    EXPECT_EQ(ApproximateMagnitude({0, 0, 0}), 0);
    // The result is scaled by about three and ignores z. It fits three times the larger difference
    // plus the smaller, 3 * 4 + 3 = 15, where the true distance is 5. Such values should be
    // compared with each other, not with real lengths.
    EXPECT_EQ(ApproximateDistance2d({0, 0, 99}, {3, -4, -99}), 15);
    EXPECT_EQ(ApproximateDistance2d({-3, 4, 0}, {0, 0, 0}), 15);
    // The same step is applied again to the flat result and three times the height: 3 * 15 + 6 =
    // 51. This makes the 3D form about nine times the true distance, a different scale from the 2D
    // one.
    EXPECT_EQ(ApproximateDistance3d({0, 0, 0}, {3, -4, 2}), 51);  // d = 15, dz = 6
    EXPECT_EQ(ApproximateDistance3d({0, 0, 0}, {1, 0, 10}), 3 + 30 + 60);
}

TEST(MathsVectors, CopyAddSubtractTakeTheTargetLast) {
    const Vector3 a{1, -2, 3};
    Vector3 b{10, 20, 30};
    AddVector(a, b);
    EXPECT_EQ(b, (Vector3{11, 18, 33}));
    // The first vector is taken away from the second, which undoes the addition above.
    SubtractVector(a, b);
    EXPECT_EQ(b, (Vector3{10, 20, 30}));
    // Source and target may be the same vector.
    SubtractVector(b, b);
    EXPECT_EQ(b, (Vector3{0, 0, 0}));
    Vector3 d;
    // Gives first minus second: 5 - 1, 5 + 2 and 5 - 3.
    MakeVectorDifference({5, 5, 5}, a, d);
    EXPECT_EQ(d, (Vector3{4, 7, 2}));
    CopyVector(a, d);
    EXPECT_EQ(d, a);
}

// ---- Matrices -------------------------------------------------------------------------------------------

TEST(MathsMatrices, EulerMatrixOfQuarterTurns) {
    const struct {
        EulerAngles angles;
        Matrix3 expected;
    } cases[] = {
        {{0, 0, 0}, kIdentity},
        {{1024, 0, 0}, {65536, 0, 0, 0, 0, -65535, 0, 65535, 0}},
        {{0, 1024, 0}, {0, 0, 65535, 0, 65536, 0, -65535, 0, 0}},
        {{0, 0, 1024}, {0, -65535, 0, 65535, 0, 0, 0, 0, 65536}},
    };
    for (const auto& c : cases) {
        Matrix3 m;
        CreateEulerMatrix(c.angles, m);
        EXPECT_EQ(m, c.expected) << c.angles.x << " " << c.angles.y << " " << c.angles.z;
    }
    // A quarter turn about y takes x to z.
    Matrix3 m;
    CreateEulerMatrix({0, 1024, 0}, m);
    Vector3 v{65536, 0, 0};
    // Vectors are multiplied as rows, so a unit x axis comes out as the first row of the matrix.
    RotateVector(v, m);
    EXPECT_EQ(v, (Vector3{0, 0, 65535}));
}

TEST(MathsMatrices, EulerMatricesAreRotationsAndTheTransposeUndoesThem) {
    const Vector3 vectors[] = {{10000, 0, 0}, {0, -20000, 0}, {12345, -6789, 30000}};
    // The steps do not divide 4096, so the grid meets many table entries besides the quarter
    // turns: 20 * 14 * 11 = 3080 matrices.
    for (int x = 0; x < 4096; x += 211) {
        for (int y = 0; y < 4096; y += 307) {
            for (int z = 0; z < 4096; z += 401) {
                Matrix3 m;
                CreateEulerMatrix({x, y, z}, m);
                ExpectRotation(m, 6);
                Matrix3 t = m;
                // The transpose of a rotation is its inverse, so rotating by it must bring the
                // vector back to within rounding.
                TransposeMatrix(t);
                for (const Vector3& v : vectors) {
                    Vector3 r;
                    RotateAndCopyVector(v, r, m);
                    EXPECT_NEAR(Magnitude(r), Magnitude(v), 8);
                    RotateVector(r, t);
                    ASSERT_TRUE(Near(r, v, 8)) << x << " " << y << " " << z;
                }
            }
        }
    }
}

TEST(MathsMatrices, MatrixToEulerRoundTrip) {
    // Away from the poles (cos x at least 0.2) the angles come back within two units.
    int worst = 0;
    for (int x = -900; x <= 900; x += 9) {
        for (int y = 0; y < 4096; y += 97) {
            for (int z = 0; z < 4096; z += 89) {
                // Negative x is wrapped into the table range first: -900 becomes 3196.
                const EulerAngles e{x & 4095, y, z};
                Matrix3 m;
                CreateEulerMatrix(e, m);
                // MatrixToEuler expects the transpose of what CreateEulerMatrix makes. Without
                // this step the angles would not come back.
                TransposeMatrix(m);
                EulerAngles r;
                MatrixToEuler(m, r);
                const int error =
                    std::max({AngleError(r.x, e.x), AngleError(r.y, e.y), AngleError(r.z, e.z)});
                worst = std::max(worst, error);
                ASSERT_LE(error, 2) << e.x << " " << e.y << " " << e.z << " gave " << r.x << " " << r.y << " "
                                    << r.z;
                // The results must also be wrapped, which AngleError alone would not notice.
                ASSERT_TRUE(r.x >= 0 && r.x < 4096 && r.y >= 0 && r.y < 4096 && r.z >= 0 && r.z < 4096);
            }
        }
    }
    EXPECT_LE(worst, 2);

    // With cos x < 0 the result is folded: 2048 - x, y and z turned by half a turn.
    for (int x : {1500, 2000, 2500}) {
        // The folded angles describe the same rotation: x = 1500 comes back near 548, y = 300 near
        // 2348 and z = 700 near 2748. Code that compares angles directly must allow for this.
        const EulerAngles e{x, 300, 700};
        Matrix3 m;
        CreateEulerMatrix(e, m);
        TransposeMatrix(m);
        EulerAngles r;
        MatrixToEuler(m, r);
        EXPECT_LE(AngleError(r.x, 2048 - x), 2) << x;
        EXPECT_LE(AngleError(r.y, 300 + 2048), 2) << x;
        EXPECT_LE(AngleError(r.z, 700 + 2048), 2) << x;
    }
}

TEST(MathsMatrices, MatrixToEulerSpecialMatrices) {
    // Starts with junk so that the zeros prove that all three angles are written.
    EulerAngles r{9, 9, 9};
    MatrixToEuler(kIdentity, r);
    EXPECT_EQ(r, (EulerAngles{0, 0, 0}));

    Matrix3 pole = kIdentity;
    // 65500 is slightly less than one but is already treated as a pole: x becomes exactly three
    // quarters of a turn and z is set to 0.
    pole.m32 = 65500;
    MatrixToEuler(pole, r);
    EXPECT_EQ(r.x, 3072);
    EXPECT_EQ(r.z, 0);

    // At the poles only y - z survives, and it comes back as y.
    for (int x : {1024, 3072}) {
        for (int y = 0; y < 4096; y += 128) {
            Matrix3 m;
            CreateEulerMatrix({x, y, 0}, m);
            TransposeMatrix(m);
            MatrixToEuler(m, r);
            // At the poles x is exact, not merely close, since it is assigned and not looked up
            // from a rounded entry.
            EXPECT_EQ(r.x, x);
            EXPECT_EQ(r.z, 0);
            EXPECT_LE(AngleError(r.y, y), 2) << x << " " << y;
        }
    }
}

TEST(MathsMatrices, MatrixMultiplyAppliesTheSecondMatrixFirst) {
    const EulerAngles pairs[][2] = {
        {{300, 0, 0}, {0, 700, 0}}, {{0, 0, 1024}, {1024, 0, 0}}, {{123, 2345, 3456}, {4000, 50, 999}}};
    const Vector3 v{10000, 20000, -5000};
    for (const auto& pair : pairs) {
        Matrix3 a, b, out;
        CreateEulerMatrix(pair[0], a);
        CreateEulerMatrix(pair[1], b);
        // With row vectors, v * out equals (v * b) * a, so the second argument acts first.
        MatrixMultiply(a, b, out);

        Vector3 viaOut = v, viaBoth = v;
        RotateVector(viaOut, out);
        RotateVector(viaBoth, b);
        RotateVector(viaBoth, a);
        // The tolerance covers rounding, which happens once more when two rotations are applied in
        // turn.
        EXPECT_TRUE(Near(viaOut, viaBoth, 6));

        // The other order differs for these rotations, so the check above has teeth.
        Vector3 reversed = v;
        RotateVector(reversed, a);
        RotateVector(reversed, b);
        EXPECT_FALSE(Near(viaOut, reversed, 100));

        // out may be either input.
        Matrix3 inA = a, inB = b;
        // The inputs must be fully read before the output is written, or a partly overwritten
        // matrix would enter the later sums.
        MatrixMultiply(inA, b, inA);
        MatrixMultiply(a, inB, inB);
        EXPECT_EQ(inA, out);
        EXPECT_EQ(inB, out);
    }
    Matrix3 m;
    CreateEulerMatrix({100, 200, 300}, m);
    Matrix3 out;
    // Multiplying by 65536 and shifting back by 16 loses nothing, so the identity gives an exact
    // result on either side.
    MatrixMultiply(m, kIdentity, out);
    EXPECT_EQ(out, m);
    MatrixMultiply(kIdentity, m, out);
    EXPECT_EQ(out, m);
}

TEST(MathsMatrices, TransposeCopyAndLocalFrame) {
    Matrix3 m{1, 2, 3, 4, 5, 6, 7, 8, 9};
    TransposeMatrix(m);
    EXPECT_EQ(m, (Matrix3{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    Matrix3 copy;
    CopyMatrix(m, copy);
    EXPECT_EQ(copy, m);

    // A point placed in a frame comes back in its local coordinates.
    const Vector3 origin{1000, -2000, 300000};
    const Vector3 local{5000, 600, -7000};
    for (const EulerAngles& e :
         {EulerAngles{0, 0, 0}, EulerAngles{0, 1024, 0}, EulerAngles{321, 1234, 3999}}) {
        Matrix3 frame;
        CreateEulerMatrix(e, frame);
        Vector3 world;
        // Local to world is a rotation by the frame followed by adding its origin.
        // TransformToLocalFrame must undo both in the opposite order.
        RotateAndCopyVector(local, world, frame);
        AddVector(origin, world);
        Vector3 back;
        TransformToLocalFrame(world, back, origin, frame);
        EXPECT_TRUE(Near(back, local, 6));
    }
}

// The kept row is left exactly as it was (drift in its length included); the other two are rebuilt as
// unit rows perpendicular to it and to each other, right-handed.
void ExpectOrthonormalised(const Matrix3& before, const Matrix3& after, int kept) {
    EXPECT_EQ(Row(after, kept), Row(before, kept)) << "kept row " << kept;
    for (int i = 0; i < 3; ++i) {
        if (i != kept) {
            // The kept row is left out here because it is not rescaled and may be off unit length.
            EXPECT_NEAR(Magnitude(Row(after, i)), 65536, 3) << "row " << i;
        }
        for (int j = i + 1; j < 3; ++j) {
            EXPECT_NEAR(DotProduct(Row(after, i), Row(after, j)), 0, 4) << "rows " << i << ", " << j;
        }
    }
    Vector3 normal;
    // MakeNormal rescales the cross product, so the drifted length of the kept row does not affect
    // this check of handedness.
    MakeNormal(Vector3{}, Row(after, 0), Row(after, 1), normal);
    EXPECT_TRUE(Near(normal, Row(after, 2), 4));
}

TEST(MathsMatrices, OrthonormaliseKeepsTheRightRowAndRepairsTheOthers) {
    const struct {
        Matrix3 m;
        int kept;
    } cases[] = {
        {{65536, 300, 0, 300, 65536, 0, 0, 0, 65536}, 0},       // rows 0 and 1 the most skewed
        {{65536, 0, 400, 0, 65536, 0, 400, 0, 65536}, 0},       // rows 0 and 2
        {{65536, 0, 0, 0, 65536, 500, 0, 500, 65536}, 1},       // rows 1 and 2
        {{65536, -300, 0, -300, 65536, 0, 0, 0, 65536}, 1},     // all dots at or below zero: the last branch
        {{65540, 10, -20, -15, 65530, 30, 25, -35, 65545}, 0},  // small drift, rows 0 and 2 lead
    };
    for (const auto& c : cases) {
        Matrix3 m = c.m;
        OrthonormaliseMatrix(m);
        ExpectOrthonormalised(c.m, m, c.kept);
        // The rows must be repaired near where they were; a matrix that was orthonormal but turned
        // elsewhere would fail here.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(Row(m, i), Row(c.m, i), 1000)) << "row " << i;
    }
    // Drifted rotations are put back close to where they were.
    for (const EulerAngles& e : {EulerAngles{500, 1500, 2500}, EulerAngles{3000, 100, 1800}}) {
        Matrix3 rotation;
        CreateEulerMatrix(e, rotation);
        Matrix3 drifted = rotation;
        drifted.m12 += 200;
        drifted.m21 += 150;
        drifted.m33 -= 100;
        Matrix3 m = drifted;
        OrthonormaliseMatrix(m);
        // Which row is kept depends on the drift, so it is found as the one that came through
        // unchanged. None at all would mean that the matrix was rebuilt whole.
        int kept = -1;
        for (int i = 0; i < 3; ++i) {
            if (Row(m, i) == Row(drifted, i)) kept = i;
        }
        ASSERT_NE(kept, -1);
        ExpectOrthonormalised(drifted, m, kept);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(Row(m, i), Row(rotation, i), 400));
    }
}

TEST(MathsMatrices, MakeMatrixFromDirection) {
    Matrix3 m;
    MakeMatrixFromDirection({0, 0, 65536}, m);
    EXPECT_EQ(m, kIdentity);
    MakeMatrixFromDirection({65536, 0, 0}, m);
    // The direction becomes the third row. The first row lies in the horizontal plane, so its y is
    // 0, and the second completes the right-handed set.
    EXPECT_EQ(m, (Matrix3{0, 0, -65536, 0, 65536, 0, 65536, 0, 0}));

    Vector3 d{20000, -30000, 50000};
    Normalise(d);
    MakeMatrixFromDirection(d, m);
    ExpectRotation(m, 4);
    EXPECT_EQ(Row(m, 2), d);
    EXPECT_EQ(m.m12, 0);

    // Straight up or down there is no horizontal row of the direction's own: the x axis serves, and the
    // result is still a rotation facing the direction (a bolt fired at a target overhead flies up).
    MakeMatrixFromDirection({0, -65536, 0}, m);
    EXPECT_EQ(m, (Matrix3{65536, 0, 0, 0, 0, 65536, 0, -65536, 0}));
    ExpectRotation(m, 0);
    MakeMatrixFromDirection({0, 65536, 0}, m);
    EXPECT_EQ(Row(m, 2), (Vector3{0, 65536, 0}));
    ExpectRotation(m, 0);
}

TEST(MathsMatrices, QuaternionToMatrix) {
    Matrix3 m;
    // The order is w, x, y, z, with 65536 as one, so this is no rotation at all.
    QuaternionToMatrix({65536, 0, 0, 0}, m);
    EXPECT_EQ(m, kIdentity);
    // A quarter turn about z.
    QuaternionToMatrix({46341, 0, 0, 46341}, m);
    EXPECT_EQ(m, (Matrix3{0, -65536, 0, 65536, 0, 0, 0, 0, 65536}));
    // Half a turn about x.
    QuaternionToMatrix({0, 65536, 0, 0}, m);
    EXPECT_EQ(m, (Matrix3{65536, 0, 0, 0, -65536, 0, 0, 0, -65536}));

    // Unit quaternions give rotations.
    const Quaternion quaternions[] = {{32768, 32768, 32768, 32768}, {60000, 10000, -20000, 16000}};
    for (Quaternion q : quaternions) {
        const double n =
            std::sqrt(double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
        // Scaled to unit length in doubles before rounding, since the conversion needs a unit
        // quaternion. The second one has length 66000, so its w goes from 60000 to about 59578.
        q = {int32_t(std::lround(q.w * 65536.0 / n)), int32_t(std::lround(q.x * 65536.0 / n)),
             int32_t(std::lround(q.y * 65536.0 / n)), int32_t(std::lround(q.z * 65536.0 / n))};
        QuaternionToMatrix(q, m);
        ExpectRotation(m, 8);
    }
}

// ---- Turning --------------------------------------------------------------------------------------------

class MathsTurning : public ::testing::Test {
protected:
    // The frame time set by these tests is shared state, so it is reset for the tests that follow.
    void TearDown() override { ResetFrameCounter(); }
};

TEST_F(MathsTurning, TurnAngleTowards) {
    const struct {
        int32_t start, target, frameTime, shift, expected;
        bool reached;
    } cases[] = {
        {4000, 100, 0x4000, 0, 100, true},  // the short way passes through 0
        {4000, 100, 50, 0, 4050, false},      {4090, 10, 50, 0, 10, true},
        {100, 4000, 50, 0, 50, false},  // down through 0
        {100, 4000, 0x4000, 0, 4000, true},   {10, 4090, 50, 0, 4090, true},
        {100, 2148, 10, 0, 110, false},   // exactly half a turn: upwards
        {2148, 100, 10, 0, 2138, false},  // and from above, downwards
        {1000, 1200, 0x4000, 6, 1200, true},  {1000, 1200, 0x4000, 8, 1064, false},
        {1200, 1000, 0x4000, 8, 1136, false}, {500, 500, 0x4000, 0, 500, true},
        {0, 2047, 100, 0, 100, false},        {0, 2049, 100, 0, 3996, false},
    };
    for (const auto& c : cases) {
        SetFrameTimeForTesting(c.frameTime);
        int32_t angle = c.start;
        EXPECT_EQ(TurnAngleTowards(angle, c.target, c.shift), c.reached) << c.start << " -> " << c.target;
        EXPECT_EQ(angle, c.expected) << c.start << " -> " << c.target;
    }
}

TEST_F(MathsTurning, TurnAnglesTowardsSkipsZeroShifts) {
    SetFrameTimeForTesting(0x4000);
    EulerAngles angles{100, 200, 300};
    // y has shift 0: left alone and counted as reached.
    EXPECT_TRUE(TurnAnglesTowards(angles, {150, 999, 250}, {4, 0, 4}));
    EXPECT_EQ(angles, (EulerAngles{150, 200, 250}));

    angles = {100, 200, 300};
    // With shift 8, y moves by 64 to 264, well short of 999, so the whole call reports false.
    EXPECT_FALSE(TurnAnglesTowards(angles, {150, 999, 250}, {4, 8, 4}));
    EXPECT_EQ(angles, (EulerAngles{150, 264, 250}));  // every component moved, none skipped after a miss

    angles = {0, 0, 0};
    EXPECT_TRUE(TurnAnglesTowards(angles, {1, 2, 3}, {0, 0, 0}));
    EXPECT_EQ(angles, (EulerAngles{0, 0, 0}));
}

// ---- Point in polygon -----------------------------------------------------------------------------------

TEST(MathsGeometry, PointInSquare) {
    const int32_t square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    // The same square with a third int per vertex, read with a stride of 3.
    const int32_t square3[] = {0, 0, 77, 10, 0, -5, 10, 10, 123, 0, 10, 9};
    const struct {
        int32_t x, y;
        bool inside;
    } cases[] = {
        {5, 5, true},   {1, 9, true},   {5, 0, true},   {10, 5, true},   {10, 0, true},   // y = 0 and x = 10
        {5, 10, false}, {0, 5, false},  {0, 0, false},  {10, 10, false}, {0, 10, false},  // y = 10 and x = 0
        {15, 5, false}, {-1, 5, false}, {5, -1, false}, {5, 11, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointInPolygon({c.x, c.y, 0}, square, 4, 2), c.inside) << c.x << ", " << c.y;
        EXPECT_EQ(PointInPolygon({c.x, c.y, 0}, square3, 4, 3), c.inside) << c.x << ", " << c.y;
    }
    // Fewer than three vertices enclose nothing, and a null vertex array is answered with false.
    EXPECT_FALSE(PointInPolygon({5, 5, 0}, square, 2, 2));
    EXPECT_FALSE(PointInPolygon({5, 5, 0}, square, 0, 2));
    EXPECT_FALSE(PointInPolygon({5, 5, 0}, nullptr, 4, 2));
}

TEST(MathsGeometry, PointInPolygonSlopedEdgesAtEveryScale) {
    const struct { int32_t scale; } scales[] = {{1}, {1000}, {100000}};
    for (const auto& s : scales) {
        // Triangle (0,0), (10,0), (0,10) at the given scale; the hypotenuse edges need 64-bit products
        // once the scale passes 46340.
        const int32_t k = s.scale;
        const int32_t triangle[] = {0, 0, 10 * k, 0, 0, 10 * k};
        EXPECT_TRUE(PointInPolygon({2 * k, 2 * k, 0}, triangle, 3, 2)) << k;
        EXPECT_FALSE(PointInPolygon({6 * k, 6 * k, 0}, triangle, 3, 2)) << k;
        // The hypotenuse is x + y = 10k. These two points have sums one below and one above it, so
        // the test must be exact at each scale.
        EXPECT_TRUE(PointInPolygon({5 * k, 5 * k - 1, 0}, triangle, 3, 2)) << k;
        EXPECT_FALSE(PointInPolygon({5 * k, 5 * k + 1, 0}, triangle, 3, 2)) << k;
    }
    // Corners 2^32 apart: inside where x + y < -1.
    const int32_t huge[] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    EXPECT_TRUE(PointInPolygon({0, -10, 0}, huge, 3, 2));
    EXPECT_FALSE(PointInPolygon({0, 10, 0}, huge, 3, 2));

    // A concave polygon: a U shape open at the top (high y).
    const int32_t u[] = {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};
    EXPECT_TRUE(PointInPolygon({5, 20, 0}, u, 8, 2));
    EXPECT_TRUE(PointInPolygon({25, 20, 0}, u, 8, 2));
    EXPECT_FALSE(PointInPolygon({15, 20, 0}, u, 8, 2));
    EXPECT_TRUE(PointInPolygon({15, 5, 0}, u, 8, 2));
}

}  // namespace
}  // namespace kov::shell
