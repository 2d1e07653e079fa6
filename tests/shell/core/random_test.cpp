/*
 * Tests the shell's two additive random generators against a reference model and against pinned
 * numbers. The model keeps its whole history in a growing vector, so a draw is a plain lookup with
 * no wrap-around. The generators under test are global state, so a test seeds them before it
 * relies on their values. Seeding the main generator also reseeds the second one from it, while
 * the second can be reseeded alone, whatever the main one has drawn.
 */
#include "shell/core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace kov::shell {
namespace {

// The recurrence written out as a plain sequence, independent of the ring and its cursors: the seeded
// words, read from the front cursor's word 3 onwards, are x[0..N-1]; then x[n] = x[n-N] + x[n-3].
class ReferenceGenerator {
public:
    ReferenceGenerator(uint32_t seed, size_t length) : length_(length) {
        std::vector<uint32_t> words;
        uint32_t x = seed;
        for (size_t i = 0; i < length; ++i) {
            x = x * 1103515145u + 12345u;
            words.push_back(x);
        }
        // The rotation puts words 0 to 2 at the end, so with length 31 the first draw, at n = 31,
        // adds x[0] and x[28], which are words[3] and words[0].
        for (size_t i = 0; i < length; ++i) x_.push_back(words[(i + 3) % length]);
    }

