// The SCREENSHOT console command: the back buffer as a 24-bit uncompressed BMP in the first free file of
// "KOV00.bmp" to "KOV99.bmp", whatever the display's pixel format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov::frontend {

// Pixel formats of the display.
inline constexpr int32_t kPixelFormatPalettised = 0;
inline constexpr int32_t kPixelFormat16Bit = 1;
inline constexpr int32_t kPixelFormatTrueColour = 2;  // 24- or 32-bit

// The locked back buffer as the screenshot reads it.
struct BackBufferView {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Pitch = 0;  // bytes from one row to the next
    int32_t PixelFormat = kPixelFormat16Bit;
    int32_t BitsPerPixel = 16;
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;
    const uint8_t* Pixels = nullptr;
    const uint8_t* Palette = nullptr;  // 256 triples of 6-bit components, for the palettised format
};

// The display's back buffer for one shot: locks it and fills the view (false when there is none), then
// unlocks it through the returned view's release once the rows are read.
struct BackBufferSource {
    std::function<bool(BackBufferView&)> lock;
    std::function<void()> unlock;
};
void SetScreenshotBackBufferSource(BackBufferSource source);

// The whole BMP file of a view; empty when the view is not one the converter can read.
std::vector<uint8_t> EncodeScreenshotBmp(const BackBufferView& view);
// The first of "KOV00.bmp".."KOV99.bmp" that cannot be opened for reading; empty when all exist.
std::string FindFreeScreenshotName();

void SCREENSHOT();

// The byte writers of the file's fields.
void PutByte(uint8_t value, std::vector<uint8_t>& stream);
void PutLittleEndian16(uint16_t value, std::vector<uint8_t>& stream);
void PutLittleEndian32(uint32_t value, std::vector<uint8_t>& stream);

}  // namespace kov::frontend
