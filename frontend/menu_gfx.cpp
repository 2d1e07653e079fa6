/*
 * Loads the menu pictures and fonts into main memory and draws images, text, frames and fades by
 * computing pixels on the CPU and writing them to the locked back buffer. One static state holds
 * the image records, the fractal intensity map and the in-game flag. Loading comes first: pictures
 * are packed for the display format of that moment, the fractal map is taken from its loaded
 * picture, and the small font's widths are measured from its glyph sheet. The drawing calls then
 * clip, align and blend from those arrays. With the in-game flag set, wrapped text, highlight
 * boxes and frame lines go through the renderer instead.
 */
#include "frontend/menu_gfx.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "level/image_names.h"
#include "platform/display.h"
#include "player/fonts.h"
#include "player/tall_font.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/hud_graphics.h"
#include "render/images.h"
#include "render/screen_primitives.h"
#include "shell/core/fastfile.h"
#include "shell/core/refstring.h"
#include "shell/core/version.h"
#include "world/game_options.h"

namespace kov::frontend {
namespace {

// Indexed by image number, so the order must stay in step with the image constants. Numbers that
// name the same file still load a surface and a pixel copy each.
constexpr std::array<const char*, kMenuImageCount> kImageFiles = {
    "Menus\\fractal.rim",          "Dravost\\common\\aa_font.rim", "Menus\\copyright.rim",
    "Menus\\WIandTD.rim",          "Menus\\presents.rim",          "Menus\\VrasksVZharkrin.rim",
    "Menus\\sliderbar.rim",        "Menus\\slider.rim",            "Menus\\starfield.rim",
    "Menus\\vrasks.rim",           "Menus\\Vrask.rim",             "Menus\\Marine.rim",
    "Menus\\Zharkrin.rim",         "Menus\\glowy_left.rim",        "Menus\\glowy_middle.rim",
    "Menus\\glowy_right.rim",      "Menus\\MarineEpisode1.rim",    "Menus\\MarineEpisode2.rim",
    "Menus\\MarineEpisode3.rim",   "Menus\\MarineEpisode4.rim",    "Menus\\MarineEpisode5.rim",
    "Menus\\MarineEpisode6.rim",   "Menus\\bonus.rim",             "Menus\\bonus.rim",
    "Menus\\bonus.rim",            "Menus\\bonus.rim",             "Menus\\bonus.rim",
    "Menus\\ZharkrinEpisode1.rim", "Menus\\ZharkrinEpisode2.rim",  "Menus\\ZharkrinEpisode3.rim",
    "Menus\\ZharkrinEpisode4.rim", "Menus\\ZharkrinEpisode5.rim",  "Menus\\ZharkrinEpisode5.rim",
    "Menus\\bonus.rim",            "Menus\\bonus.rim",             "Menus\\bonus.rim",
    "Menus\\bonus.rim",            "Menus\\bonus.rim",             "Menus\\VraskEpisode2.rim",
    "Menus\\VraskEpisode4.rim",    "Menus\\VraskEpisode1.rim",     "Menus\\VraskEpisode3.rim",
    "Menus\\VraskEpisode5.rim",    "Menus\\bonus.rim",             "Menus\\bonus.rim",
    "Menus\\bonus.rim",            "Menus\\bonus.rim",             "Menus\\bonus.rim",
};

constexpr int32_t kFractalSize = 128;
// Cells are 16 by 16, but drawing skips row 0 and column 0 of a cell, which leaves 15 by 15 pixels
// per glyph.
constexpr int32_t kGlyphCell = 16;
constexpr int32_t kSpaceWidth = 3;

// Empty pixels mean "not loaded": that is what ValidImage tests, and drawing such an image does
// nothing. Width is also the row stride of the pixel array.
struct MenuImageRecord {
    // Owned by the record: it has to be released before the record is overwritten, as
    // LoadMenuImage and ReleaseAllKovMenuGfx do.
    render::SurfaceHandle surface = nullptr;
    int32_t word = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The pixels in the back buffer's format, read once at load: the blits then never lock the image.
    std::vector<uint32_t> pixels;
};

struct GfxState {
    std::array<MenuImageRecord, kMenuImageCount> images;
    // 16.16 intensities stored column by column, at x * 128 + y. The tall font is given a pointer
    // to this array, so it must not move while the shimmer is set.
    std::array<int32_t, kFractalSize * kFractalSize> fractal{};
    bool inGame = false;
};

// Built on first use and kept until the program ends, so pointers into it, such as the fractal
// map's, stay valid across loads and releases.
GfxState& State() {
    static GfxState state;
    return state;
}

bool ValidImage(int32_t n) {
    return n >= 0 && n < kMenuImageCount && !State().images[static_cast<size_t>(n)].pixels.empty();
}
// Does no range check; callers test ValidImage first.
const MenuImageRecord& Image(int32_t n) {
    return State().images[static_cast<size_t>(n)];
}

// The back buffer as the primitives write it; empty while it cannot be locked.
struct Target {
    uint8_t* pixels = nullptr;
    // In bytes, not pixels; rows are stepped by it because it may be larger than the width times
    // the pixel size.
    int32_t pitch = 0;
    int bytes = 2;
    platform::PixelLayout layout;
    platform::PixelFormat format = platform::PixelFormat::R5G6B5;
    int32_t width = 0, height = 0;
};

// Holds the back buffer lock for one scope. Users must test the pixels for null, since a failed
// lock still yields an object.
class LockedBackBuffer {
public:
    LockedBackBuffer() {
        // A caller that holds the lock already (the loading screen drawing the description lines) keeps it.
        borrowed_ = render::BackBufferPixels() != nullptr;
        // Only the outermost holder locks and unlocks. A nested object finds the pixels already
        // there, borrows them and leaves the lock alone in its destructor, so the outer drawing
        // can go on.
        if (!borrowed_) render::LockBackBuffer();
        t_.pixels = render::BackBufferPixels();
        t_.pitch = render::BackBufferPitch();
        t_.format = render::DisplayPixelFormat();
        t_.layout = platform::LayoutOf(t_.format);
        t_.bytes = platform::BytesPerPixel(t_.format);
        t_.width = render::ScreenWidth();
        t_.height = render::ScreenHeight();
        // The clip size is the smaller of the screen and the real back surface, so that clipped
        // writes stay inside the locked memory when the two differ.
        if (render::lpDDSBack()) {
            t_.width = std::min(t_.width, render::SurfaceWidth(render::lpDDSBack()));
            t_.height = std::min(t_.height, render::SurfaceHeight(render::lpDDSBack()));
        }
    }
    ~LockedBackBuffer() {
        if (!borrowed_) render::UnlockBackBuffer();
    }
    // A copy would unlock the buffer a second time.
    LockedBackBuffer(const LockedBackBuffer&) = delete;
    LockedBackBuffer& operator=(const LockedBackBuffer&) = delete;
    const Target& operator*() const { return t_; }
    const Target* operator->() const { return &t_; }

private:
    Target t_;
    bool borrowed_ = false;
};

// No bounds check: the caller clips first. Any size other than 4 bytes is read as 16 bits, and
// memcpy avoids an unaligned access.
uint32_t ReadPixel(const Target& t, int32_t x, int32_t y) {
    const uint8_t* p = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch + static_cast<ptrdiff_t>(x) * t.bytes;
    if (t.bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void WritePixel(const Target& t, int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch + static_cast<ptrdiff_t>(x) * t.bytes;
    if (t.bytes == 4) {
        std::memcpy(p, &value, 4);
    } else {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    }
}

// Scales a channel in place by a 16.16 factor, without shifting it down. The final mask drops
// fraction bits that slid into the channel below: green 0x07E0 at factor 0x8000 gives 0x03F0,
// masked to 0x03E0. Results above the mask saturate, negative factors count as 0, and 64 bits are
// needed because a high channel times 0x10000 passes 32.
uint32_t ScaleChannel(uint32_t pixel, uint32_t mask, int64_t factor) {
    const uint64_t scaled = (static_cast<uint64_t>(pixel & mask) * static_cast<uint64_t>(std::max<int64_t>(factor, 0))) >> 16;
    return scaled > mask ? mask : static_cast<uint32_t>(scaled) & mask;
}

uint32_t Scale(const platform::PixelLayout& l, uint32_t pixel, int64_t r, int64_t g, int64_t b) {
    return ScaleChannel(pixel, l.redMask, r) | ScaleChannel(pixel, l.greenMask, g) | ScaleChannel(pixel, l.blueMask, b);
}

// Saturates so that a carry cannot spill into the neighbouring channel: with mask 0xF800, 0x8000 +
// 0x9000 = 0x11000 becomes 0xF800.
uint32_t AddChannel(uint32_t a, uint32_t b, uint32_t mask) {
    const uint64_t sum = static_cast<uint64_t>(a & mask) + static_cast<uint64_t>(b & mask);
    return sum > mask ? mask : static_cast<uint32_t>(sum);
}

uint32_t Add(const platform::PixelLayout& l, uint32_t a, uint32_t b) {
    return AddChannel(a, b, l.redMask) | AddChannel(a, b, l.greenMask) | AddChannel(a, b, l.blueMask);
}

// For x 100 and width 31, right alignment starts at 69 and ends just before 100; centring starts
// at 85, as the half is rounded down.
int32_t AlignedX(int32_t x, int32_t width, int32_t align) {
    if (align == kMenuAlignRight) return x - width;
    if (align == kMenuAlignCentre) return x - width / 2;
    return x;
}

// Additive lights up what is already there and treats pixel 0 as see-through; Scaled overwrites
// the background, black pixels included.
enum class BlitKind { Additive, Scaled };

// Draws an image clipped on every edge and to rows top..bottom (bottom exclusive).
void Blit(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align, int32_t top, int32_t bottom,
          BlitKind kind) {
    if (!ValidImage(n)) return;
    const MenuImageRecord& image = Image(n);
    LockedBackBuffer target;
    if (!target->pixels) return;
    const Target& t = *target;
    const int32_t left = AlignedX(x, image.width, align);
    // The loop bounds are target coordinates, and the source is found by subtracting the image's
    // origin. With y = -10 the first drawn row is 0 and reads source row 10.
    const int32_t rowFrom = std::max({y, top, 0}), rowTo = std::min({y + image.height, bottom, t.height});
    const int32_t colFrom = std::max(left, 0), colTo = std::min(left + image.width, t.width);
    // A brightness above full switches the additive blit to a plain copy, in which black covers
    // the background too.
    const bool copy = kind == BlitKind::Additive && brightness > kMenuBrightnessFull;
    for (int32_t row = rowFrom; row < rowTo; ++row) {
        const uint32_t* source = image.pixels.data() + static_cast<size_t>(row - y) * static_cast<size_t>(image.width);
        for (int32_t column = colFrom; column < colTo; ++column) {
            const uint32_t pixel = source[column - left];
            if (copy) {
                WritePixel(t, column, row, pixel);
            } else if (kind == BlitKind::Scaled) {
                WritePixel(t, column, row, Scale(t.layout, pixel, brightness, brightness, brightness));
            } else if (pixel != 0) {
                WritePixel(t, column, row,
                           Add(t.layout, ReadPixel(t, column, row), Scale(t.layout, pixel, brightness, brightness, brightness)));
            }
        }
    }
}

// The small font's glyph cell of a character, inside the font image, or false.
bool GlyphCell(unsigned char c, int32_t& cellX, int32_t& cellY) {
    // Glyphs lie 16 to a row starting with the space. 'A' (65) is index 33, hence column 1, row 2,
    // cell (16, 32). Cells that would reach past the image are refused, so a shorter font picture
    // simply lacks its last characters.
    if (c < 32 || !ValidImage(kMenuImageSmallFont)) return false;
    const int32_t index = c - 32;
    cellX = (index % 16) * kGlyphCell;
    cellY = (index / 16) * kGlyphCell;
    const MenuImageRecord& font = Image(kMenuImageSmallFont);
    return cellX + kGlyphCell <= font.width && cellY + kGlyphCell <= font.height;
}

// The widths come from the shared table that MeasureMenuFontGlyphs fills, so measuring and drawing
// text depend on that having run.
int32_t GlyphWidth(unsigned char c) {
    return world::MenuFontWidths()[c];
}

// One glyph of the small font added at (x, y), clipped to the target and rows top..bottom.
void DrawGlyph(const Target& t, unsigned char c, int32_t x, int32_t y, int64_t r, int64_t g, int64_t b, int32_t top,
               int32_t bottom) {
    int32_t cellX = 0, cellY = 0;
    if (c == ' ' || !GlyphCell(c, cellX, cellY)) return;
    const MenuImageRecord& font = Image(kMenuImageSmallFont);
    // Reads start at (1, 1) inside the cell. The pen is not moved here; the caller advances it by
    // the glyph's width.
    for (int32_t row = 0; row < kGlyphCell - 1; ++row) {
        const int32_t sy = y + row;
        if (sy < std::max(top, 0) || sy >= std::min(bottom, t.height)) continue;
        const uint32_t* source =
            font.pixels.data() + static_cast<size_t>(cellY + 1 + row) * static_cast<size_t>(font.width) + cellX + 1;
        for (int32_t column = 0; column < kGlyphCell - 1; ++column) {
            const int32_t sx = x + column;
            if (sx < 0 || sx >= t.width || source[column] == 0) continue;
            WritePixel(t, sx, sy, Add(t.layout, ReadPixel(t, sx, sy), Scale(t.layout, source[column], r, g, b)));
        }
    }
}

int32_t DrawSmallText(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align, int32_t red,
                      int32_t green, int32_t blue) {
    if (!text) return x;
    // The whole width is measured before drawing, because the glyphs then run left to right from
    // the aligned start whatever the alignment.
    x = AlignedX(x, GetMenuTextWidthSmall(text), align);
    LockedBackBuffer target;
    // Brightness and tint are both 16.16, so their product is shifted back by 16: 0x8000 times
    // 0x10000 gives 0x8000. It is formed in 64 bits because full times full is already 2^32.
    const int64_t r = (static_cast<int64_t>(brightness) * red) >> 16, g = (static_cast<int64_t>(brightness) * green) >> 16,
                  b = (static_cast<int64_t>(brightness) * blue) >> 16;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 32) continue;
        // The pen advances even without a locked buffer, so the returned x is the same whether or
        // not anything was drawn.
        if (target->pixels) DrawGlyph(*target, c, x, y, r, g, b, 0, target->height);
        x += GlyphWidth(c);
    }
    return x;
}

player::IndexedFont* LargeFont() {
    return player::GetIndexedFont(kMenuLargeFont);
}

int32_t DrawLargeText(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align, int32_t top,
                      int32_t bottom) {
    if (!text) return x;
    const int32_t width = GetMenuTextWidthLarge(text);
    x = AlignedX(x, width, align);
    // Bright text gets a glow bar, drawn first so that the letters land on top. For x 100 and
    // width 200 the left cap ends at 118, the strip covers 118 to 282 and the right cap starts at
    // 282. Below a width of 36 the strip vanishes and the caps meet at x + 18.
    if (brightness > kMenuBrightnessDim) {
        const int32_t barY = y - 8;
        BlitMenuImageClipped(kMenuImageGlowLeft, x + 18, barY, brightness, kMenuAlignRight, top, bottom);
        DrawMenuImageStripClipped(x + 18, barY, brightness, std::max(width - 36, 0), top, bottom);
        BlitMenuImageClipped(kMenuImageGlowRight, x + std::max(width - 18, 18), barY, brightness, kMenuAlignLeft, top,
                             bottom);
    }
    player::IndexedFont* font = LargeFont();
    if (!font) return x + width;
    // The string is created only for this call; R_Release below gives up the reference taken here.
    shell::RefCountedString* string = shell::RefCountedString::ConstructFromText(text);
    player::GadgetPosition position{x, y};
    {
        LockedBackBuffer target;
        if (target->pixels) font->RenderString(position, {0, std::max(top, 0), target->width, bottom - 1}, brightness, *string);
    }
    string->R_Release();
    return x + width;
}

}  // namespace


const char* MenuImageFileName(int32_t n) {
    return n >= 0 && n < kMenuImageCount ? kImageFiles[static_cast<size_t>(n)] : nullptr;
}

// Tears down the 3D objects and images, then builds a 640 by 480 display. LoadMenuImage packs
// pixels for the current display format, so a mode change has to come before the menu pictures are
// loaded.
void SelectMenuDisplayMode() {
    render::MinimizeAllImages();
    render::MinimizeAllDDGraphics();
    render::ReleaseDirect3DNotDDOrImages();
    render::finiObjectsExceptDD();
    render::CreateDirectDrawObjectForDevice(-1);
    render::ScreenDescriptor& screen = render::GetScreenDescriptor();
    // The descriptor and the screen size are filled in before the two calls at the end that change
    // the mode and generate the surfaces.
    screen.DepthClass = 1;
    screen.RenderDepthClass = 1;
    screen.Use32Bit = false;
    render::SetScreenSize(640, 480);
    render::ChangeDirectDrawObject();
    render::GenerateDirectDrawSurface();
}

// Forgets the records without releasing their surfaces, so it belongs before any loading;
// ReleaseAllKovMenuGfx is the call that frees them.
void InitialiseMenuGfx() {
    for (MenuImageRecord& image : State().images) image = MenuImageRecord{};
}

void InitMainMenusBackdrop() {}

// Replaces whatever the slot held. The old surface goes first, and each early return afterwards
// leaves the record empty, so a picture that cannot be loaded is merely not drawn.
void LoadMenuImage(int32_t n) {
    if (n < 0 || n >= kMenuImageCount) return;
    MenuImageRecord& image = State().images[static_cast<size_t>(n)];
    if (image.surface) render::ReleaseDDSurface(image.surface);
    image = MenuImageRecord{};
    char path[260];
    if (!level::ResolveImagePath(path, sizeof path, kImageFiles[static_cast<size_t>(n)], level::kImagePathGraphics)) return;
    int32_t width = 0, height = 0;
    render::SurfaceHandle surface = nullptr;
    size_t size = 0;
    // A copy found in the fast file is used from memory; otherwise the loader gets the path.
    if (const uint8_t* data = shell::ffFindSubfile(path, &size)) {
        surface = render::AwLoadSurface("pxfXY", data, static_cast<unsigned>(size), 0u, &width, &height);
    } else {
        surface = render::AwLoadSurface("sfXY", path, 0u, &width, &height);
    }
    if (!surface) return;
    render::LockedPixels locked;
    if (render::LockSurface(surface, locked) != render::DD_OK) {
        // The record does not own the surface yet, so it is released here or it would leak.
        render::ReleaseDDSurface(surface);
        return;
    }
    // The image in the back buffer's format, so that the blits work on the display's channel masks.
    const platform::PixelFormat from = render::SurfacePixelFormat(surface), to = render::DisplayPixelFormat();
    const int bytes = platform::BytesPerPixel(from);
    // The sizes are cut to the locked area so that the copy below cannot read past it. If either
    // ends up 0, the pixel array stays empty and the image counts as not loaded, though its
    // surface is still kept for release.
    width = std::min(width, locked.width);
    height = std::min(height, locked.height);
    image.pixels.resize(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = locked.pixels + static_cast<ptrdiff_t>(y) * locked.pitch;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            // Fills only the low bytes of the zeroed value, so pixels narrower than 4 bytes arrive
            // without stray high bits.
            std::memcpy(&v, row + static_cast<ptrdiff_t>(x) * bytes, static_cast<size_t>(bytes));
            const uint32_t argb = platform::UnpackPixel(from, v);
            // Black is stored as exactly 0 whatever its alpha, because the additive drawing and
            // the glyphs take 0 as "nothing here".
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (argb & 0xFFFFFF) == 0 ? 0
                                       : platform::PackPixel(to, static_cast<uint8_t>(argb >> 16),
                                                             static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb));
        }
    }
    render::UnlockSurface(surface);
    image.surface = surface;
    image.width = width;
    image.height = height;
}

