// What the screen overlays read of game time beside the vision modes (render/vision_modes.h, whose tint
// colour colours the burning overlay): the game-time phase the turning overlays follow. Until game time
// drives it, it holds what tests and callers set; the setter writes the service call log.
#pragma once

#include <cstdint>

#include "render/vision_modes.h"

namespace kov::render {

// The game-time phase (4096 a turn) the damage and vision overlays and the rope turn with.
int32_t GameTimePhase();
void SetGameTimePhase(int32_t phase);

// Back to the start-up values, for tests.
void ResetVisionModeServices();

}  // namespace kov::render
