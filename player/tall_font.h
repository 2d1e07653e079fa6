// The proportional font the menus draw with: one image of glyph rows, each glyph measured and kerned from
// its own pixels, drawn by adding its light into the locked 16-bit back buffer. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/fonts.h"
#include "render/display.h"
#include "render/images.h"

namespace kov::player {

class TallFont final : public IndexedFont {
public:
    // Glyphs beyond this are outside the font: a taller image keeps its first 255 rows of glyphs.
    static constexpr int32_t kMaxGlyphs = 255;

    // Takes the surface and its restore handle, if any (released with the font); glyph k is character
    // first + k, in rows glyphHeight high.
    TallFont(int index, render::SurfaceHandle surface, int32_t glyphHeight, int32_t spaceWidth, int32_t first,
             render::AwRestoreHandle* restore = nullptr);
    ~TallFont() override;

    void RenderString(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                      const shell::RefCountedString& text) const override;
    void RenderStringUnclipped(GadgetPosition& position, int32_t alpha,
                               const shell::RefCountedString& text) const override;
    void RenderChar(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                    char character) const override;
    void RenderCharUnclipped(GadgetPosition& position, int32_t alpha, char character) const override;

    StringExtent GetStringExtentLimited(const char* text, int maxCharacters) const override;
    StringExtent GetStringExtent(const char* text) const override;
    bool CanRenderChar(char character) const override;
    int32_t GetMaxCharWidth() const override { return imageWidth_; }
    int32_t GetCharWidth(char character) const override;
    int32_t GetLineHeight() const override { return glyphHeight_; }

    // The advance from the character to the next one.
    int32_t GetKernedWidth(char character, char next) const;
    render::SurfaceHandle GetImageSurface() const { return surface_; }
    int32_t GlyphCount() const { return glyphCount_; }

private:
    int32_t GlyphOf(char character) const;  // -1 outside the glyphs
    // The glyph's ink into the locked back buffer, the rows and columns kept inside the clip.
    // rowsFromTop: the shimmer runs down the screen's rows, else down the glyph's from its foot.
    void DrawGlyph(int32_t glyph, int32_t x, int32_t y, const GadgetRectangle& clip, int32_t alpha,
                   bool rowsFromTop) const;
    void RenderText(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha, const char* text) const;

    render::SurfaceHandle surface_;
    render::AwRestoreHandle* restore_;
    int32_t glyphHeight_, spaceWidth_, first_;
    int32_t imageWidth_ = 0, imageHeight_ = 0, glyphCount_ = 0;
    std::vector<int32_t> widths_;
    std::vector<int32_t> kerning_;  // glyphCount x glyphCount
    std::vector<uint8_t> ink_;      // imageWidth x (glyphCount x glyphHeight), 1 where the pixel is ink
    std::vector<uint32_t> source_;  // the same pixels' values
};

// The menus' shimmer: 128 x 128 16.16 factors indexed [a * 128 + b], filled by the menus' graphics, and
// the time it moves with (null: the game phase, which grows by the frame time / 32). Without a table
// every ink pixel adds its light at the full alpha.
void SetTallFontShimmer(const int32_t* table, int32_t (*time)());

// Loads the image (from a loaded fast file when one holds it, else from the file) and puts a new font
// into the slot; the strings are measured for it and the image is kept across a lost display. The slot
// stays as it was when the image does not load.
void CreateTallFont(int index, const char* imagePath, int32_t glyphHeight, int32_t spaceWidth, int32_t first);

}  // namespace kov::player
