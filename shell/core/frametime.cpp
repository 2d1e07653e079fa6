/*
 * Keeps the frame clock in one shared state and turns angles at a speed based on it.
 * UpdateFrameCounter, meant to run once per frame, turns the milliseconds since the last update
 * into fixed-point seconds, which the getters and the turning functions then read.
 * ResetFrameCounter should come before the first update, so that it measures from a recent tick.
 */
#include "shell/core/frametime.h"

#include <algorithm>
#include <limits>

#include "platform/platform.h"
#include "shell/core/maths.h"
#include "shell/core/core_test_seam.h"

namespace kov::shell {
namespace {

constexpr int32_t kInitialFrameTime = 4096;  // 1/16 s
constexpr int32_t kMaxFrameTime = 0x4000;    // 0.25 s

struct FrameTimer {
    int32_t frameTime = kInitialFrameTime;
    int32_t realFrameTime = kInitialFrameTime;
    int32_t previousFrameTime = kInitialFrameTime;
    int32_t framesPerSecond = 16;
    int32_t frameCount = 0;
    int32_t frameTimePhase = 0;
    int32_t gameSpeed = kFixedOne;
    uint32_t lastMilliseconds = 0;
};

FrameTimer& Timer() {
    static FrameTimer state;
    return state;
}

}  // namespace

int32_t FrameTime() {
    return Timer().frameTime;
}
int32_t RealFrameTime() {
    return Timer().realFrameTime;
}
int32_t PreviousFrameTime() {
    return Timer().previousFrameTime;
}
int32_t FramesPerSecond() {
    return Timer().framesPerSecond;
}
int32_t FrameCount() {
    return Timer().frameCount;
}
int32_t FrameTimePhase() {
    return Timer().frameTimePhase;
}
int32_t GameSpeed() {
    return Timer().gameSpeed;
}

// Takes effect at the next UpdateFrameCounter; the current frame time is not rescaled.
void SetGameSpeed(int32_t speed) {
    Timer().gameSpeed = speed;
}

// Also restores normal game speed and sets the last tick to 0 without reading the clock, unlike
// ResetFrameCounter, which keeps the speed.
void ResetFrameTime() {
    Timer() = FrameTimer{};
}

void ResetFrameCounter() {
    Timer().lastMilliseconds = platform::GetClock().Milliseconds();
    Timer().frameTime = Timer().realFrameTime = Timer().previousFrameTime = kInitialFrameTime;
    Timer().framesPerSecond = 16;
    Timer().frameCount = 0;
    Timer().frameTimePhase = 0;
}

void UpdateFrameCounter() {
    const uint32_t now = platform::GetClock().Milliseconds();
    // Unsigned difference: the tick count wraps. Two frames in one millisecond count as 1 ms.
    uint32_t elapsed = now - Timer().lastMilliseconds;
    if (elapsed == 0) elapsed = 1;
    Timer().lastMilliseconds = now;
    const int32_t ms = elapsed > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                           ? std::numeric_limits<int32_t>::max()
                           : static_cast<int32_t>(elapsed);

    // Whole frames only: 16 ms gives 62, and a frame longer than a second gives 0.
    Timer().framesPerSecond = 1000 / ms;
    // Must be saved before the next statement overwrites it.
    Timer().previousFrameTime = Timer().frameTime;
    // DivideFixed saturates, so even a frame of days gives the largest time rather than a negative one.
    Timer().realFrameTime = Timer().frameTime = DivideFixed(ms, 1000);
    if (Timer().gameSpeed != kFixedOne)
        Timer().frameTime = MultiplyFixed(Timer().frameTime, Timer().gameSpeed);
    // The cap follows the speed scaling, so a high speed cannot exceed it. The real frame time
    // stays unscaled and uncapped: a frame of 1000 ms leaves 65536 there but 16384 here.
    if (Timer().frameTime > kMaxFrameTime) Timer().frameTime = kMaxFrameTime;
    Timer().frameCount = static_cast<int32_t>(static_cast<uint32_t>(Timer().frameCount) + 1u);
    Timer().frameTimePhase =
        static_cast<int32_t>(static_cast<uint32_t>(Timer().frameTimePhase) + (Timer().frameTime >> 5));
}

uint32_t LastFrameMilliseconds() {
    return Timer().lastMilliseconds;
}

void SetLastFrameMilliseconds(uint32_t milliseconds) {
    Timer().lastMilliseconds = milliseconds;
}

void SetFrameTimeForTesting(int32_t frameTime) {
    Timer().frameTime = frameTime;
}

void SetFrameTimesForTesting(int32_t frameTime, int32_t realFrameTime) {
    Timer().frameTime = frameTime;
    Timer().realFrameTime = realFrameTime;
}

void SetFrameTimePhaseForTesting(int32_t phase) {
    Timer().frameTimePhase = phase;
}

// ---- Angles over time ----------------------------------------------------------------------------------

bool TurnAngleTowards(int32_t& angle, int32_t target, int32_t shift) {
    // A larger shift turns more slowly: frame time 4096 with shift 3 steps 512. The clamp keeps
    // the shift count defined, and 64-bit values keep the sums below from overflowing.
    const int64_t step = FrameTime() >> std::clamp(shift, 0, 31);
    const int64_t cur = angle;
    const int64_t goal = target;
    if (cur == goal) return true;
    int64_t next;
    if (cur < goal) {
        // A full turn is 4096, and the shorter way wins. From 100 to 4000 is 3900 upwards but 196
        // down through zero, so a step of 64 goes to 4132, masked to 36. The max stops a larger
        // step at the goal.
        if (goal - cur > cur + 4096 - goal) {
            next = std::max(cur + 4096 - step, goal) & kAngleMask;
        } else {
            next = std::min(cur + step, goal);
        }
    } else {
        // The mirror case: from 4000 to 100 the angle climbs past 4096, stopping at 4196, which
        // masks to 100.
        if (cur - goal > goal + 4096 - cur) {
            next = std::min(cur + step, goal + 4096) & kAngleMask;
        } else {
            next = std::max(cur - step, goal);
        }
    }
    angle = static_cast<int32_t>(next);
    return next == goal;
}

// An axis with shift 0 stays put and counts as reached. Using &= instead of && lets the later axes
// turn even when an earlier one has not arrived.
bool TurnAnglesTowards(EulerAngles& angles, const EulerAngles& targets, const EulerAngles& shifts) {
    bool reached = true;
    if (shifts.x != 0) reached &= TurnAngleTowards(angles.x, targets.x, shifts.x);
    if (shifts.y != 0) reached &= TurnAngleTowards(angles.y, targets.y, shifts.y);
    if (shifts.z != 0) reached &= TurnAngleTowards(angles.z, targets.z, shifts.z);
    return reached;
}

}  // namespace kov::shell
