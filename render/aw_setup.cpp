/*
 * Keeps one function-local static record of the image loader's targets: setters overwrite it field
 * by field, GetAwTargets returns a live reference, and ResetAwTargets restores the defaults,
 * ddObject -1 and a null, unowned device pointer.
 */
#include "render/aw_setup.h"

namespace kov::render {
namespace {

AwTargets& State() {
    static AwTargets state;
    return state;
}

}  // namespace

void AwSetDDObject(int32_t device) {
    State().ddObject = device;
}

void AwSetSurfaceFormat(const platform::PixelLayout& layout) {
    State().surfaceFormat = layout;
}

void AwSetD3DDevice(platform::Device3D* device) {
    State().device = device;
}

void AwSetTextureFormat(const platform::TextureFormatInfo& format) {
    State().textureFormat = format;
}

const AwTargets& GetAwTargets() {
    return State();
}

void ResetAwTargets() {
    State() = AwTargets{};
}

}  // namespace kov::render
