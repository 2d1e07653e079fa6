// The renderer's values that the console reaches: the settings behind console variables (the sky
// colour is in render/images.h). The detail commands, the shoulder lamp and the save blocks of the
// decals and light elements are in render/detail_levels.h, render/lights.h and render/decals.h.
#pragma once

#include <cstdint>
#include <span>

#include "render/decals.h"
#include "render/detail_levels.h"
#include "render/lights.h"

namespace kov::render {

// Behind console variables and the defaults RegisterGameConsoleVariables sets.
struct RendererSettings {
    int32_t WireframeMode = 0;  // 0 off, 1 environment, 2 objects, 3 everything
    int32_t ShadingFlags[2] = {};
    int32_t ViewScaleFactor = 65536;  // 16.16, of the per-frame camera set-up
};
RendererSettings& GetRendererSettings();

// The settings back to their start values, for tests.
void ResetRenderGameServices();

}  // namespace kov::render
