/*
 * Runs two lagged additive generators that share one algorithm but differ in ring size. Seeding
 * fills a ring by a linear congruential step and then discards values to mix it. Seeding the main
 * ring also reseeds the second from its next output, so a sequence that must repeat needs its own
 * SetSeededFastRandom call after that.
 */
#include "shell/core/random.h"

#include "platform/platform.h"

namespace kov::shell {
namespace {

// The seeding step's multiplier differs from the common 1103515245; sequences depend on it.
constexpr uint32_t kSeedMultiplier = 1103515145u;
constexpr uint32_t kSeedIncrement = 12345u;
constexpr int kMainWords = 31;
constexpr int kSecondWords = 13;
constexpr int kCursorGap = 3;
constexpr int kMainWarmUp = 310;
constexpr int kSecondWarmUp = 26;

template <int N>
struct Ring {
    uint32_t word[N] = {};
    int front = kCursorGap;
    int rear = 0;

    void Seed(uint32_t x) {
        for (uint32_t& w : word) {
            x = x * kSeedMultiplier + kSeedIncrement;
            w = x;
        }
        front = kCursorGap;
        rear = 0;
    }

    int Step() {
        // front runs three places ahead of rear, so the new word is the sum of those made N and 3
        // steps earlier.
        word[front] += word[rear];
        // Dropping the lowest bit keeps the result non-negative as an int.
        const int result = static_cast<int>(word[front] >> 1);
        if (++front == N) {
            front = 0;
            // When front wraps, rear is at N - 3, so it cannot wrap in the same step.
            ++rear;
        } else if (++rear == N) {
            rear = 0;
        }
        return result;
    }
};

struct RandomState {
    Ring<kMainWords> main;
    Ring<kSecondWords> second;
};

RandomState& State() {
    static RandomState state;
    return state;
}

}  // namespace

void SeedFastRandom(uint32_t tick) {
    State().main.Seed(tick);
    for (int i = 0; i < kMainWarmUp; ++i) State().main.Step();
    SetSeededFastRandom(FastRandom());
}

void InitialiseFastRandom() {
    SeedFastRandom(platform::GetClock().Milliseconds());
}

int FastRandom() {
    return State().main.Step();
}

int SetSeededFastRandom(int seed) {
    State().second.Seed(static_cast<uint32_t>(seed));
    int last = 0;
    for (int i = 0; i < kSecondWarmUp; ++i) last = State().second.Step();
    return last;
}

int SeededFastRandom() {
    return State().second.Step();
}

void ResetRandom() {
    SeedFastRandom(0);
}

}  // namespace kov::shell