// When the path cannot be resolved no font is created; with no large font registered, large text
// measures 0 and its letters are not drawn.
void LoadIntroFont() {
    char path[260];
    if (!level::ResolveImagePath(path, sizeof path, "Menus\\IntroFont.rim", level::kImagePathGraphics)) return;
    player::CreateTallFont(kMenuLargeFont, path, 21, 6, 33);
}

// The order matters: both the fractal map and the glyph measuring read pictures loaded by the
// first loop.
void LoadAllKovMenuGfx() {
    for (int32_t n = 0; n < kMenuImageCount; ++n) LoadMenuImage(n);
    LoadIntroFont();
    GfxState& s = State();
    s.fractal.fill(0);
    if (ValidImage(kMenuImageFractal)) {
        const MenuImageRecord& image = Image(kMenuImageFractal);
        // The red channel serves as the intensity, scaled so that full red is 0x10000. With mask
        // 0xF800, a red of 0x8000 becomes 33825, about 0.52.
        const uint32_t mask = platform::LayoutOf(render::DisplayPixelFormat()).redMask;
        // The picture is stored row by row and the map column by column, so this copy also
        // transposes. A picture smaller than 128 leaves the rest of the map 0.
        for (int32_t x = 0; x < std::min(image.width, kFractalSize); ++x)
            for (int32_t y = 0; y < std::min(image.height, kFractalSize); ++y)
                s.fractal[static_cast<size_t>(x * kFractalSize + y)] = static_cast<int32_t>(
                    (static_cast<uint64_t>(image.pixels[static_cast<size_t>(y * image.width + x)] & mask) << 16) / mask);
        player::SetTallFontShimmer(s.fractal.data(), nullptr);
    }
    MeasureMenuFontGlyphs();
}

