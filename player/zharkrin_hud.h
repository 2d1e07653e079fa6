// The Zharkrin's HUD: three columns of large digits (health, field charge, the speargun's rounds), the
// gauge bar standing on its in-view weapon, the triple lock-on sight of the shoulder weapon with its
// lock sounds, and the four zoom levels stepped by the player's keys. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace kov::player {

inline constexpr std::array<float, 4> kZoomLevels = {1.0f, 0.4f, 0.1f, 0.02f};
// A new or lost target starts the lock from here (16.16, about 0.56 s at 3 a second).
inline constexpr int32_t kLockStart = 0x1AAAA;

struct ZharkrinHUDState {
    // 16.16, 0 locked. No lock before the first target: a first target never sounds the lock tone.
    int32_t LockTimer = kLockStart;
    int32_t SightAngle = 0;  // 0..4095
    int32_t LockSound = -1;
    bool ZoomTransitionActive = false;
    float ZoomTransitionFraction = 0.0f;
};
ZharkrinHUDState& GetZharkrinHUDState();

// The digit gauges (from the HUD, when the read-outs show).
void DrawZharkrinHUDNumbers();
// The gauge bar on the in-view weapon, every frame of the Zharkrin's HUD.
void DrawZharkrinGauge();
// The lock tone, the sight triangles and the crosshair quad.
void UpdateZharkrinTargetLock();
// Once a frame from the Zharkrin's input, after the keys stepped the wanted zoom level.
void AdjustZharkrinZoom();
// Stops the lock sound if one plays (the other species' HUDs).
void StopZharkrinLockSound();

// The Zharkrin view's zoom factor and selected zoom level, kept in saved games.
struct ZharkrinZoom {
    float Factor = 1.0f;
    int32_t Level = 0;
};
ZharkrinZoom& GetZharkrinZoom();

// Back to program start, for tests (the zoom, which saved games keep, stays).
void ResetZharkrinHUD();

}  // namespace kov::player
