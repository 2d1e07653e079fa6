// What the image fuzz targets share: one input loaded as a surface and a texture into every kind of target
// format, with and without transparency and a restore handle; every load must succeed or fail cleanly and
// leave no loader object behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "render/image_loader.h"
#include "render/images.h"

namespace kov::fuzz {

inline void LoadImageEveryWay(const uint8_t* data, size_t size) {
    using namespace kov::render;
    static const AwFormatDescription formats[] = {
        AwRgbDescription(16, 0xF800, 0x07E0, 0x001F), AwRgbDescription(16, 0x7C00, 0x03E0, 0x001F),
        AwRgbDescription(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), AwPalettisedDescription(8),
        AwPalettisedDescription(4)};
    ResetImages();
    for (const AwFormatDescription& format : formats) {
        AwSetSurfaceFormat(format);
        AwSetTextureFormat(format);
        for (uint32_t flags : {0u, kAwTransparent}) {
            AwLoadOptions options;
            options.memory = data;
            options.sourceSize = static_cast<int64_t>(size);
            options.flags = flags;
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
            options.restoreHandleOut = nullptr;
            if (TextureHandle texture = AwLoadTexture(options)) ReleaseTexture(texture);
        }
    }
    ResetImages();
    Check(AwLiveObjects() == 0);
}

}  // namespace kov::fuzz