void MeasureMenuFontGlyphs() {
    world::SetMenuFontWidth(' ', kSpaceWidth);
    // Code 255 is outside the loop and keeps whatever width the table already holds.
    for (int c = 33; c <= 254; ++c) {
        int32_t cellX = 0, cellY = 0;
        // A character without a cell gets width 0, so it takes no room in measured or drawn text.
        if (!GlyphCell(static_cast<unsigned char>(c), cellX, cellY)) {
            world::SetMenuFontWidth(static_cast<unsigned char>(c), 0);
            continue;
        }
        const MenuImageRecord& font = Image(kMenuImageSmallFont);
        // The scan stays inside the glyph's own 16-pixel cell: its right neighbour's first column is never
        // read as part of it.
        int32_t width = kGlyphCell;
        // Walks left from column 15 until a column holds ink, leaving the width at that column
        // plus one. Last ink in column 8 means seven steps and a width of 9; since drawing starts
        // at column 1, that ink lands at offset 7 and one blank column follows. A glyph without
        // ink ends at 2.
        for (int32_t column = kGlyphCell - 1; column >= 2; --column) {
            bool ink = false;
            // Ink means bit 0 of the packed pixel, not merely a nonzero pixel, so the font
            // picture's colours decide what is measured. Row 0 is skipped, as it is in drawing.
            for (int32_t row = 1; row < kGlyphCell && !ink; ++row)
                ink = (font.pixels[static_cast<size_t>(cellY + row) * static_cast<size_t>(font.width) + cellX + column] & 1) != 0;
            if (ink) break;
            --width;
        }
        world::SetMenuFontWidth(static_cast<unsigned char>(c), width);
    }
}

