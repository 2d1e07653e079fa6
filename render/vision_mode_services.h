// What the screen overlays read of the vision modes and of game time: the current vision mode, the tint
// colour that colours the burning overlay, and the game-time phase the turning overlays follow. Until
// the vision modes are built these only hold what tests and callers set; SetVisionMode and the phase
// setter write the service call log.
#pragma once

#include <cstdint>

namespace kov::render {

// 0 normal, 1 Vrask vision, 2 marine image intensifier, 3 to 5 the Zharkrin's modes.
int32_t VisionMode();
void SetVisionMode(int32_t mode);
// 0xAARRGGBB: 0x80FFFFFF normally, 0x8000FF00 while the marine's intensifier is on.
uint32_t VisionTintColour();
void SetVisionTintColour(uint32_t colour);
// The game-time phase (4096 a turn) the damage and vision overlays and the rope turn with.
int32_t GameTimePhase();
void SetGameTimePhase(int32_t phase);

// Back to the start-up values, for tests.
void ResetVisionModeServices();

}  // namespace kov::render
