// What the lights read of the frame being drawn that the frame code owns: the mirror room's line, the
// flag of a mirrored copy being drawn, and the view shake that explosions set. Least forms: plain
// values their owners set and read. The vision mode is in render/vision_services.h.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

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
