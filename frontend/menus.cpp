#include "frontend/menus.h"

namespace kov::frontend {
namespace {

std::array<int32_t, 256>& Widths() {
    static std::array<int32_t, 256> widths{};
    return widths;
}

}  // namespace

const std::array<int32_t, 256>& MenuFontWidths() { return Widths(); }

void SetMenuFontWidth(unsigned char character, int32_t width) { Widths()[character] = width; }

void ResetMenuFontWidths() { Widths().fill(0); }

}  // namespace kov::frontend
