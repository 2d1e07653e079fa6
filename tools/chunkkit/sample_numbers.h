// The numbers the sample generators draw: a small linear congruential generator, so that a sample
// depends on nothing but its options (never on the library's random numbers) and a seed always gives
// the same bytes. Each generator mixes its seed its own way, which keeps their images as they were.
#pragma once

#include <cstdint>

namespace kov::chunks {

class SampleNumbers {
public:
    SampleNumbers(uint32_t seed, uint32_t mix, uint32_t offset) : state_(seed * mix + offset) {}

    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int32_t Between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
    }
    // A value from -1 to 1 in steps of 1 / `steps`.
    float Unit(uint32_t steps) {
        return static_cast<float>(Next() % (2 * steps + 1)) / static_cast<float>(steps) - 1.0f;
    }

private:
    uint32_t state_;
};

}  // namespace kov::chunks
