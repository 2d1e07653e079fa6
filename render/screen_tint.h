// The renderer's screen tint: an active flag, a fade level and three colour scales that are multiplied
// into the drawn screen while the tint is active. The morph sequencer darkens the screen through it.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

struct ScreenTint {
    int32_t Active = 0;
    int32_t Fade = 0;  // 16.16, 0..1.0
    int32_t Scale[3] = {shell::kFixedOne, shell::kFixedOne, shell::kFixedOne};
};

ScreenTint& GetScreenTint();
// The tint back to inactive with scales of 1.0, for tests and a new level.
void ResetScreenTint();

}  // namespace kov::render
