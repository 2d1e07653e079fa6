/*
 * Measures a font image's glyphs from their pixels and draws text by adding light to the back
 * buffer. CreateTallFont loads the surface and hands it to a TallFont, whose constructor locks it
 * once, copies the pixels into ink_ and source_, and derives widths_ and kerning_ from them.
 * Drawing reads those copies, not the surface. The back buffer must already be locked when text is
 * drawn, or nothing appears; RenderCharUnclipped alone takes the lock itself. The pen advances by
 * the same widths that the extents add up, so measured and drawn text agree.
 */
#include "player/tall_font.h"

#include <algorithm>
#include <cstring>

#include "render/image_loader.h"
#include "render/images.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile.h"
#include "shell/core/frametime.h"

namespace kov::player {
namespace {

// One instance serves every TallFont. The table is kept by pointer, so it must stay alive for as
// long as text is drawn with it.
struct ShimmerState {
    const int32_t* table = nullptr;
    int32_t (*time)() = nullptr;
};

ShimmerState& Shimmer() {
    static ShimmerState state;
    return state;
}

// Any size other than 4 bytes is handled as a 16-bit pixel. The memcpy avoids an unaligned or
// wrongly typed read.
uint32_t ReadPixel(const uint8_t* row, int32_t x, int bytes) {
    if (bytes == 4) {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
}

void WritePixel(uint8_t* row, int32_t x, int bytes, uint32_t value) {
    if (bytes == 4) {
        std::memcpy(row + x * 4, &value, 4);
    } else {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(row + x * 2, &v, 2);
    }
}

// Adds the source's light scaled by factor (16.16) into the destination, each channel saturating.
uint32_t AddLight(uint32_t destination, uint32_t source, int64_t factor, const platform::PixelLayout& layout) {
    // Bits outside the three colour masks keep the destination's value.
    uint32_t out = destination & ~(layout.redMask | layout.greenMask | layout.blueMask);
    for (uint32_t mask : {layout.redMask, layout.greenMask, layout.blueMask}) {
        // Each channel is added in place, without shifting it down. With mask 0x07E0, destination
        // 0x0600 and source 0x0400 at factor 65536, the sum 0x0A00 exceeds the mask and becomes
        // 0x07E0. The final mask drops fractions that the scaling pushed into the channel below:
        // 0x0020 at half strength is 0x0010, which adds nothing.
        const uint64_t sum = (destination & mask) + ((static_cast<uint64_t>(source & mask) * factor) >> 16);
        out |= sum > mask ? mask : static_cast<uint32_t>(sum) & mask;
    }
    return out;
}

}  // namespace

void SetTallFontShimmer(const int32_t* table, int32_t (*time)()) {
    Shimmer() = {table, time};
}

TallFont::TallFont(int index, render::SurfaceHandle surface, int32_t glyphHeight, int32_t spaceWidth, int32_t first,
                   render::AwRestoreHandle* restore)
    : IndexedFont(index),
      surface_(surface),
      restore_(restore),
      glyphHeight_(std::max(glyphHeight, 1)),
      spaceWidth_(spaceWidth),
      first_(first) {
    imageWidth_ = surface ? render::SurfaceWidth(surface) : 0;
    imageHeight_ = surface ? render::SurfaceHeight(surface) : 0;
    // An incomplete row of pixels at the foot of the image makes no glyph. The height was raised
    // to at least 1, so the division is defined.
    glyphCount_ = std::min(imageHeight_ / glyphHeight_, kMaxGlyphs);
    if (imageHeight_ / glyphHeight_ > kMaxGlyphs) {
        shell::LogDxErrorString("TallFont: the image has more glyph rows than the font holds", __LINE__,
                                __FILE_NAME__);
    }
    // The key value 0 agrees with the ink test below, where a zero pixel is empty.
    const int32_t key = surface ? render::SetSurfaceColourKey(surface, 0) : render::DD_OK;
    if (key != render::DD_OK) shell::LogDxError(key, __LINE__, __FILE_NAME__);

    const int32_t rows = glyphCount_ * glyphHeight_;
    ink_.assign(static_cast<size_t>(imageWidth_) * static_cast<size_t>(rows), 0);
    source_.assign(ink_.size(), 0);
    // The full image width stands in until a glyph is measured, and remains if the pixels can't be
    // read.
    widths_.assign(static_cast<size_t>(glyphCount_), imageWidth_);
    bool read = false;
    render::LockedPixels locked;
    if (surface) {
        const int32_t result = render::LockSurface(surface, locked);
        if (result == render::DD_OK && locked.pixels) {
            const int bytes = platform::BytesPerPixel(render::SurfacePixelFormat(surface));
            // The locked area may be smaller than the reported size; pixels beyond it stay 0,
            // without ink.
            const int32_t w = std::min(imageWidth_, locked.width);
            for (int32_t y = 0; y < std::min(rows, locked.height); ++y) {
                const uint8_t* row = locked.pixels + static_cast<ptrdiff_t>(y) * locked.pitch;
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t v = ReadPixel(row, x, bytes);
                    source_[static_cast<size_t>(y) * imageWidth_ + x] = v;
                    ink_[static_cast<size_t>(y) * imageWidth_ + x] = v != 0;
                }
            }
            read = true;
            const int32_t unlock = render::UnlockSurface(surface);
            if (unlock != render::DD_OK) {
                shell::LogDxError(unlock, __LINE__, __FILE_NAME__);
                // A failed unlock sends the font to the unmeasured widths, though the ink already
                // copied is still drawn.
                read = false;
            }
        } else {
            shell::LogDxError(result, __LINE__, __FILE_NAME__);
        }
    }
    auto inkAt = [&](int32_t glyph, int32_t r, int32_t x) {
        return ink_[static_cast<size_t>(glyph * glyphHeight_ + r) * imageWidth_ + x] != 0;
    };
    kerning_.assign(static_cast<size_t>(glyphCount_) * glyphCount_, 0);
    if (read) {
        // First and last ink column of every pixel row. The defaults keep empty rows from pushing
        // glyphs apart: an empty row on the right glyph gives at most (imageWidth - 1) -
        // imageWidth + 1 = 0, and one on the left glyph at most 1.
        std::vector<int32_t> leftmost(static_cast<size_t>(rows), imageWidth_), rightmost(static_cast<size_t>(rows), 0);
        for (int32_t g = 0; g < glyphCount_; ++g) {
            int32_t highest = 0;
            for (int32_t r = 0; r < glyphHeight_; ++r) {
                const size_t row = static_cast<size_t>(g * glyphHeight_ + r);
                for (int32_t x = 0; x < imageWidth_; ++x) {
                    if (inkAt(g, r, x)) {
                        leftmost[row] = x;
                        break;
                    }
                }
                // Column 0 needs no test, because it is already the default.
                for (int32_t x = imageWidth_ - 1; x >= 1; --x) {
                    if (inkAt(g, r, x)) {
                        rightmost[row] = x;
                        break;
                    }
                }
                highest = std::max(highest, rightmost[row]);
            }
            // A glyph without ink still gets width 1.
            widths_[static_cast<size_t>(g)] = highest + 1;
        }
        for (int32_t i = 0; i < glyphCount_; ++i) {
            for (int32_t j = 0; j < glyphCount_; ++j) {
                int32_t advance = 0;
                for (int32_t r = 0; r < glyphHeight_; ++r) {
                    // The tightest fit is set by the row where the two glyphs come closest. If the
                    // left one's last ink is at column 9 and the right one's first at column 3,
                    // the advance is 9 - 3 + 1 = 7, which puts that first ink at column 10. The
                    // extra pixel added while drawing then leaves a gap of one.
                    const int32_t d = rightmost[static_cast<size_t>(i * glyphHeight_ + r)] -
                                      leftmost[static_cast<size_t>(j * glyphHeight_ + r)] + 1;
                    advance = std::max(advance, d);
                }
                kerning_[static_cast<size_t>(i) * glyphCount_ + j] = advance;
            }
        }
    } else {
        // Without measurements each pair advances by the left glyph's full width.
        for (int32_t i = 0; i < glyphCount_; ++i) {
            for (int32_t j = 0; j < glyphCount_; ++j) kerning_[static_cast<size_t>(i) * glyphCount_ + j] = widths_[i];
        }
    }
}

TallFont::~TallFont() {
    if (surface_) {
        // The registry lets go of the surface before it is released, so it can't try to restore
        // one that is gone.
        render::UnregisterRestorableSurface(surface_);
        render::ReleaseDDSurface(surface_);
    }
    if (restore_) render::AwReleaseRestoreHandle(restore_);
}

int32_t TallFont::GlyphOf(char character) const {
    // The unsigned cast maps characters above 127 to 128..255; as signed values they would turn
    // negative and miss their glyphs.
    const int32_t g = static_cast<unsigned char>(character) - first_;
    return g >= 0 && g < glyphCount_ ? g : -1;
}

int32_t TallFont::GetCharWidth(char character) const {
    if (character == ' ') return spaceWidth_;
    const int32_t g = GlyphOf(character);
    return g < 0 ? 0 : widths_[static_cast<size_t>(g)];
}

int32_t TallFont::GetKernedWidth(char character, char next) const {
    if (character == ' ') return spaceWidth_;
    const int n = static_cast<unsigned char>(next);
    // Only a following character in these two ranges is kerned against. Before a space, a
    // terminator or other characters the glyph keeps its full width.
    if (!((n >= 48 && n <= 93) || (n >= 97 && n <= 125))) return GetCharWidth(character);
    const int32_t g = GlyphOf(character);
    if (g < 0) return 0;
    const int32_t h = GlyphOf(next);
    return h < 0 ? widths_[static_cast<size_t>(g)] : kerning_[static_cast<size_t>(g) * glyphCount_ + h];
}

StringExtent TallFont::GetStringExtent(const char* text) const {
    int64_t width = 0;
    // The last character sees the terminator as its neighbour and so gets its plain width. The
    // pixel of spacing after it is counted too.
    for (const char* p = text ? text : ""; *p; ++p) width += GetKernedWidth(p[0], p[1]) + 1;
    return {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), glyphHeight_};
}

