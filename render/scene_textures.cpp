/*
 * Turns converted image pixels into device textures on first use and remembers them by image
 * number. A lookup compares the image's present texture with the one remembered, and on a
 * difference converts the pixels through a temporary display surface. Failures are remembered too,
 * as handle 0.
 */
#include "render/scene_textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/d3_func.h"
#include "render/display.h"
#include "render/image_loader.h"
#include "render/images.h"

namespace kov::render {
namespace {

struct SceneTexture {
    // The image texture this entry was made from, compared by address only. A set source with
    // handle 0 marks a failed attempt.
    TextureHandle source = nullptr;
    int32_t handle = 0;
    int32_t width = 0, height = 0;
};

std::vector<SceneTexture>& Textures() {
    static std::vector<SceneTexture> textures;
    return textures;
}

uint8_t Channel(uint32_t pixel, int32_t shift, int32_t loss) {
    const uint32_t bits = 8u - static_cast<uint32_t>(std::clamp(loss, 0, 8));
    const uint32_t mask = (1u << bits) - 1u;
    const uint32_t value = (pixel >> std::clamp(shift, 0, 31)) & mask;
    // Widens a channel to 8 bits by repeating its top bits below, so full stays full. With loss 3
    // there are 5 bits, and 31 becomes 248 | 7 = 255; a plain shift would stop at 248. Loss 8
    // leaves no bits and gives 0.
    return static_cast<uint8_t>(bits == 0 ? 0 : (value << (8 - bits)) | (value >> (2 * bits > 8 ? 2 * bits - 8 : 0)));
}

// The converted pixels on a new surface, made a texture; 0 when any step fails.
int32_t MakeTexture(const AwPixels& pixels) {
    const int32_t w = static_cast<int32_t>(pixels.width), h = static_cast<int32_t>(pixels.height);
    // The buffer must hold pitch times height bytes, or the loop below would read past its end.
    if (w <= 0 || h <= 0 || pixels.bytes.size() < static_cast<size_t>(pixels.pitch) * static_cast<size_t>(h)) return 0;
    SurfaceHandle surface = CreateImageSurface(w, h);
    if (surface == nullptr) return 0;
    LockedPixels locked;
    if (LockSurface(surface, locked) != DD_OK) {
        ReleaseDDSurface(surface);
        return 0;
    }
    // Bytes per pixel follow from the row size: a pitch of 1280 over a width of 640 gives 2. This
    // holds while row padding is smaller than the width in bytes.
    const int32_t bytes = locked.width > 0 ? locked.pitch / locked.width : 2;
    const AwPixelFormat& f = pixels.format;
    for (int32_t y = 0; y < h && y < locked.height; ++y) {
        for (int32_t x = 0; x < w && x < locked.width; ++x) {
            const uint32_t p = pixels.PixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            uint8_t r = 0, g = 0, b = 0;
            if (f.Palettised()) {
                const size_t at = static_cast<size_t>(p) * 3;
                // Palette entries are three bytes, so index 10 reads bytes 30 to 32. An index past
                // the palette leaves the pixel at the zero components set above.
                if (at + 2 < pixels.palette.size()) {
                    r = pixels.palette[at];
                    g = pixels.palette[at + 1];
                    b = pixels.palette[at + 2];
                }
            } else {
                r = Channel(p, f.redShift, f.redLoss);
                g = Channel(p, f.greenShift, f.greenLoss);
                b = Channel(p, f.blueShift, f.blueLoss);
            }
            const uint32_t out = static_cast<uint32_t>(DisplayPixel(r, g, b));
            // Copies just the low bytes the display format uses, at most the four that the packed
            // pixel has.
            std::memcpy(locked.pixels + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch) + static_cast<size_t>(x * bytes), &out,
                        static_cast<size_t>(std::min(bytes, 4)));
        }
    }
    UnlockSurface(surface);
    // The device copies the texels, so the surface is not kept.
    const int32_t handle = CreateTextureFromSurface(surface);
    ReleaseDDSurface(surface);
    return handle;
}

}  // namespace

bool ImageTableTexture(int32_t image, ImageTexture& out) {
    ImageHeader* header = GetImageHeader(image);
    if (header == nullptr || header->D3DTexture == nullptr) return false;
    std::vector<SceneTexture>& textures = Textures();
    // Growing the table can move its entries, so the reference below is taken only afterwards.
    if (textures.size() <= static_cast<size_t>(image)) textures.resize(static_cast<size_t>(image) + 1);
    SceneTexture& t = textures[static_cast<size_t>(image)];
    if (t.source != header->D3DTexture) {
        t = SceneTexture{};
        // Set before the conversion, so an image that fails is not converted again with every
        // draw; it is retried once its texture changes or the table is forgotten.
        t.source = header->D3DTexture;
        if (const AwPixels* pixels = AwTexturePixels(header->D3DTexture)) {
            t.handle = MakeTexture(*pixels);
            t.width = static_cast<int32_t>(pixels->width);
            t.height = static_cast<int32_t>(pixels->height);
        }
    }
    // Written even when the result is false for want of a handle; the early return above leaves it
    // untouched.
    out = ImageTexture{t.handle, t.width, t.height};
    return t.handle != 0;
}

void ForgetSceneTextures() {
    Textures().clear();
}

}  // namespace kov::render
