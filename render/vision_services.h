// What the renderer reads of the vision modes: the current mode (which also picks the colour set of
// particles and decals) and the flash after a Zharkrin mode change. Least forms until the vision modes
// exist: they keep the values their readers see.
#pragma once

#include <cstdint>

namespace kov::render {

// 0 normal, 1 Vrask vision, 2 marine image intensifier, 3..5 the Zharkrin's modes.
int32_t VisionMode();
void SetVisionMode(int32_t mode);
// 16.16: 1.0 just after a Zharkrin mode change, falling to 0.
int32_t VisionFlash();
void SetVisionFlash(int32_t flash);

void ResetVisionServices();

}  // namespace kov::render