// Holds 128 * 128 values from 0 to 0x10000, all 0 until a fractal picture has been loaded.
// ReleaseAllKovMenuGfx leaves them in place; ResetMenuGfx clears them.
const int32_t* MenuFractalIntensityMap() {
    return State().fractal.data();
}

// Images become invalid here, so later blits draw nothing until the next load. The shimmer map is
// detached before the large font is deleted.
void ReleaseAllKovMenuGfx() {
    for (MenuImageRecord& image : State().images) {
        if (image.surface) render::ReleaseDDSurface(image.surface);
        image = MenuImageRecord{};
    }
    player::SetTallFontShimmer(nullptr, nullptr);
    player::DeleteIndexedFont(kMenuLargeFont);
}

bool IsMenuImageLoaded(int32_t n) {
    return ValidImage(n);
}
int32_t GetMenuImageWidth(int32_t n) {
    return ValidImage(n) ? Image(n).width : 0;
}
int32_t GetMenuImageHeight(int32_t n) {
    return ValidImage(n) ? Image(n).height : 0;
}

// Plain text, image and fade calls here do not look at this flag; a caller that wants in-game text
// picks the InGame variants itself.
bool MenuDrawsInGame() {
    return State().inGame;
}
void SetMenuDrawsInGame(bool inGame) {
    State().inGame = inGame;
}

