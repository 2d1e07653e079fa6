// The display: devices and their modes, surfaces of pixels (16-bit 5-6-5 and 5-5-5, 32-bit) that can be
// locked, filled, blitted with and without a colour key and shown, and the simulation of surfaces whose
// memory the system took away. One display object per backend; main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace kov::platform {

class Device3D;

// Results of display and 3D-device calls; the game maps them onto its own error codes.
enum class DisplayResult : uint8_t {
    Ok,
    SurfaceLost,     // the surface's memory was taken away: Restore it and draw it again
    StillDrawing,    // the surface is busy; ask again
    InvalidParams,   // a bad handle, rectangle or size
    OutOfMemory,
    Unsupported,     // the device or surface cannot do this
    NotLocked,       // Unlock of a surface that is not locked
    Locked,          // the surface is locked
    NoDevice,        // no display device or no 3D device
    InvalidMode,     // the mode is not offered
    Generic,
};

const char* DisplayResultName(DisplayResult result);

enum class PixelFormat : uint8_t {
    R5G6B5,    // 16 bits
    X1R5G5B5,  // 16 bits, the top bit unused
    X8R8G8B8,  // 32 bits, the top byte unused
};

int BytesPerPixel(PixelFormat format);
int BitsPerPixel(PixelFormat format);

// The layout of a pixel: its bit count and the masks of its colour (and alpha) bits.
struct PixelLayout {
    int bits = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    bool operator==(const PixelLayout&) const = default;
};
PixelLayout LayoutOf(PixelFormat format);

// A pixel value of a format from 8-bit components and back (components expanded by bit replication).
uint32_t PackPixel(PixelFormat format, uint8_t red, uint8_t green, uint8_t blue);
// 0xAARRGGBB with alpha 255.
uint32_t UnpackPixel(PixelFormat format, uint32_t pixel);

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits = 0;
    bool operator==(const DisplayMode&) const = default;
};

struct DisplayDeviceInfo {
    bool primary = false;  // the display the desktop is on (the game names it by a null identity)
    bool has3D = false;    // a 3D device comes with it
    std::string name;
    std::string description;
    uint8_t identity[16] = {};
};

enum class SurfaceRole : uint8_t {
    Primary,    // what is shown: the window's picture, or the screen's in full screen
    Offscreen,  // a plain surface: back buffers, images, fonts
    Depth,      // a depth buffer for the 3D device
};

struct SurfaceDesc {
    SurfaceRole role = SurfaceRole::Offscreen;
    int width = 0;  // ignored for the primary: the mode's size
    int height = 0;
    PixelFormat format = PixelFormat::R5G6B5;  // ignored for the primary and depth: the mode's
    int depthBits = 16;                        // depth surfaces only: 16, 24 or 32
    bool systemMemory = false;                 // never lost with the display
    bool renderTarget = false;                 // the 3D device may draw into it
    int backBuffers = 0;                       // primary only: a flipping chain with this many back buffers
};

// 0 names no surface.
using SurfaceId = uint32_t;

struct LockedSurface {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;  // bytes per row
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::R5G6B5;
};

// A rectangle of a surface, right and bottom exclusive.
using SurfaceRect = Rect;

struct BlitOptions {
    bool sourceColourKey = false;  // skip source pixels equal to the source's colour key
    bool wait = true;              // wait while the surface is busy instead of answering StillDrawing
};

struct DisplaySettings {
    bool windowed = true;
    bool exclusive = false;  // full screen: the display is the program's alone
};

class Display {
public:
    virtual ~Display() = default;

    // Devices: the primary display first.
    virtual int DeviceCount() const = 0;
    virtual DisplayDeviceInfo Device(int index) const = 0;
    virtual std::vector<DisplayMode> Modes(int device) const = 0;

    // Opens a device for the program (the cooperative level); a second open replaces the first.
    virtual DisplayResult Open(int device, const DisplaySettings& settings) = 0;
    // Releases every surface and the 3D device, then the device.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual DisplayResult SetMode(const DisplayMode& mode) = 0;
    virtual DisplayMode CurrentMode() const = 0;

    virtual DisplayResult CreateSurface(const SurfaceDesc& desc, SurfaceId& out) = 0;
    // The back buffer of a flipping primary (released with it).
    virtual DisplayResult AttachedBackBuffer(SurfaceId primary, SurfaceId& out) = 0;
    // A depth surface that the 3D device uses when it draws into the target.
    virtual DisplayResult AttachDepth(SurfaceId target, SurfaceId depth) = 0;
    virtual void ReleaseSurface(SurfaceId surface) = 0;
    virtual bool SurfaceExists(SurfaceId surface) const = 0;
    virtual DisplayResult Describe(SurfaceId surface, SurfaceDesc& out) const = 0;

    virtual DisplayResult Lock(SurfaceId surface, LockedSurface& out) = 0;
    virtual DisplayResult Unlock(SurfaceId surface) = 0;
    // Fills the rectangle (all of the surface when null) with a pixel value of its format.
    virtual DisplayResult Fill(SurfaceId surface, const SurfaceRect* rect, uint32_t pixel) = 0;
    // Fills a depth surface with the farthest depth.
    virtual DisplayResult FillDepth(SurfaceId depth) = 0;
    // Copies a rectangle (null: all) of the source to one of the destination (null: all), stretched to
    // fit. A blit into the primary shows the picture.
    virtual DisplayResult Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source,
                               const SurfaceRect* from, const BlitOptions& options) = 0;
    // The colour key of a surface (a pixel value of its format); cleared by ClearColourKey.
    virtual DisplayResult SetColourKey(SurfaceId surface, uint32_t key) = 0;
    virtual DisplayResult ClearColourKey(SurfaceId surface) = 0;
    // Shows the back buffer of a flipping primary.
    virtual DisplayResult Flip(SurfaceId primary) = 0;
    // Busy answers: non-Ok while a blit into the surface is still running.
    virtual DisplayResult BlitStatus(SurfaceId surface) = 0;

    // Lost surfaces: a lost surface answers SurfaceLost to everything but Restore and Release; Restore
    // gives it back, cleared to zero.
    virtual bool IsLost(SurfaceId surface) const = 0;
    virtual DisplayResult Restore(SurfaceId surface) = 0;
    // What another program's mode switch does: every surface that is not in system memory is lost
    // (and those too, when asked).
    virtual void LoseSurfaces(bool systemMemoryToo = false) = 0;

    // The 3D device of the open display, or null when it has none.
    virtual Device3D* Device3DService() = 0;

    // How many pictures were shown, for tests.
    virtual uint64_t PresentCount() const = 0;
};

}  // namespace kov::platform
