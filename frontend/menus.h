// The menus' services that other subsystems call or read.
#pragma once

#include <array>
#include <cstdint>

namespace kov::frontend {

// Pixel width of each character in the small menu font, indexed by the character as an unsigned byte;
// 0 until the font is measured.
const std::array<int32_t, 256>& MenuFontWidths();

// Records one glyph's measured width.
void SetMenuFontWidth(unsigned char character, int32_t width);

// Every width back to 0.
void ResetMenuFontWidths();

}  // namespace kov::frontend