void BlitMenuImage(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align) {
    // 1 << 30 stands for "no lower clip": Blit still limits the rows to the target's height.
    Blit(n, x, y, brightness, align, 0, 1 << 30, BlitKind::Additive);
}
void BlitMenuImageClipped(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align, int32_t top,
                          int32_t bottom) {
    Blit(n, x, y, brightness, align, top, bottom, BlitKind::Additive);
}
void BlitMenuImageScaled(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align) {
    Blit(n, x, y, brightness, align, 0, 1 << 30, BlitKind::Scaled);
}

void DrawMenuImageStripClipped(int32_t x, int32_t y, int32_t brightness, int32_t width, int32_t top, int32_t bottom) {
    if (!ValidImage(kMenuImageGlowMiddle) || width <= 0) return;
    const MenuImageRecord& image = Image(kMenuImageGlowMiddle);
    LockedBackBuffer target;
    if (!target->pixels) return;
    const Target& t = *target;
    const bool copy = brightness > kMenuBrightnessFull;
    for (int32_t row = std::max({y, top, 0}); row < std::min({y + image.height, bottom, t.height}); ++row) {
        // Only the first column of the middle piece is used, one pixel per row repeated across the
        // width, so the strip can have any length without a seam.
        const uint32_t pixel = image.pixels[static_cast<size_t>(row - y) * static_cast<size_t>(image.width)];
        for (int32_t column = std::max(x, 0); column < std::min(x + width, t.width); ++column) {
            if (copy)
                WritePixel(t, column, row, pixel);
            else if (pixel != 0)
                WritePixel(t, column, row, Add(t.layout, ReadPixel(t, column, row), Scale(t.layout, pixel, brightness, brightness, brightness)));
        }
    }
}
void DrawMenuImageStrip(int32_t x, int32_t y, int32_t brightness, int32_t width) {
    DrawMenuImageStripClipped(x, y, brightness, width, 0, 1 << 30);
}

