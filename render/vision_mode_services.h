// What the screen overlays read of the vision modes and of game time beside the mode itself
// (render/vision_services.h): the tint colour that colours the burning overlay, and the game-time phase
// the turning overlays follow. Until the vision modes are built these only hold what tests and callers
// set; the phase setter writes the service call log.
#pragma once

#include <cstdint>

#include "render/vision_services.h"

namespace kov::render {

// 0xAARRGGBB: 0x80FFFFFF normally, 0x8000FF00 while the marine's intensifier is on.
uint32_t VisionTintColour();
void SetVisionTintColour(uint32_t colour);
// The game-time phase (4096 a turn) the damage and vision overlays and the rope turn with.
int32_t GameTimePhase();
void SetGameTimePhase(int32_t phase);

// Back to the start-up values, for tests.
void ResetVisionModeServices();

}  // namespace kov::render
