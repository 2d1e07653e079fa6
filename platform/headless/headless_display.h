// The display without a screen: surfaces in memory, and a 3D device that records every execute buffer it
// runs and draws its triangles with the software rasteriser into the target surface, so tests can look
// at the picture.
#pragma once

#include "platform/execute_device.h"
#include "platform/memory_display.h"

namespace kov::platform {

class HeadlessDisplay;

class HeadlessDevice3D final : public ExecuteDevice {
public:
    explicit HeadlessDevice3D(HeadlessDisplay& display);

private:
    void DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                   std::span<const Triangle> triangles) override;
};

class HeadlessDisplay final : public MemoryDisplay {
public:
    HeadlessDisplay() : device_(*this) {}

    Device3D* Device3DService() override { return &device_; }
    // The display's own device list stays reachable beside the 3D device.
    using MemoryDisplay::Device;
    HeadlessDevice3D& Device() { return device_; }

    // Back to one primary display with the standard modes, one 3D device, nothing open.
    void Reset();

private:
    void OnClosed() override { device_.Release(); }
    void OnSurfaceReleased(SurfaceId id) override;

    HeadlessDevice3D device_;
};

}  // namespace kov::platform
