// The renderer's values and services that the console and the save stream reach: the settings behind
// console variables, the sky colour, the detail commands, the shoulder lamp, and the save blocks of the
// decals and light elements. Least forms until the renderer exists: the settings keep the values their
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

// Read by the cloud and sky drawing; each level start sets them from the level's environment settings.
struct SkyColour {
    int32_t Red = 200;
    int32_t Green = 200;
    int32_t Blue = 200;
    int32_t Stars = 0;
};
SkyColour& GetSkyColour();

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

// The settings and the sky back to their start values, for tests.
void ResetRenderGameServices();

}  // namespace kov::render