StringExtent TallFont::GetStringExtentLimited(const char* text, int maxCharacters) const {
    int64_t width = 0;
    const char* p = text ? text : "";
    // The last counted character is still kerned against the one beyond the limit, so the result
    // is where that next character would start.
    for (int i = 0; i < maxCharacters && p[i]; ++i) width += GetKernedWidth(p[i], p[i + 1]) + 1;
    return {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), glyphHeight_};
}

bool TallFont::CanRenderChar(char character) const { return GlyphOf(character) >= 0; }

void TallFont::DrawGlyph(int32_t glyph, int32_t x, int32_t y, const GadgetRectangle& clip, int32_t alpha,
                         bool rowsFromTop) const {
    uint8_t* pixels = render::BackBufferPixels();
    if (!pixels || glyph < 0) return;
    const int32_t width = widths_[static_cast<size_t>(glyph)];
    if (width == 0) return;
    const platform::PixelFormat format = render::DisplayPixelFormat();
    const platform::PixelLayout layout = platform::LayoutOf(format);
    const int bytes = platform::BytesPerPixel(format);
    const int32_t pitch = render::BackBufferPitch();
    // Never outside the clip, nor outside the back buffer.
    const int32_t top = std::max(clip.top, 0), bottom = std::min(clip.bottom, render::ScreenHeight() - 1);
    // The clip's bottom row is included but its right column is not, hence the - 1 for the height
    // alone.
    const int32_t left = std::max(clip.left, 0), right = std::min(clip.right, render::ScreenWidth());
    const ShimmerState& shimmer = Shimmer();
    const int32_t t = shimmer.time ? shimmer.time() : shell::FrameTimePhase();
    for (int32_t r = 0; r < glyphHeight_; ++r) {
        const int32_t row = y + r;
        if (row < top || row > bottom) continue;
        uint8_t* line = pixels + static_cast<ptrdiff_t>(row) * pitch;
        const size_t sourceRow = static_cast<size_t>(glyph * glyphHeight_ + r) * imageWidth_;
        for (int32_t c = 0; c < width && c < imageWidth_; ++c) {
            const int32_t column = x + c;
            if (column < left || column >= right || !ink_[sourceRow + c]) continue;
            int64_t factor = alpha;
            if (shimmer.table) {
                // The second modulo brings a negative remainder back into the table: -3 becomes
                // 125. The index falls as c grows, so the pattern varies across the glyph and
                // moves with time.
                const int32_t a = (((t >> 6) + x + (width - c)) % 128 + 128) % 128;
                // A lone unclipped character shimmers down its own rows rather than the screen's.
                const int32_t down = rowsFromTop ? row : y + (glyphHeight_ - r);
                const int32_t b = (((t >> 7) + down) % 128 + 128) % 128;
                // Both values are 16.16, so full alpha 65536 with a table entry of 32768 gives
                // 32768, half the light.
                factor = (static_cast<int64_t>(alpha) * shimmer.table[a * 128 + b]) >> 16;
            }
            WritePixel(line, column, bytes, AddLight(ReadPixel(line, column, bytes), source_[sourceRow + c], factor, layout));
        }
    }
}

