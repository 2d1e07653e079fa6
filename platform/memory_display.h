// Surfaces held in memory, shared by the display backends: the headless display keeps everything here,
// the OpenGL display keeps here what the game reaches by locking and lets its render target's picture
// move between here and the GPU through the hooks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/display.h"

namespace kov::platform {

class MemoryDisplay : public Display {
public:
    // A surface: its pixels (or depths) and its flags.
    struct Surface {
        SurfaceDesc desc;
        std::vector<uint8_t> pixels;  // rows of `pitch` bytes
        int32_t pitch = 0;
        std::vector<float> depth;  // depth surfaces: 0 near .. 1 far
        std::optional<uint32_t> colourKey;
        bool lost = false;
        bool locked = false;
        SurfaceId attachedBack = 0;   // flipping primary
        SurfaceId attachedDepth = 0;  // render target
        SurfaceId owner = 0;          // an attached back buffer: its primary
    };

    int DeviceCount() const override;
    DisplayDeviceInfo Device(int index) const override;
    std::vector<DisplayMode> Modes(int device) const override;
    DisplayResult Open(int device, const DisplaySettings& settings) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    DisplayResult SetMode(const DisplayMode& mode) override;
    DisplayMode CurrentMode() const override { return mode_; }

    DisplayResult CreateSurface(const SurfaceDesc& desc, SurfaceId& out) override;
    DisplayResult AttachedBackBuffer(SurfaceId primary, SurfaceId& out) override;
    DisplayResult AttachDepth(SurfaceId target, SurfaceId depth) override;
    void ReleaseSurface(SurfaceId surface) override;
    bool SurfaceExists(SurfaceId surface) const override;
    DisplayResult Describe(SurfaceId surface, SurfaceDesc& out) const override;
    DisplayResult Lock(SurfaceId surface, LockedSurface& out) override;
    DisplayResult Unlock(SurfaceId surface) override;
    DisplayResult Fill(SurfaceId surface, const SurfaceRect* rect, uint32_t pixel) override;
    DisplayResult FillDepth(SurfaceId depth) override;
    DisplayResult Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source, const SurfaceRect* from,
                       const BlitOptions& options) override;
    DisplayResult SetColourKey(SurfaceId surface, uint32_t key) override;
    DisplayResult ClearColourKey(SurfaceId surface) override;
    DisplayResult Flip(SurfaceId primary) override;
    DisplayResult BlitStatus(SurfaceId surface) override;
    bool IsLost(SurfaceId surface) const override;
    DisplayResult Restore(SurfaceId surface) override;
    void LoseSurfaces(bool systemMemoryToo = false) override;
    uint64_t PresentCount() const override { return presents_; }

    // Configuration, for tests: the devices and modes offered, and one fault to answer.
    void SetDevices(std::vector<DisplayDeviceInfo> devices);
    // The modes of every device; SetDeviceModes gives one device a list of its own.
    void SetModes(std::vector<DisplayMode> modes);
    void SetDeviceModes(int device, std::vector<DisplayMode> modes);
    // The next call of the named kind answers `result` instead of doing its work.
    enum class FaultPoint : uint8_t { None, Open, SetMode, CreateSurface, Lock, Fill, Blit, Flip };
    void InjectFault(FaultPoint point, DisplayResult result, int times = 1);

    // The surface record, or null; for the devices of the backends.
    Surface* Find(SurfaceId id);
    const Surface* Find(SurfaceId id) const;
    // The picture last shown (0xAARRGGBB rows of the mode's size), for tests.
    const std::vector<uint32_t>& ShownPicture() {
        BeforeShownRead();
        return shown_;
    }

protected:
    MemoryDisplay();

    // The backends' hooks around the memory. Before the memory of a surface is read or written:
    // `overwrite` when every pixel is about to be replaced.
    virtual void BeforeCpuAccess(SurfaceId, Surface&, bool /*overwrite*/) {}
    // After the memory was written; `uniform` holds the pixel when the whole surface was filled with it.
    virtual void AfterCpuWrite(SurfaceId, Surface&, std::optional<uint32_t> /*uniform*/) {}
    // Shows a surface's picture.
    virtual void Show(SurfaceId id, Surface& surface);
    virtual void OnDepthFilled(SurfaceId, Surface&) {}
    // Before shown_ is read: a backend that shows lazily makes it now.
    virtual void BeforeShownRead() {}
    virtual void OnSurfaceReleased(SurfaceId) {}
    virtual void OnClosed() {}

    // The 0xAARRGGBB picture of a surface.
    static void ReadPicture(const Surface& surface, std::vector<uint32_t>& out);
    static void ReadPicture(const uint8_t* pixels, int32_t pitch, int width, int height, PixelFormat format,
                            std::vector<uint32_t>& out);

    uint64_t presents_ = 0;
    std::vector<uint32_t> shown_;

    // True (with the result to answer) when an injected fault answers this call.
    bool Faulted(FaultPoint point, DisplayResult& result);

private:
    void ReleaseLocked(SurfaceId id);

    std::vector<DisplayDeviceInfo> devices_;
    std::vector<DisplayMode> modes_;
    bool open_ = false;
    int openDevice_ = 0;
    DisplaySettings settings_;
    DisplayMode mode_{640, 480, 16};
    std::map<int, std::vector<DisplayMode>> deviceModes_;
    std::map<SurfaceId, Surface> surfaces_;
    SurfaceId next_ = 1;
    FaultPoint faultPoint_ = FaultPoint::None;
    DisplayResult faultResult_ = DisplayResult::Ok;
    int faultTimes_ = 0;
};

// The fixed modes of the headless display, in this order: 640x480, 800x600, 1024x768, 1280x720,
// 1280x1024 and 1920x1080 in 16 bits, then the same six in 32 bits.
std::vector<DisplayMode> StandardDisplayModes();
// The primary display with its 3D device.
DisplayDeviceInfo StandardDisplayDevice();

}  // namespace kov::platform
