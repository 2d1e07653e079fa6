#include "platform/headless/headless_display.h"

#include "platform/headless/soft_rasteriser.h"

namespace kov::platform {

// The headless device is the one whose runs tests read back.
HeadlessDevice3D::HeadlessDevice3D(HeadlessDisplay& display) : ExecuteDevice(display) {
    SetRecording(true);
}

void HeadlessDevice3D::DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                                 std::span<const Triangle> triangles) {
    MemoryDisplay::Surface* target = display_.Find(Target());
    if (!target || target->pixels.empty()) return;
    RasterTarget raster;
    raster.pixels = target->pixels.data();
    raster.pitch = target->pitch;
    raster.width = target->desc.width;
    raster.height = target->desc.height;
    raster.format = target->desc.format;
    if (MemoryDisplay::Surface* depth = display_.Find(target->attachedDepth)) raster.depth = depth->depth.data();
    RasteriseTriangles(raster, CurrentViewport(), states, FindTexture(states.textureHandle), vertices, triangles);
}

void HeadlessDisplay::OnSurfaceReleased(SurfaceId id) {
    // The device cannot outlive the surface it draws into.
    if (device_.Exists() && device_.Target() == id) device_.Release();
}

void HeadlessDisplay::Reset() {
    Close();
    SetDevices({StandardDisplayDevice()});
    SetModes(StandardDisplayModes());
    InjectFault(FaultPoint::None, DisplayResult::Ok, 0);
    device_.SetDevices({ExecuteDevice::StandardDevice()});
    device_.SetTextureFormats(ExecuteDevice::StandardTextureFormats());
    device_.TakeRecordedExecutes();
    presents_ = 0;
    shown_.clear();
}

}  // namespace kov::platform
