// What the lights and decals read of the frame being drawn that the frame and vision code own: the
// player's vision mode, the mirror room's line and the flag of a mirrored copy being drawn, and the
// view shake that explosions set. Least forms: plain values their owners set and read.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

// 0 normal, 1 Vrask, 2 marine intensifier, 3..5 Zharkrin.
int32_t VisionMode();
void SetVisionMode(int32_t mode);
// World x of the mirror line.
int32_t MirrorLineX();
void SetMirrorLineX(int32_t x);
// Set while a reflected copy of a block is drawn.
bool MirrorLightFlag();
void SetMirrorLightFlag(bool on);
// Added to the camera angles of the frame.
shell::EulerAngles& ViewShakeAngles();

// Back to start values, for tests.
void ResetLightViewServices();

}  // namespace kov::render