void TallFont::RenderText(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                          const char* text) const {
    for (const char* p = text; *p; ++p) {
        // A space is skipped even if the image has a row for it. A character without a glyph draws
        // nothing and advances by the one pixel of spacing.
        if (*p != ' ') DrawGlyph(GlyphOf(*p), position.x, position.y, clip, alpha, true);
        position.x += GetKernedWidth(p[0], p[1]) + 1;
    }
}

void TallFont::RenderString(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                            const shell::RefCountedString& text) const {
    RenderText(position, clip, alpha, text.GetText());
}

void TallFont::RenderStringUnclipped(GadgetPosition& position, int32_t alpha, const shell::RefCountedString& text) const {
    RenderText(position, {0, 0, render::ScreenWidth(), render::ScreenHeight()}, alpha, text.GetText());
}

void TallFont::RenderChar(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha, char character) const {
    if (character != ' ') DrawGlyph(GlyphOf(character), position.x, position.y, clip, alpha, true);
    // The next character is unknown here, so the advance is not kerned.
    position.x += GetCharWidth(character) + 1;
}

void TallFont::RenderCharUnclipped(GadgetPosition& position, int32_t alpha, char character) const {
    // An existing lock is left in place for its holder; only a lock taken here is given back
    // below.
    const bool locked = render::BackBufferPixels() != nullptr;
    if (!locked) render::LockBackBuffer();
    if (character != ' ')
        DrawGlyph(GlyphOf(character), position.x, position.y, {0, 0, render::ScreenWidth(), render::ScreenHeight()},
                  alpha, false);
    position.x += GetCharWidth(character) + 1;
    if (!locked) render::UnlockBackBuffer();
}

