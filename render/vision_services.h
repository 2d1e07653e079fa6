// What the renderer reads of the vision modes: the current mode (which also picks the colour set of
// particles and decals) and the flash after a Zharkrin mode change.
#pragma once

#include "render/vision_modes.h"
