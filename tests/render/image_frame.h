// A frame of a level's image, for the image hand-over tests of both displays: the image loaded as a
// texture through the image table, drawn as an upright screen quad and as a quad leaning away, and the
// screenshot of the frame read back as a picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/render/picture.h"

namespace kov::test {

// The demo level's image the frame shows (64 x 64, 24 bits), under the data folder.
inline constexpr const char* kLevelImagePath = "GenG-Tex/demo/crate.BM0";

// The bytes of a file of the data folder (empty when missing).
std::vector<uint8_t> ReadDataFile(const std::string& relative);
// The image as a texture in a new header of the image table, its texture handle fetched; the image
// number, or -1.
int32_t LoadLevelImageTexture(const std::string& relative);
// Draws the image's frame and shows it.
void DrawLevelImageFrame(int32_t image);
// The picture of a 24-bit bottom-up BMP as SCREENSHOT writes it, or nothing when it is not one.
std::optional<Picture> PictureOfScreenshot(const std::vector<uint8_t>& bmp);

}  // namespace kov::test
