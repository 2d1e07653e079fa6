/*
 * Copies the display's back buffer into a 24-bit BMP held in memory and writes it under the first
 * free numbered name. SCREENSHOT drives the path: find a name, lock through the registered source,
 * encode, unlock, write. The encoder accepts palettised, 16-bit and true-colour rows and turns
 * each pixel into 8-bit blue, green and red. The registered source is the only state kept between
 * calls; without its lock function no picture is taken.
 */
#include "frontend/screenshot_command.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/core/call_log.h"

namespace kov::frontend {
namespace {

constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int kScreenshotNames = 100;

struct ScreenshotState {
    BackBufferSource source;
};

ScreenshotState& State() {
    static ScreenshotState state;
    return state;
}

// One channel of a pixel as an 8-bit component: a 5-bit channel reaches 248, a 6-bit one 252.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t scale = 0;
    explicit Channel(uint32_t m) : mask(m) {
        // A zero mask leaves scale at 0, so the channel reads as 0. Going on would shift a 32-bit
        // value by 32, which is undefined.
        if (!mask) return;
        shift = std::countr_zero(mask);
        // Spreads the channel over the 8-bit range without passing 255: mask 0xF800 gives shift 11
        // and scale 255 / 31 = 8, so pixel 0x8000 yields 16 * 8 = 128.
        scale = 255u / (mask >> shift);
    }
    uint8_t Of(uint32_t pixel) const { return static_cast<uint8_t>(((pixel & mask) >> shift) * scale); }
};

bool ViewReadable(const BackBufferView& v) {
    if (!v.Pixels || v.Width <= 0 || v.Height <= 0) return false;
    int64_t bytesPerPixel = 0;
    switch (v.PixelFormat) {
        case kPixelFormatPalettised:
            if (!v.Palette) return false;
            bytesPerPixel = 1;
            break;
        case kPixelFormat16Bit: bytesPerPixel = 2; break;
        case kPixelFormatTrueColour:
            if (v.BitsPerPixel != 24 && v.BitsPerPixel != 32) return false;
            bytesPerPixel = v.BitsPerPixel / 8;
            break;
        default: return false;
    }
    // Computed in 64 bits so that a huge width cannot overflow. A negative pitch is refused, and
    // so is one too short to hold a row's pixels.
    return v.Pitch >= 0 && int64_t{v.Pitch} >= bytesPerPixel * v.Width;
}

uint32_t ReadPixel(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    // Built byte by byte, lowest first, so the pixel needs no alignment and a 24-bit one never
    // touches a fourth byte, which could lie past the buffer's end.
    for (int i = 0; i < bytes; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}

}  // namespace

void PutByte(uint8_t value, std::vector<uint8_t>& stream) {
    stream.push_back(value);
}

void PutLittleEndian16(uint16_t value, std::vector<uint8_t>& stream) {
    PutByte(static_cast<uint8_t>(value), stream);
    PutByte(static_cast<uint8_t>(value >> 8), stream);
}

void PutLittleEndian32(uint32_t value, std::vector<uint8_t>& stream) {
    PutLittleEndian16(static_cast<uint16_t>(value), stream);
    PutLittleEndian16(static_cast<uint16_t>(value >> 16), stream);
}

std::vector<uint8_t> EncodeScreenshotBmp(const BackBufferView& v) {
    if (!ViewReadable(v)) return {};
    const uint32_t width = static_cast<uint32_t>(v.Width);
    const uint32_t height = static_cast<uint32_t>(v.Height);
    // Holds because 3W + W % 4 leaves the same remainder by 4 as 4W: W = 5 gives 15 + 1 = 16, W =
    // 6 gives 18 + 2 = 20.
    const uint32_t padding = width % 4;  // 3W rounded up to a multiple of 4
    const uint64_t rowBytes = uint64_t{width} * 3 + padding;
    const uint64_t imageSize = rowBytes * height;
    // The file stores its sizes in 32-bit fields, so a larger picture is refused before memory is
    // reserved.
    if (imageSize + kBmpHeaderSize > UINT32_MAX) return {};

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(imageSize) + kBmpHeaderSize);
    PutLittleEndian16(0x4D42, out);  // "BM"
    PutLittleEndian32(static_cast<uint32_t>(kBmpHeaderSize + imageSize), out);
    PutLittleEndian16(0, out);
    PutLittleEndian16(0, out);
    PutLittleEndian32(kBmpHeaderSize, out);
    PutLittleEndian32(kInfoHeaderSize, out);
    PutLittleEndian32(width, out);
    PutLittleEndian32(height, out);  // positive: bottom row first
    PutLittleEndian16(1, out);
    PutLittleEndian16(24, out);
    PutLittleEndian32(0, out);
    PutLittleEndian32(static_cast<uint32_t>(imageSize), out);
    PutLittleEndian32(width, out);
    PutLittleEndian32(height, out);
    PutLittleEndian32(0, out);
    PutLittleEndian32(0, out);

    const Channel red(v.RedMask), green(v.GreenMask), blue(v.BlueMask);
    const int bytesPerPixel = v.PixelFormat == kPixelFormatPalettised ? 1
                              : v.PixelFormat == kPixelFormat16Bit    ? 2
                                                                      : v.BitsPerPixel / 8;
    for (int64_t y = int64_t{v.Height} - 1; y >= 0; --y) {
        const uint8_t* row = v.Pixels + y * int64_t{v.Pitch};
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t pixel = ReadPixel(row + int64_t{x} * bytesPerPixel, bytesPerPixel);
            if (v.PixelFormat == kPixelFormatPalettised) {
                // The index is a single byte and stays within the 256 triples. Entries are stored
                // red first while the BMP wants blue first, hence 2, 1, 0; times 4 lifts 63 to
                // 252.
                const uint8_t* entry = v.Palette + pixel * 3;
                PutByte(static_cast<uint8_t>(entry[2] * 4), out);
                PutByte(static_cast<uint8_t>(entry[1] * 4), out);
                PutByte(static_cast<uint8_t>(entry[0] * 4), out);
            } else {
                PutByte(blue.Of(pixel), out);
                PutByte(green.Of(pixel), out);
                PutByte(red.Of(pixel), out);
            }
        }
        for (uint32_t i = 0; i < padding; ++i) PutByte(0, out);
    }
    return out;
}

std::string FindFreeScreenshotName() {
    platform::FileSystem& fs = platform::Files();
    for (int n = 0; n < kScreenshotNames; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "KOV%02d.bmp", n);
        if (!fs.Open(name, platform::OpenMode::Read)) return name;
    }
    return {};
}

void SetScreenshotBackBufferSource(BackBufferSource source) {
    State().source = std::move(source);
}

void SCREENSHOT() {
    shell::LogServiceCall("SCREENSHOT");
    const std::string name = FindFreeScreenshotName();
    const BackBufferSource& source = State().source;
    if (name.empty() || !source.lock) return;
    BackBufferView view;
    if (!source.lock(view)) return;
    const std::vector<uint8_t> bmp = EncodeScreenshotBmp(view);
    // Comes before the emptiness test so that a refused view does not leave the buffer locked. The
    // encoded bytes are a copy and outlive the lock.
    if (source.unlock) source.unlock();
    if (bmp.empty()) return;
    platform::WriteFileAtomically(platform::Files(), name, bmp.data(), bmp.size());
}

}  // namespace kov::frontend
