// Pictures for the renderer's tests: read from a surface, written as PNG (to look at) and as plain
// PPM text (the golden copies under tests/render/golden/), and compared with a tolerance.
//
// Goldens are refreshed by running the tests with KOV_REFRESH_GOLDEN=1: each golden comparison then
// writes its picture into the source tree instead of comparing, and the test fails to say so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/display.h"

namespace kov::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB rows, top first
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The picture of a display surface (16 or 32 bits a pixel).
Picture ReadSurface(render::SurfaceHandle surface);
bool WritePng(const Picture& picture, const std::string& path);
std::string ToPpm(const Picture& picture);
std::optional<Picture> FromPpm(const std::string& text);

struct PictureDifference {
    int pixelsBeyond = 0;   // pixels with a channel further off than the tolerance
    int largest = 0;        // the largest channel difference
    double meanChannel = 0; // mean channel difference
};
PictureDifference Compare(const Picture& a, const Picture& b, int channelTolerance);

// The golden picture of that name (tests/render/golden/<name>.ppm), or nothing when missing.
std::optional<Picture> LoadGolden(const std::string& name);
// True when KOV_REFRESH_GOLDEN is set: the picture was written as the new golden.
bool RefreshGolden(const std::string& name, const Picture& picture);
// The largest difference of one channel between two 0x00RRGGBB colours.
int ChannelDistance(uint32_t a, uint32_t b);
// Writes <name>.png in the current folder (the build's test folder), to look at.
void SaveForViewing(const std::string& name, const Picture& picture);

}  // namespace kov::test
