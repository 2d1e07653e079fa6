// The renderer's values and services that the console and the save stream reach: the settings behind
// console variables (the sky colour is in render/images.h), the detail commands, the shoulder lamp, and
// the save blocks of the decals and light elements. Least forms until the renderer exists: the settings keep the values their
// readers see, the services write their names to the service call log and the savers write no block.
#pragma once

#include <cstdint>
#include <span>

namespace kov::render {

// Behind console variables and the defaults RegisterGameConsoleVariables sets.
struct RendererSettings {
    int32_t WireframeMode = 0;  // 0 off, 1 environment, 2 objects, 3 everything
    int32_t ShadingFlags[2] = {};
    int32_t ViewScaleFactor = 65536;  // 16.16, of the per-frame camera set-up
};
RendererSettings& GetRendererSettings();

// Every detail setting to its lowest value, applied.
void SetDetailLevelsToMinimum();
// The player's shoulder lamp on or off; refused with a message for species without one.
void ToggleShoulderLamp();

// Type 13: {13, 12 + 128 * count, count} and the decal records.
void SaveDecals();
void LoadDecals(std::span<const uint8_t> block);
// Type 16: the same with 68-byte light elements.
void SaveLightElements();
void LoadLightElements(std::span<const uint8_t> block);

// The settings back to their start values, for tests.
void ResetRenderGameServices();

}  // namespace kov::render
