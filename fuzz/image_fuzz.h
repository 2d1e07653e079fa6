// What the image fuzz targets share: each input loaded one way, chosen from its bytes so that the same
// input always takes the same way: into one kind of target format, with or without transparency, as a
// surface with a restore handle and its reload, as a texture, or from an open file through the file
// medium. Across inputs every way is tried; every load must succeed or fail cleanly and leave no loader
// object behind. Inputs are cut to kMaxImageInput bytes, and those claiming pictures larger than
// kMaxImageWork are passed over, so that a run tries hundreds a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "render/display.h"
#include "render/image_loader.h"
#include "render/images.h"

namespace kov::fuzz {

// Image surfaces are made on the display, so it is opened (headless) once for the run.
inline void OpenDisplayOnce() {
    static const bool opened = [] {
        render::SetWindowedMode(1);
        render::CreateDirectDrawObject();
        render::GenerateDirectDrawSurface();
        return true;
    }();
    (void)opened;
}

// Larger inputs are cut: the loader's paths are all reached by small images, and large ones only slow
// the run.
inline constexpr size_t kMaxImageInput = 16 * 1024;

// The most pixels times planes an input's image may claim. Under the fuzzer's instrumentation a
// 256 x 256 picture of 8 planes takes milliseconds to decode, and a mutated header can claim millions of
// pixels; larger pictures run the same code as small ones, only longer.
inline constexpr uint64_t kMaxImageWork = 1u << 17;

inline uint32_t BigEndian16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

// Whether the sizes the input claims stay within kMaxImageWork: a bitmap's header, and every ILBM
// "BMHD" chunk (width, height, then planes at its eighth byte).
inline bool WithinImageWork(const uint8_t* data, size_t size) {
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        const uint32_t header =
            data[14] | data[15] << 8 | data[16] << 16 | static_cast<uint32_t>(data[17]) << 24;
        uint64_t w = 0, h = 0;
        if (header < 40) {
            w = data[18] | data[19] << 8;
            h = data[20] | data[21] << 8;
        } else {
            const int32_t sw = static_cast<int32_t>(data[18] | data[19] << 8 | data[20] << 16 |
                                                    static_cast<uint32_t>(data[21]) << 24);
            const int32_t sh = static_cast<int32_t>(data[22] | data[23] << 8 | data[24] << 16 |
                                                    static_cast<uint32_t>(data[25]) << 24);
            w = sw < 0 ? 0u - static_cast<uint64_t>(sw) : static_cast<uint64_t>(sw);
            h = sh < 0 ? 0u - static_cast<uint64_t>(sh) : static_cast<uint64_t>(sh);
        }
        if (w * h > kMaxImageWork) return false;
    }
    for (size_t at = 0; at + 17 <= size; ++at) {
        if (data[at] != 'B' || std::memcmp(data + at, "BMHD", 4) != 0) continue;
        const uint64_t w = BigEndian16(data + at + 8), h = BigEndian16(data + at + 10);
        const uint64_t planes = data[at + 16];
        if (w * h * (planes ? planes : 1) > kMaxImageWork) return false;
    }
    return true;
}

// The way of an input: a hash of its bytes (FNV-1a), so that its runs repeat exactly.
inline uint32_t ImageWayOf(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash ^ (hash >> 16);
}

inline void LoadImageOneWay(const uint8_t* data, size_t size) {
    using namespace kov::render;
    OpenDisplayOnce();
    static const AwFormatDescription formats[] = {
        AwRgbDescription(16, 0xF800, 0x07E0, 0x001F), AwRgbDescription(16, 0x7C00, 0x03E0, 0x001F),
        AwRgbDescription(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), AwPalettisedDescription(8),
        AwPalettisedDescription(4)};
    constexpr uint32_t kFormats = sizeof formats / sizeof formats[0];
    enum Target : uint32_t { kSurfaceAndReload, kTexture, kFromFile, kTargets };
    if (size > kMaxImageInput) size = kMaxImageInput;
    if (!WithinImageWork(data, size)) return;
    uint32_t way = ImageWayOf(data, size);
    const AwFormatDescription& format = formats[way % kFormats];
    way /= kFormats;
    const uint32_t flags = way % 2 ? kAwTransparent : 0u;
    way /= 2;
    const auto target = static_cast<Target>(way % kTargets);

    ResetImages();
    AwSetSurfaceFormat(format);
    AwSetTextureFormat(format);
    AwLoadOptions options;
    options.memory = data;
    options.sourceSize = static_cast<int64_t>(size);
    options.flags = flags;
    switch (target) {
        case kSurfaceAndReload: {
            AwRestoreHandle* handle = nullptr;
            options.restoreHandleOut = &handle;
            SurfaceHandle surface = AwLoadSurface(options);
            Check((surface != nullptr) == (handle != nullptr));
            if (surface) {
                const AwPixels* pixels = AwSurfacePixels(surface);
                Check(pixels && pixels->bytes.size() == static_cast<size_t>(pixels->pitch) * pixels->height);
                AwLoadOptions reload;
                reload.restoreHandle = handle;
                reload.targetSurface = surface;
                reload.flags = kAwKeepFlags;
                AwLoadSurface(reload);
                ReleaseDDSurface(surface);
                AwReleaseRestoreHandle(handle);
            }
            break;
        }
        case kTexture:
            if (TextureHandle texture = AwLoadTexture(options)) ReleaseTexture(texture);
            break;
        case kFromFile:
        case kTargets: {
            // The same bytes through the buffered file medium, from an open file.
            Files().AddFile("fuzz.img", std::vector<uint8_t>(data, data + size));
            if (std::unique_ptr<platform::File> file = Files().Open("fuzz.img", platform::OpenMode::Read)) {
                AwLoadOptions fromFile;
                fromFile.fileHandle = file.get();
                fromFile.flags = flags;
                if (SurfaceHandle surface = AwLoadSurface(fromFile)) ReleaseDDSurface(surface);
            }
            break;
        }
    }
    ResetImages();
    Check(AwLiveObjects() == 0);
}

}  // namespace kov::fuzz
