// What the image loader is told of the display and the 3D device: the display object, the pixel
// format images in surfaces are converted to, the device (whose limits become the texture size rules,
// and from which on the renderer finds the image table's textures) and the texture format. Each keeps
// what it is handed, for tests, and passes it on to the loader; they are called inside the display's own
// services, so they write no service calls of their own.
#pragma once

#include <cstdint>

#include "platform/device3d.h"
#include "platform/display.h"
#include "render/d3d_render.h"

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

// What the renderer asks of an image number: the image table's device texture handle and size; false
// when the number names no image.
bool ImageTableTexture(int32_t image, ImageTexture& out);
void ResetAwTargets();

}  // namespace kov::render
