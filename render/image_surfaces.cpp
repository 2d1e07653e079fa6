/*
 * Turns images into DirectDraw surfaces and Direct3D textures, and copies surface contents back
 * into images. A new surface takes the image's own layout when it matches one of three direct
 * formats, and the display's format otherwise. Filling copies whole rows when the layouts agree;
 * if not, it unpacks each pixel to 8-bit channels and packs it again, adjusting the colour key on
 * the way. Textures are made and reloaded through a temporary surface that is released afterwards.
 */
#include "render/image_surfaces.h"

#include <algorithm>

#include "render/d3_func.h"
#include "shell/core/dx_error_text.h"

namespace kov::render {
namespace {

constexpr int kOutOfMemoryRetries = 8;

// An n-bit channel widened to 8 bits by repeating its top bits.
uint8_t Widen(uint32_t value, int32_t bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    uint32_t wide = value << (8 - bits);
    // Each round copies the filled top bits further down. The 5-bit value 22 is 10110; shifted up
    // it is 10110000, and the repeat makes it 10110101, or 181. The highest value, 31, becomes a
    // full 255.
    for (int32_t have = bits; have < 8; have += bits) wide |= wide >> bits;
    return static_cast<uint8_t>(wide);
}

// The loss is how many bits a channel falls short of 8, so a loss of 3 means 5 bits and a mask of
// 31.
uint8_t Channel(uint32_t pixel, int32_t shift, int32_t loss) {
    const int32_t bits = 8 - loss;
    if (bits <= 0) return 0;
    return Widen((pixel >> shift) & ((1u << bits) - 1), bits);
}

void StoreSurfacePixel(uint8_t* at, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool SameLayout(const AwPixelFormat& f, platform::PixelFormat format) {
    const platform::PixelLayout l = platform::LayoutOf(format);
    // Shift and loss become a mask that can be compared: shift 11 with loss 3 gives 31 << 11 =
    // 0xF800. Alpha takes no part in the match.
    const auto mask = [](int32_t shift, int32_t loss) { return ((1u << (8 - loss)) - 1) << shift; };
    return f.bitsPerPixel == l.bits && mask(f.redShift, f.redLoss) == l.redMask &&
           mask(f.greenShift, f.greenLoss) == l.greenMask && mask(f.blueShift, f.blueLoss) == l.blueMask;
}

}  // namespace

// The result is written only on a match. MakeSurfaceForPixels relies on this to keep the display
// format as its fallback.
bool SurfaceFormatOfPixels(const AwPixelFormat& format, platform::PixelFormat& out) {
    if (!format.Valid() || format.Palettised()) return false;
    for (platform::PixelFormat candidate :
         {platform::PixelFormat::R5G6B5, platform::PixelFormat::X1R5G5B5, platform::PixelFormat::X8R8G8B8}) {
        if (SameLayout(format, candidate)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

void PixelComponents(const AwPixels& pixels, uint32_t x, uint32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const uint32_t pixel = pixels.PixelAt(x, y);
    const AwPixelFormat& f = pixels.format;
    if (f.Palettised()) {
        // Worked out in 64 bits so that a large index cannot wrap back into the palette. An index
        // past the palette's end reads as black.
        const uint64_t at = uint64_t{pixel} * 3;
        if (at + 2 >= pixels.palette.size()) {
            red = green = blue = 0;
            return;
        }
        red = pixels.palette[at];
        green = pixels.palette[at + 1];
        blue = pixels.palette[at + 2];
        return;
    }
    red = Channel(pixel, f.redShift, f.redLoss);
    green = Channel(pixel, f.greenShift, f.greenLoss);
    blue = Channel(pixel, f.blueShift, f.blueLoss);
}

SurfaceHandle MakeSurfaceFromPixels(const AwPixels& pixels, AwOutOfMemoryCallback outOfMemory, void* callbackData) {
    SurfaceHandle surface = MakeSurfaceForPixels(pixels, outOfMemory, callbackData);
    if (!surface) return nullptr;
    // A surface that cannot be filled is released here, so the caller gets either a complete
    // surface, which it must release, or null.
    if (FillSurfaceFromPixels(surface, pixels) != DD_OK) {
        ReleaseDDSurface(surface);
        return nullptr;
    }
    return surface;
}

SurfaceHandle MakeSurfaceForPixels(const AwPixels& pixels, AwOutOfMemoryCallback outOfMemory, void* callbackData) {
    platform::PixelFormat format = DisplayPixelFormat();
    SurfaceFormatOfPixels(pixels.format, format);
    SurfaceHandle surface = nullptr;
    // Only an out-of-memory result is tried again, and only while the callback returns true.
    // Creation runs at most 9 times and the callback at most 8.
    for (int tries = 0; !surface; ++tries) {
        int32_t result = DD_OK;
        surface = CreateImageSurface(static_cast<int32_t>(pixels.width), static_cast<int32_t>(pixels.height), format, &result);
        // A callback that always asks again cannot hold the load for ever.
        if (surface || result != shell::DDERR_OUTOFMEMORY || !outOfMemory || tries >= kOutOfMemoryRetries ||
            !outOfMemory(callbackData)) {
            break;
        }
    }
    return surface;
}

bool CopySurfaceIntoPixels(SurfaceHandle surface, AwPixels& pixels) {
    const uint64_t rowBytes = uint64_t{pixels.width} * static_cast<uint64_t>(platform::BytesPerPixel(SurfacePixelFormat(surface)));
    LockedPixels locked;
    // The pitch test comes before the lock, so a refusal has nothing to unlock. Either failure
    // leaves the image's old bytes in place.
    if (rowBytes > pixels.pitch || LockSurface(surface, locked) != DD_OK) return false;
    pixels.bytes.clear();
    pixels.bytes.reserve(uint64_t{pixels.pitch} * pixels.height);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        const uint8_t* row = locked.pixels + static_cast<int64_t>(y) * locked.pitch;
        pixels.bytes.insert(pixels.bytes.end(), row, row + rowBytes);
        // Pads the row with zeros up to the image's pitch: 3 pixels of 2 bytes fill 6 bytes, and a
        // pitch of 8 adds 2.
        pixels.bytes.resize(pixels.bytes.size() + (pixels.pitch - rowBytes));
    }
    UnlockSurface(surface);
    return true;
}

int32_t FillSurfaceFromPixels(SurfaceHandle surface, const AwPixels& pixels) {
    if (!surface || SurfaceWidth(surface) != static_cast<int32_t>(pixels.width) ||
        SurfaceHeight(surface) != static_cast<int32_t>(pixels.height) ||
        pixels.bytes.size() < uint64_t{pixels.pitch} * pixels.height) {
        return shell::DDERR_INVALIDPARAMS;
    }
    const platform::PixelFormat format = SurfacePixelFormat(surface);
    const int bytes = platform::BytesPerPixel(format);
    platform::PixelFormat own;
    // The format in own is compared only after the call has reported a match, since it has no
    // value before that.
    const bool direct = SurfaceFormatOfPixels(pixels.format, own) && own == format &&
                        pixels.pitch >= uint64_t{pixels.width} * static_cast<uint64_t>(bytes);
    LockedPixels locked;
    const int32_t result = LockSurface(surface, locked);
    if (result != DD_OK) return result;
    uint32_t key = pixels.colourKey;
    if (!direct && pixels.hasColourKey) {
        // The key becomes the packed colour of the keyed pixels; a visible pixel that packs to it moves
        // one step of blue, so it stays visible.
        uint8_t r = 0, g = 0, b = 0;
        // If no pixel carries the key, r, g and b stay 0 and packed black becomes the key.
        bool found = false;
        for (uint32_t y = 0; y < pixels.height && !found; ++y) {
            for (uint32_t x = 0; x < pixels.width && !found; ++x) {
                if (pixels.PixelAt(x, y) != pixels.colourKey) continue;
                PixelComponents(pixels, x, y, r, g, b);
                found = true;
            }
        }
        key = platform::PackPixel(format, r, g, b);
    }
    for (uint32_t y = 0; y < pixels.height; ++y) {
        uint8_t* row = locked.pixels + static_cast<int64_t>(y) * locked.pitch;
        if (direct) {
            std::copy_n(pixels.bytes.data() + uint64_t{y} * pixels.pitch,
                        uint64_t{pixels.width} * static_cast<uint64_t>(bytes), row);
            continue;
        }
        for (uint32_t x = 0; x < pixels.width; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            PixelComponents(pixels, x, y, r, g, b);
            uint32_t value = platform::PackPixel(format, r, g, b);
            if (pixels.hasColourKey) {
                // Stored values are compared, not colours, so in a palette image a second index
                // with the keyed colour still counts as visible. The mask expression picks the
                // lowest blue bit: a mask of 0x1F gives 1, so 0x0000 becomes 0x0001.
                if (pixels.PixelAt(x, y) == pixels.colourKey) value = key;
                else if (value == key) value ^= platform::LayoutOf(format).blueMask & (0u - platform::LayoutOf(format).blueMask);
            }
            StoreSurfacePixel(row + static_cast<int64_t>(x) * bytes, bytes, value);
        }
    }
    UnlockSurface(surface);
    // For an image without a key, the surface's colour key is not touched.
    if (!pixels.hasColourKey) return DD_OK;
    return SetSurfaceColourKey(surface, key);
}

// Gives 0 without a device or when the staging surface cannot be made. The staging surface is
// released whether or not the texture was created.
int32_t MakeDeviceTexture(const AwPixels& pixels) {
    if (!D3DDevice()) return 0;
    SurfaceHandle staging = MakeSurfaceFromPixels(pixels);
    if (!staging) return 0;
    const int32_t handle = CreateTextureFromSurface(staging);
    ReleaseDDSurface(staging);
    return handle;
}

// Goes through a new staging surface like MakeDeviceTexture, but fills the texture behind an
// existing handle, so the caller goes on using the same number.
int32_t ReloadDeviceTexture(int32_t handle, const AwPixels& pixels) {
    if (!D3DDevice() || !handle) return 0;
    SurfaceHandle staging = MakeSurfaceFromPixels(pixels);
    if (!staging) return 0;
    const int32_t result = ReloadTextureFromSurface(handle, staging);
    ReleaseDDSurface(staging);
    return result;
}

}  // namespace kov::render
