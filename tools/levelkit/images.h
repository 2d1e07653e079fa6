// Pictures and the image files the game's loaders take: Windows bitmaps (24-bit and 8-bit with a
// colour table), IFF "ILBM" palette images (one version or a "LIST" of versions with different colour
// counts, plain or ByteRun1-packed, optionally with a transparent colour) and the binary portable
// anymaps "P6", "P5" and "P4".
//
// Each encoder has a decoder that reads the file the way the game's loader of that format does (BMP:
// bottom row first, rows padded to 4 bytes; ILBM: big-endian IFF chunks padded to even sizes, plane
// rows of ceil(width / 8) bytes, the largest version within a colour limit; PNM: decimal header numbers
// ended by a line feed), so the tools can check every image they write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kov::levelkit {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row, top row first

    Picture() = default;
    Picture(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    friend bool operator==(const Picture&, const Picture&) = default;
};

using Palette = std::vector<Rgb>;

// 216 colours of a 6 x 6 x 6 cube, then 40 greys: the palette levels use unless they say otherwise.
Palette StandardPalette();
// Each colour scaled by `factor` and held within 0 to 255.
Palette ScalePalette(const Palette& palette, double factor);
// The index of the palette colour nearest to `colour` (squared distance; the first of equals).
int NearestColour(const Palette& palette, Rgb colour);
// Every pixel as the index of its nearest palette colour.
std::vector<uint8_t> QuantisePicture(const Picture& picture, const Palette& palette);

std::vector<uint8_t> EncodeBmp24(const Picture& picture);
std::vector<uint8_t> EncodeBmp8(const Picture& picture, const Palette& palette);

struct IlbmOptions {
    bool packed = true;           // ByteRun1 rows
    int transparentIndex = -1;    // masking 2 with this colour, or none
};
// One "FORM" version per palette (each with as many planes as its colours need); two or more palettes
// make a "LIST" of versions.
std::vector<uint8_t> EncodeIlbm(const Picture& picture, const std::vector<Palette>& palettes, const IlbmOptions& options);

std::vector<uint8_t> EncodePpm(const Picture& picture);
// Grey by the pixels' mean; `maximum` below 256.
std::vector<uint8_t> EncodePgm(const Picture& picture, int maximum = 255);
// Black where a pixel is darker than mid-grey.
std::vector<uint8_t> EncodePbm(const Picture& picture);

// What a decoder found: the picture in colour, and for palette images the palette and indices.
struct DecodedImage {
    Picture picture;
    Palette palette;               // empty for true-colour images
    std::vector<uint8_t> indices;  // one per pixel for palette images
    int transparentIndex = -1;
    int versions = 1;              // ILBM versions in the file
};

// Decodes by the first bytes ("BM", "FORM"/"LIST"/"CAT ", "P6"/"P5"/"P4"); `colourLimit` picks the ILBM
// version as the loader does (0: no limit). Null, with the reason, when the file is not well formed.
std::optional<DecodedImage> DecodeImage(std::span<const uint8_t> file, std::string& why, int colourLimit = 0);

}  // namespace kov::levelkit
