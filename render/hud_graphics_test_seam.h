// What tests use to give the HUD drawing images made in code instead of loaded ones. The game does not
// include this header.
#pragma once

#include <cstdint>

#include "render/hud_graphics.h"

namespace kov::render {

void SetHUDImagesForTesting(const HUDImages& images);
void SetHUDNameForTesting(const char* name);
// 0: the scale follows the screen width again.
void SetHUDScaleForTesting(int32_t scale);
// The tracker's base quad on the marine HUD image, as the marine's 3D textures set it up.
void SetUpTrackerForTesting();
// -1: the small font is the loading screen's again.
void SetSmallFontImageForTesting(int32_t image);

}  // namespace kov::render