int32_t GetMenuTextWidthLarge(const char* text) {
    player::IndexedFont* font = LargeFont();
    if (!font || !text) return 0;
    return font->GetStringExtent(text).width;
}
int32_t DrawMenuTextLarge(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align) {
    return DrawLargeText(text, x, y, brightness, align, 0, 1 << 30);
}
int32_t DrawMenuTextLargeClipped(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align,
                                 int32_t top, int32_t bottom) {
    return DrawLargeText(text, x, y, brightness, align, top, bottom);
}

// Skips codes below 32 just as DrawSmallText does; the two must agree or aligned text would be
// shifted. Null measures 0.
int32_t GetMenuTextWidthSmall(const char* text) {
    int32_t width = 0;
    for (const char* p = text; p && *p; ++p)
        if (static_cast<unsigned char>(*p) >= 32) width += GlyphWidth(static_cast<unsigned char>(*p));
    return width;
}
int32_t DrawMenuTextSmall(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align) {
    return DrawSmallText(text, x, y, brightness, align, 0x10000, 0x10000, 0x10000);
}
int32_t DrawMenuTextSmallColoured(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align,
                                  int32_t red, int32_t green, int32_t blue) {
    return DrawSmallText(text, x, y, brightness, align, red, green, blue);
}

int32_t DrawMenuTextSmallInGameColoured(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align,
                                        int32_t red, int32_t green, int32_t blue) {
    if (!text) return x;
    // Measured with the renderer's own small font rather than the menu width table, to match the
    // font that draws it.
    const int32_t width = render::SmallFontTextWidth(text);
    x = AlignedX(x, width, align);
    // Turns a 16.16 factor into a byte: 0x10000 gives 255, 0x8000 gives 127. The clamp keeps
    // larger factors from spilling into the next byte of the packed colour.
    const auto component = [](int32_t factor) {
        return static_cast<uint32_t>(std::clamp(static_cast<int64_t>(factor) * 255 >> 16, int64_t{0}, int64_t{255}));
    };
    // Here brightness becomes opacity instead of darkening the colour: 0x8000 gives 128, and
    // 0x10000 gives 256, clamped to 255.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(brightness / 256, 0, 255));
    render::DrawSmallFontText(text, x, y, alpha << 24 | component(red) << 16 | component(green) << 8 | component(blue));
    return x + width;
}
int32_t DrawMenuTextSmallInGame(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align) {
    return DrawMenuTextSmallInGameColoured(text, x, y, brightness, align, 0x10000, 0x10000, 0x10000);
}

