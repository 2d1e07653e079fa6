// The game's two additive lagged random generators.
//
// FastRandom is the main generator, seeded once at start-up from the tick count. SeededFastRandom is a
// small second generator that callers reseed with a known value when a sequence must repeat exactly on
// every machine (star field, burst patterns and gibbing whose seeds travel to network peers, respawn
// choice). Both return 31-bit values. Main thread only.
#pragma once

#include <cstdint>

namespace kov::shell {

// Seeds the main generator from the platform clock's tick count; called once by the start-up sequence.
void InitialiseFastRandom();

// The whole of InitialiseFastRandom's seeding from a given tick count, so tests and scenario runs can
// start from a known state. Also reseeds the second generator from the main one.
void SeedFastRandom(uint32_t tick);

// 0..2147483647: the next value of the main generator.
int FastRandom();

// Reseeds the second generator; returns the last of the 26 warm-up values, which callers ignore.
int SetSeededFastRandom(int seed);

// 0..2147483647: the next value of the second generator.
int SeededFastRandom();

// Returns both generators to the state SeedFastRandom(0) leaves, for tests.
void ResetRandom();

}  // namespace kov::shell
