// What tests use to reach inside the core services. The game does not include this header.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kov::shell {

// Puts one language text in the table, for tests of the texts' users; ids outside 1..1416 are ignored.
void SetTextStringForTesting(int id, std::string text);

// Sets FrameTime directly, so that time-based code runs without a clock.
void SetFrameTimeForTesting(int32_t frameTime);
// Sets FrameTime and RealFrameTime, for code that reads both (the game clock runs on the real time).
void SetFrameTimesForTesting(int32_t frameTime, int32_t realFrameTime);
// Sets the running FrameTimePhase, for pictures drawn at a chosen moment of game time.
void SetFrameTimePhaseForTesting(int32_t phase);

// Puts the one-over-sine table back as a test found it (a copy of OneOverSinTable); extra values are ignored.
void SetOneOverSinTableForTesting(std::span<const int32_t> values);

}  // namespace kov::shell