void DrawMenuTextWrapped(const char* text, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t brightness, int32_t* outX, int32_t* outY) {
    constexpr int32_t kLine = 15;
    // A run of characters, to exclusive, with its position before centring. Drawing has to wait
    // until the layout is done, because the centring offsets depend on the line count and the last
    // line.
    struct Placed {
        size_t from, to;
        int32_t x, y;
    };
    std::vector<Placed> words;
    const size_t length = text ? std::strlen(text) : 0;
    int32_t x = left, y = top, lines = 1, widest = 0;
    bool full = false;
    size_t i = 0;
    // Layout: runs of spaces advance 3 pixels each; a word that does not fit moves to the next line, one
    // wider than a whole line is broken at the box edge.
    while (i < length && !full) {
        if (text[i] == ' ') {
            x += kSpaceWidth;
            ++i;
            continue;
        }
        size_t end = i;
        int32_t width = 0;
        while (end < length && text[end] != ' ') width += GlyphWidth(static_cast<unsigned char>(text[end++]));
        // A word already at the left edge is not moved down, since a fresh line would be no wider;
        // the loop below breaks it instead.
        if (x + width > right && x > left) {
            // Stops when another line would pass the bottom, dropping the remaining text. In a box
            // from 100 to 130 a second line at 115 still fits (100 + 30 = 130), a third does not.
            if (y + 2 * kLine > bottom) break;
            x = left;
            y += kLine;
            ++lines;
        }
        size_t from = i;
        while (from < end) {
            size_t to = from;
            int32_t run = 0;
            // Takes at least one character even if it is wider than the box; otherwise the loop
            // would never advance.
            while (to < end && (x + run + GlyphWidth(static_cast<unsigned char>(text[to])) <= right || to == from)) {
                run += GlyphWidth(static_cast<unsigned char>(text[to]));
                ++to;
            }
            words.push_back({from, to, x, y});
            x += run;
            widest = std::max(widest, x - left);
            from = to;
            if (from < end) {
                if (y + 2 * kLine > bottom) {
                    full = true;
                    break;
                }
                x = left;
                y += kLine;
                ++lines;
            }
        }
        i = end;
    }
    int32_t dx = 0, dy = 0;
    // Only a single line is centred sideways; several lines stay flush left. A box 200 wide with
    // 80 pixels of text shifts by 60.
    if (lines == 1) dx = (right - left - widest) / 2;
    // y is the last line's top here, so the space left under it is split evenly above and below
    // the text: 100 to 160 with one line moves it down 22.
    if (y + kLine < bottom) dy = (bottom - y - kLine) / 2;
    if (!MenuDrawsInGame()) {
        LockedBackBuffer target;
        if (target->pixels)
            for (const Placed& w : words) {
                int32_t pen = w.x + dx;
                for (size_t k = w.from; k < w.to; ++k) {
                    const auto c = static_cast<unsigned char>(text[k]);
                    if (c < 32) continue;
                    DrawGlyph(*target, c, pen, w.y + dy, brightness, brightness, brightness, 0, target->height);
                    pen += GlyphWidth(c);
                }
            }
    } else {
        // Each word is placed at its own laid-out x, so a difference between the two fonts' widths
        // does not add up along the line. The copy is needed because the text call takes a
        // terminated string.
        for (const Placed& w : words) {
            const std::string part(text + w.from, w.to - w.from);
            DrawMenuTextSmallInGame(part.c_str(), w.x + dx, w.y + dy, brightness, kMenuAlignLeft);
        }
    }
    // The end position is the pen after the layout, trailing spaces included and shifted by the
    // centring. Empty or null text therefore reports the middle of the box.
    if (outX) *outX = x + dx;
    if (outY) *outY = y + dy;
}

void DrawMenuHighlightBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t red, int32_t green,
                          int32_t blue) {
    if (MenuDrawsInGame()) {
        render::DrawColouredRectangle({left, top, right, bottom}, red, green, blue, 255);
        return;
    }
    LockedBackBuffer target;
    if (!target->pixels) return;
    const Target& t = *target;
    // Spreads 0 to 255 over the channel's mask: 128 with mask 0xF800 gives 0x7C7C, masked to
    // 0x7800.
    const auto channel = [](int32_t v, uint32_t mask) {
        return static_cast<uint32_t>((static_cast<uint64_t>(std::clamp(v, 0, 255)) * mask / 255)) & mask;
    };
    const uint32_t colour = channel(red, t.layout.redMask) | channel(green, t.layout.greenMask) | channel(blue, t.layout.blueMask);
    // The colour is ORed in, so it can only set bits: the background shows through, and repeating
    // the call changes nothing. Right and bottom are exclusive.
    for (int32_t y = std::max(top, 0); y < std::min(bottom, t.height); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(right, t.width); ++x) WritePixel(t, x, y, ReadPixel(t, x, y) | colour);
}

void DrawMenuFrameLines(int32_t brightness) {
    const int32_t w = render::ScreenWidth(), h = render::ScreenHeight();
    if (MenuDrawsInGame()) {
        render::DrawMenuFrameBox(10, h / 2 - 90, w - 20, 250, brightness);
        return;
    }
    LockedBackBuffer target;
    if (!target->pixels) return;
    const Target& t = *target;
    const auto grey8 = static_cast<uint8_t>(std::clamp(static_cast<int64_t>(brightness) * 255 >> 16, int64_t{0}, int64_t{255}));
    const uint32_t grey = platform::PackPixel(t.format, grey8, grey8, grey8);
    // Checks each point, because the frame is placed from the screen size while the target may be
    // smaller. The corners are put twice, which is harmless with OR.
    const auto put = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < t.width && y < t.height) WritePixel(t, x, y, ReadPixel(t, x, y) | grey);
    };
    // The same box as the in-game branch: on a 480-row screen it runs from 150 to 400, a height of
    // 250.
    const int32_t top = h / 2 - 90, bottom = h / 2 + 160;
    for (int32_t x = 10; x <= w - 10; ++x) {
        put(x, top);
        put(x, bottom);
    }
    for (int32_t y = top; y <= bottom; ++y) {
        put(10, y);
        put(w - 10, y);
    }
}

void ClearMenuScreen() {
    LockedBackBuffer target;
    if (!target->pixels) return;
    // Clears at most the 640 by 480 menu area at the top left; anything beyond it keeps its
    // contents.
    for (int32_t y = 0; y < std::min(480, target->height); ++y)
        for (int32_t x = 0; x < std::min(640, target->width); ++x) WritePixel(*target, x, y, 0);
}

void FadeMenuScreen(int32_t brightness) {
    LockedBackBuffer target;
    if (!target->pixels) return;
    const Target& t = *target;
    // Leaves 60 rows at the top and at the bottom untouched: rows 60 to 419 of 480. It scales what
    // is in the buffer now, so two calls on the same picture multiply, and 0x8000 twice leaves a
    // quarter.
    for (int32_t y = 60; y < std::min(t.height - 60, t.height); ++y)
        for (int32_t x = 0; x < t.width; ++x)
            WritePixel(t, x, y, Scale(t.layout, ReadPixel(t, x, y), brightness, brightness, brightness));
}

void DrawMenuBackground() {
    BlitMenuImage(kMenuImageBackground, 0, 0, kMenuBrightnessCopy, kMenuAlignLeft);
}

void DrawMenuVersionLine() {
    char version[shell::kVersionNumberTextSize];
    shell::FormatVersionNumber(shell::ProgramVersion, version, sizeof version);
    DrawMenuTextSmall(version, render::ScreenWidth() - 10, 5, 0x3800, kMenuAlignRight);
}

// Clears the map only after the release has detached it from the tall font. The in-game flag is
// reset here because ReleaseAllKovMenuGfx does not touch it.
void ResetMenuGfx() {
    ReleaseAllKovMenuGfx();
    State().fractal.fill(0);
    State().inGame = false;
}

}  // namespace kov::frontend
