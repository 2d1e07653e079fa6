// What the image loader is told of the display and the 3D device: the display object, the pixel
// format images in surfaces are converted to, the device and the texture format. Until the loader's
// conversion exists these keep what they are handed, for the loader and for tests; they are called
// inside the display's own services, so they write no service calls of their own.
#pragma once

#include <cstdint>

#include "platform/device3d.h"
#include "platform/display.h"

namespace kov::render {

void AwSetDDObject(int32_t device);
void AwSetSurfaceFormat(const platform::PixelLayout& layout);
void AwSetD3DDevice(platform::Device3D* device);
void AwSetTextureFormat(const platform::TextureFormatInfo& format);

struct AwTargets {
    int32_t ddObject = -1;
    platform::PixelLayout surfaceFormat;
    platform::Device3D* device = nullptr;
    platform::TextureFormatInfo textureFormat;
};
const AwTargets& GetAwTargets();
void ResetAwTargets();

}  // namespace kov::render