void CreateTallFont(int index, const char* imagePath, int32_t glyphHeight, int32_t spaceWidth, int32_t first) {
    int32_t width = 0, height = 0;
    render::AwRestoreHandle* restore = nullptr;
    render::SurfaceHandle surface = nullptr;
    size_t archived = 0;
    // The archived copy is loaded from memory with its length; the path is opened as a file only
    // when no fast file holds it.
    if (const uint8_t* data = imagePath ? shell::ffFindSubfile(imagePath, &archived) : nullptr) {
        surface = render::AwLoadSurface("pxfXYB", data, static_cast<unsigned>(archived), 0u, &width, &height, &restore);
    } else if (imagePath) {
        surface = render::AwLoadSurface("sfXYB", imagePath, 0u, &width, &height, &restore);
    }
    if (surface) {
        // A lost display takes the font's pixels with it; the registry reloads them from the source.
        render::RegisterRestorableSurface(surface, restore, __FILE_NAME__, __LINE__, imagePath);
        // The old font goes only once the new image has loaded, and before the new font takes the
        // same index.
        DeleteIndexedFont(index);
        new TallFont(index, surface, glyphHeight, spaceWidth, first, restore);  // the slot owns it
    } else if (restore) {
        // A restore handle can come back without a surface; no font would then release it.
        render::AwReleaseRestoreHandle(restore);
    }
    shell::RefreshStringExtents(index);
}

}  // namespace kov::player
