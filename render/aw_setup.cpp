#include "render/aw_setup.h"

#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/image_loader.h"
#include "render/images.h"

namespace kov::render {
namespace {

AwTargets& State() {
    static AwTargets state;
    return state;
}

}  // namespace

bool ImageTableTexture(int32_t image, ImageTexture& out) {
    const ImageHeader* header = GetImageHeader(image);
    if (!header) return false;
    out = ImageTexture{header->D3DHandle, header->ImageWidth, header->ImageHeight};
    return true;
}

void AwSetDDObject(int32_t device) {
    State().ddObject = device;
}

void AwSetSurfaceFormat(const platform::PixelLayout& layout) {
    State().surfaceFormat = layout;
    AwSetSurfaceFormat(AwRgbDescription(layout.bits, layout.redMask, layout.greenMask, layout.blueMask, layout.alphaMask));
}

void AwSetD3DDevice(platform::Device3D* device) {
    State().device = device;
    if (!device) return;
    // The device's own limits become the texture size rules; its textures are drawn from here on.
    const platform::Device3DInfo& info = ChosenDeviceDescription();
    AwDeviceRules rules;
    rules.maxWidth = info.maxTextureWidth > 0 ? static_cast<uint32_t>(info.maxTextureWidth) : 0;
    rules.maxHeight = info.maxTextureHeight > 0 ? static_cast<uint32_t>(info.maxTextureHeight) : 0;
    AwSetD3DDevice(&rules);
    SetImageTextureLookup(ImageTableTexture);
}

void AwSetTextureFormat(const platform::TextureFormatInfo& format) {
    State().textureFormat = format;
    if (format.flags & (platform::kTexturePalette8 | platform::kTexturePalette4)) {
        AwSetTextureFormat(AwPalettisedDescription(format.flags & platform::kTexturePalette8 ? 8 : 4));
        return;
    }
    AwFormatDescription description =
        AwRgbDescription(format.bits, format.redMask, format.greenMask, format.blueMask, format.alphaMask);
    description.alphaPixels = (format.flags & platform::kTextureAlphaPixels) != 0;
    AwSetTextureFormat(description);
}

const AwTargets& GetAwTargets() {
    return State();
}

void ResetAwTargets() {
    State() = AwTargets{};
}

}  // namespace kov::render
