// The player's vision modes: the current mode and its companions (the Zharkrin's loop sound and flash,
// the tint of the burning overlay), the per-frame pass each species' HUD runs, the keys that change the
// mode, the species view set-up at level start, and the pacing of DirectX releases.
//
// Modes: 0 normal, 1 Vrask vision, 2 marine image intensifier, 3..5 the Zharkrin's three modes. A
// species only ever enters its own. Main thread only.
#pragma once

#include <cstdint>


namespace kov::render {

inline constexpr int32_t kVisionNormal = 0;
inline constexpr int32_t kVisionVrask = 1;
inline constexpr int32_t kVisionIntensifier = 2;
inline constexpr int32_t kVisionZharkrinHeat = 3;
inline constexpr int32_t kVisionZharkrinElectric = 4;
inline constexpr int32_t kVisionZharkrinTech = 5;

inline constexpr uint32_t kVisionTintNormal = 0x80FFFFFFu;
inline constexpr uint32_t kVisionTintIntensifier = 0x8000FF00u;

// The sounds of the modes.
inline constexpr int32_t kZharkrinVisionLoopSound = 122;
inline constexpr int32_t kZharkrinVisionChangeSound = 18;
inline constexpr int32_t kIntensifierOnSound = 182;
inline constexpr int32_t kIntensifierOffSound = 183;
// Language texts of the intensifier's messages.
inline constexpr int32_t kIntensifierOnText = 1036;
inline constexpr int32_t kIntensifierOffText = 1037;

int32_t VisionMode();
// Only the save stream and tests set the mode directly; the key handling below changes it otherwise.
void SetVisionMode(int32_t mode);
int32_t& VisionLoopSound();
// 16.16, 1.0 right after a Zharkrin mode change, fading to 0.
int32_t VisionFlash();
void SetVisionFlash(int32_t flash);
// 0xAARRGGBB; its colour tints the burning overlay.
uint32_t VisionTintColour();
int32_t SpeciesKeyLatch();

// The per-frame passes each species' HUD runs, alive or dead.
void HandleZharkrinVisionModes();
void HandleMarineVisionToggle();
void HandleVraskVisionToggle();
// A frame in which the Zharkrin's vision key was pressed: 0 -> 3 -> 4 -> 5 -> 0.
void CycleZharkrinVisionMode();

// Release kinds 0..4: waits until the delay the previous and this kind need has passed.
void WaitForReleasePacing(int32_t kind);
// Milliseconds a release of this kind waits after one of the previous kind; 0 for kinds outside 0..4.
int32_t ReleasePacingDelay(int32_t previous, int32_t kind);

// Back to the state at program start, for tests.
void ResetVisionModes();
inline void ResetVisionServices() {
    ResetVisionModes();
}

}  // namespace kov::render
