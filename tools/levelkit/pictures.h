// The pictures of the data set, drawn in code from a catalogue of named descriptions (data/images/
// pictures.txt): patterns (bricks, plates, checks, stripes, noise, gradients, rings, scan lines),
// glyph sheets of the tools' own stroke font, digit sheets, and text written over any of them. The
// same description and seed always draw the same pixels.
//
// The catalogue also lists the image files to write that no level or model names (HUD pictures,
// fonts, menu pictures and format samples): each a path in the data folder, a picture and a format.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/levelkit/images.h"
#include "tools/levelkit/level_source.h"

namespace kov::levelkit {

struct PictureDesc : Named {
    int width = 64;
    int height = 64;
    std::string pattern = "solid";
    Rgb colour{128, 128, 128};
    Rgb colour2{64, 64, 64};
    int cellWidth = 16;
    int cellHeight = 16;
    uint32_t seed = 1;
    int noise = 0;        // +- this much random brightness on every pixel
    bool vertical = false;
    int phase = 0;        // scan-line and ring pictures: an offset, for the frames of an animation
    int firstChar = 32;   // glyph sheets: the character in the first cell
    std::string text;     // written over the pattern
    Rgb textColour{255, 255, 255};
    int textX = 2, textY = 2, textSize = 8;
};

enum class ImageFormat { Bmp24, Bmp8, Ilbm, IlbmVersions, Ppm, Pgm, Pbm };
const char* ImageFormatName(ImageFormat format);
bool ParseImageFormat(const std::string& word, ImageFormat& format);

struct ImageFileDesc : Named {
    std::string path;  // in the data folder, with "/" separators
    std::string picture;
    ImageFormat format = ImageFormat::Bmp24;
    bool transparent = false;  // ILBM: the picture's colour at (0, 0) becomes the transparent colour
    bool packed = true;
};

class PictureCatalogue {
public:
    // Reads a catalogue; false with the error for a bad line.
    bool Load(std::string_view text, const std::string& file, SourceError& error);

    const PictureDesc* Find(const std::string& name) const;
    const std::vector<ImageFileDesc>& Files() const { return files_; }
    // The picture drawn; a name the catalogue lacks is a programming error of the caller.
    const Picture& Draw(const std::string& name) const;

private:
    std::vector<PictureDesc> pictures_;
    std::vector<ImageFileDesc> files_;
    mutable std::map<std::string, Picture> drawn_;
};

// Draws a description.
Picture DrawPicture(const PictureDesc& desc);

// Writes text in the stroke font with its top-left corner at (x, y), `size` pixels a character cell.
void DrawText(Picture& picture, const std::string& text, int x, int y, int size, Rgb colour);

// Whether the stroke font has a glyph for the character (letters of either case are one glyph).
bool HasGlyph(char c);

// The bytes of a picture in a format, 8-bit formats in the standard palette; `transparent` makes the
// colour of pixel (0, 0) the transparent colour of an ILBM file.
std::vector<uint8_t> EncodePicture(const Picture& picture, ImageFormat format, bool transparent = false,
                                   bool packed = true, const Palette* palette = nullptr);

}  // namespace kov::levelkit