    int Next() {
        const size_t n = x_.size();
        // The sum wraps modulo 2^32 and goes into the history with its full 32 bits. Only the
        // returned value loses its lowest bit, which keeps it within 0..INT_MAX.
        x_.push_back(x_[n - length_] + x_[n - 3]);
        return static_cast<int>(x_.back() >> 1);
    }

private:
    size_t length_;
    std::vector<uint32_t> x_;
};

// Both reference generators as the start-up seeding leaves them.
struct ReferenceStart {
    explicit ReferenceStart(uint32_t tick) : main(tick, 31), second(0, 13) {
        // 310 draws are thrown away, so the second generator's seed is draw 311 and the first
        // value a caller sees from the main one is draw 312.
        for (int i = 0; i < 310; ++i) main.Next();
        secondSeed = main.Next();
        second = ReferenceGenerator(static_cast<uint32_t>(secondSeed), 13);
        // The second generator drops 26 draws of its own, two rounds of its 13 words; the last is
        // kept to check against the pinned rows.
        for (int i = 0; i < 26; ++i) secondLast = second.Next();
    }
    ReferenceGenerator main;
    ReferenceGenerator second;
    int secondSeed = 0;
    int secondLast = 0;
};

constexpr int kDraws = 10000;

class SeededStart : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SeededStart, BothGeneratorsFollowTheRecurrence) {
    ReferenceStart ref(GetParam());
    SeedFastRandom(GetParam());
    for (int i = 0; i < kDraws; ++i) {
        const int got = FastRandom();
        ASSERT_EQ(got, ref.main.Next()) << "main draw " << i;
        ASSERT_GE(got, 0);
    }
    // The second generator was seeded from the main one's 311th draw and is otherwise untouched.
    for (int i = 0; i < kDraws; ++i) {
        const int got = SeededFastRandom();
        ASSERT_EQ(got, ref.second.Next()) << "second draw " << i;
        ASSERT_GE(got, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, SeededStart, ::testing::Values(0u, 1u, 0x12345678u, 0xFFFFFFFFu));

class SecondSeed : public ::testing::TestWithParam<int> {};

TEST_P(SecondSeed, FollowsTheRecurrenceAndReturnsTheLastWarmUpValue) {
    ReferenceGenerator ref(static_cast<uint32_t>(GetParam()), 13);
    int last = 0;
    for (int i = 0; i < 26; ++i) last = ref.Next();
    // The return value is warm-up draw 26, so the first SeededFastRandom call after it must give
    // draw 27.
    EXPECT_EQ(SetSeededFastRandom(GetParam()), last);
    for (int i = 0; i < kDraws; ++i) {
        const int got = SeededFastRandom();
        ASSERT_EQ(got, ref.Next()) << "draw " << i;
        ASSERT_GE(got, 0);
    }
}

// Negative seeds are taken modulo 2^32, so -1 starts from 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Seeds, SecondSeed, ::testing::Values(0, 1, -1, INT_MIN, INT_MAX, 1222158049));

// Exact values, so a change to the reference above cannot hide a change to the generators.
TEST(Random, PinnedValues) {
    struct Row {
        uint32_t tick;
        int secondLast;
        int main[5];
        int second[5];
    };
    const Row rows[] = {
        {0u,
         1140050554,
         {92412572, 864771177, 877955346, 310921129, 164342041},
         {999868158, 253250280, 1142243969, 2126450485, 1727825908}},
        {1u,
         685796375,
         {2036754429, 629033405, 763631119, 449688882, 1112196118},
         {622577265, 4577173, 1571247999, 1014813295, 684431520}},
        {0xFFFFFFFFu,
         1026437845,
         {295554363, 1100508950, 992279573, 172153376, 1363971611},
         {486992420, 1965603489, 1935989148, 65479977, 1340425451}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tick);
        SeedFastRandom(row.tick);
        for (int v : row.main) EXPECT_EQ(FastRandom(), v);
        for (int v : row.second) EXPECT_EQ(SeededFastRandom(), v);
        // SeedFastRandom is not asked for this value here, so the column pins the reference model
        // instead.
        EXPECT_EQ(ReferenceStart(row.tick).secondLast, row.secondLast);
    }

    EXPECT_EQ(SetSeededFastRandom(0), 1702945809);
    EXPECT_EQ(SeededFastRandom(), 1210198149);
    EXPECT_EQ(SeededFastRandom(), 776971443);
    EXPECT_EQ(SeededFastRandom(), 1199119865);
    EXPECT_EQ(SetSeededFastRandom(-1), 123329049);
    EXPECT_EQ(SeededFastRandom(), 2100364780);
}

TEST(Random, SecondSequenceRepeatsWhateverTheMainGeneratorDoes) {
    for (int seed : {0, 77, -5}) {
        SCOPED_TRACE(seed);
        SetSeededFastRandom(seed);
        std::vector<int> first;
        for (int i = 0; i < 200; ++i) first.push_back(SeededFastRandom());

        // Draws of the main generator and a different amount of them before and during the second run.
        for (int i = 0; i < 1234; ++i) FastRandom();
        SetSeededFastRandom(seed);
        for (int i = 0; i < 200; ++i) {
            // Puts 0 to 6 main draws before each second draw, so state shared between the two
            // would show as a mismatch.
            for (int j = 0; j < i % 7; ++j) FastRandom();
            ASSERT_EQ(SeededFastRandom(), first[i]) << "draw " << i;
        }
    }
}

TEST(Random, SecondGeneratorContinuesWhereTheLastUserLeftIt) {
    SetSeededFastRandom(42);
    std::vector<int> run;
    for (int i = 0; i < 50; ++i) run.push_back(SeededFastRandom());
    SetSeededFastRandom(42);
    for (int i = 0; i < 20; ++i) SeededFastRandom();
    FastRandom();
    // Draws 21 to 50 must carry on from the 20 discarded above, with the main draw in between
    // changing nothing.
    for (int i = 20; i < 50; ++i) EXPECT_EQ(SeededFastRandom(), run[i]);
}

TEST(Random, ResetRandomMatchesSeedZero) {
    SeedFastRandom(0);
    const int main0 = FastRandom();
    const int second0 = SeededFastRandom();
    // Moves both generators away from the seed 0 state, so that ResetRandom has something to undo.
    SeedFastRandom(99);
    FastRandom();
    ResetRandom();
    EXPECT_EQ(FastRandom(), main0);
    EXPECT_EQ(SeededFastRandom(), second0);
}

class FixedClock : public platform::Clock {
public:
    explicit FixedClock(uint32_t ms) : ms_(ms) {}
    uint32_t Milliseconds() override { return ms_; }
    void Sleep(uint32_t) override {}

private:
    uint32_t ms_;
};

TEST(Random, InitialiseSeedsFromTheTickCount) {
    FixedClock clock(0x9ABCDEF0u);
    platform::Services services;
    services.clock = &clock;
    const platform::Services previous = platform::Install(services);
    InitialiseFastRandom();
    // The clock is local to this test, so the previous services go back before it is destroyed.
    platform::Install(previous);

    std::vector<int> main, second;
    for (int i = 0; i < 20; ++i) main.push_back(FastRandom());
    for (int i = 0; i < 20; ++i) second.push_back(SeededFastRandom());
    SeedFastRandom(0x9ABCDEF0u);
    for (int v : main) EXPECT_EQ(FastRandom(), v);
    for (int v : second) EXPECT_EQ(SeededFastRandom(), v);
}

}  // namespace
}  // namespace kov::shell
