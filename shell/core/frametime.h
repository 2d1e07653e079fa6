// The frame timer: how long the last frame took, in 16.16 seconds, from the platform clock.
//
// UpdateFrameCounter runs once a frame after the flip; ResetFrameCounter restarts the measurement
// (game start, after loading, while the game is inactive) so that a long pause never becomes one frame.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::shell {

// The last frame's duration after the game-speed factor, 16.16 seconds, at most 0x4000 (0.25 s).
int32_t FrameTime();
// The last frame's duration before the game-speed factor, 16.16 seconds.
int32_t RealFrameTime();
// FrameTime of the frame before.
int32_t PreviousFrameTime();
// 1000 / milliseconds of the last frame.
int32_t FramesPerSecond();
// Frames since the last reset.
int32_t FrameCount();
// Running sum of FrameTime >> 5; masked to 0..4095 it serves as a slowly turning angle.
int32_t FrameTimePhase();
// 16.16 factor applied to each frame's time; 1.0 by default.
int32_t GameSpeed();

void SetGameSpeed(int32_t speed);

// Restarts the measurement from now: every frame time 1/16 s, 16 frames a second, counts cleared.
void ResetFrameCounter();
// Measures the frame that just ended.
void UpdateFrameCounter();
// Every value as at program start (the game speed 1.0 included), without reading the clock, for tests.
void ResetFrameTime();

// The clock reading the next frame is measured from; a wait that must not count as frame time moves it
// on by the wait's length.
uint32_t LastFrameMilliseconds();
void SetLastFrameMilliseconds(uint32_t milliseconds);

// ---- Angles over time ----------------------------------------------------------------------------------

// Moves angle towards target, the short way round, by FrameTime() >> shift; true once it is there.
bool TurnAngleTowards(int32_t& angle, int32_t target, int32_t shift);
// TurnAngleTowards on each component whose shift is nonzero (zero leaves it alone, counted as reached);
// true when all three are there.
bool TurnAnglesTowards(EulerAngles& angles, const EulerAngles& targets, const EulerAngles& shifts);

}  // namespace kov::shell
