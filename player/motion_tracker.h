// The marine's motion tracker: a ring sweeping out to 30000 world units that pings when it passes
// something moving, reads the distance of the nearest such thing in four digits and shows up to 10
// fading blips in the player's frame of reference. Run once a frame from the marine's HUD. The values
// live for the program and are not saved. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

inline constexpr int32_t kTrackerRange = 30000;
// A distance times this (16.16) is its fraction of the range: 65536 / 30000.
inline constexpr int32_t kTrackerRangeScale = 143165;
inline constexpr int32_t kMaxTrackerBlips = 10;
// Where a sweep starts, about 1000 world units out.
inline constexpr int32_t kTrackerSweepStart = 2200;

struct TrackerBlip {
    int32_t X = 0, Z = 0;   // world position when found
    int32_t Intensity = 0;  // 16.16, 1.0 when found
};

struct MotionTracker {
    int32_t Sweep = kTrackerSweepStart;  // 16.16 fraction of the range
    int32_t PreviousSweep = kTrackerSweepStart;
    int32_t PauseTimer = 0;  // 16.16 seconds between sweeps
    uint8_t PingPending = 1;
    int32_t TrackerSound = -1;
    int32_t Reading = 0;                     // world units
    std::array<int32_t, 4> ReadingDigits{};  // least significant first
    std::array<TrackerBlip, kMaxTrackerBlips> Blips{};
    int32_t BlipCount = 0;
};
MotionTracker& GetMotionTracker();

// Once a frame: draws the tracker, looks for blips, steps the sweep, draws and fades the blips.
void UpdateMotionTracker();
// Adds the blips the ring found this frame; the raw distance of the nearest new one, or 30000.
int32_t FindMotionTrackerBlips();
bool IsVisibleToMotionTracker(const world::StrategyBlock* block);
// Clears the read-out digits (the marine HUD's set-up).
void ClearMotionTrackerDigits();

// Back to program start, for tests.
void ResetMotionTracker();

}  // namespace kov::player
