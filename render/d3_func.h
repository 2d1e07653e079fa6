// The 3D device set-up on the display object: the devices found and the one chosen by the video
// settings, the z-buffer, the device, the viewport and the one execute buffer, the texture format images
// are converted to, and their release in a fixed order. Results of every call go to LastD3DResult and the
// DirectX error log. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/device3d.h"

namespace kov::render {

struct Surface;
using SurfaceHandle = Surface*;

inline constexpr int kMaxDirect3DDevices = 5;
inline constexpr int kMaxTextureFormats = 10;
inline constexpr uint32_t kExecuteBufferSize = 20192;
// Fatal exits of the set-up.
inline constexpr int kExitRendererKind = 57007;
inline constexpr int kExitNoZBufferDepth = 5314081;

// One device the enumeration found.
struct Direct3DDevice {
    std::array<uint8_t, 16> Guid = {};
    platform::Device3DInfo Description;
    int32_t Hardware = 0;  // 1: a hardware device
    int32_t ZBuffer = 0;   // 1: it can have a 16, 24 or 32-bit z-buffer
    int32_t PlatformIndex = -1;
};

// One texture format the chosen device can use.
struct TextureFormat {
    platform::TextureFormatInfo Description;
    int32_t Palettised = 0;
    int32_t RedBits = 0, GreenBits = 0, BlueBits = 0;
    int32_t IndexBits = 0;
};

// ---- Start-up and video-mode changes ----

// Finds the devices and chooses one as the video settings ask (the 3D card wished for), keeping its
// description. 0 when the display has no 3D interface, else 1.
int32_t ProbeDirect3DDevice();
// After the surfaces exist: the device, z-buffer, viewport and execute buffer. 1 on success, 0 on a soft
// failure (no 3D device among them), which the caller reports as a failed video mode.
int32_t InitialiseDirect3D();
// Fills the next device record; 0 (stop) after the fifth.
int32_t RecordDirect3DDeviceCallback(int32_t platformIndex, const platform::Device3DInfo& info);
// Sets the chosen device, Direct3DMode and ZBufferMode.
void ChooseDirect3DDevice();
// Records a usable format (alpha, FOURCC and non-RGB formats are passed over; at most ten are kept);
// always 1.
int32_t RecordTextureFormatCallback(const platform::TextureFormatInfo& format);
// 1 when the candidate is the better texture format for TextureDepthOption.
int32_t CompareTextureFormats(const TextureFormat& chosen, const TextureFormat& candidate);
// 1 when a z-buffer was made and attached to the back buffer.
int32_t CreateZBuffer();

// ---- Release ----

void ReleaseDirect3DNotDDOrImages();
void ReleaseDirect3DNotDD();
void ReleaseAllDirectXObjects();

// ---- State ----

int32_t Direct3DMode();
void SetDirect3DMode(int32_t mode);
// The kind of the chosen 3D device (0 none); the same word as Direct3DMode.
int32_t Direct3DDeviceKind();
void SetDirect3DDeviceKind(int32_t kind);
int32_t ZBufferMode();
int32_t ZBufferOption();
void SetZBufferOption(int32_t option);
int32_t RendererKind();
void SetRendererKind(int32_t kind);
int32_t TextureDepthOption();
void SetTextureDepthOption(int32_t option);
int32_t HardwareDeviceExists();
bool Hardware3D();
int32_t LastD3DResult();
void SetLastD3DResult(int32_t result);

int32_t NumDirect3DDevices();
// The record of an enumerated device; the first when the index is -1 or past the list.
const Direct3DDevice& Direct3DDeviceRecord(int32_t index);
int32_t ChosenDirect3DDevice();
const platform::Device3DInfo& ChosenDeviceDescription();
// A copy of the chosen device's name ("" with none): each caller has its own.
std::string ChosenDeviceName();
int32_t NumTextureFormats();
const TextureFormat& TextureFormatRecord(int32_t index);
int32_t ChosenTextureFormat();

// The device and its execute buffer, for the renderer (null / 0 when absent).
platform::Device3D* D3DDevice();
platform::ExecuteBufferId D3DExecuteBuffer();
bool D3DViewportExists();

// ---- Textures from surfaces, for the image loader ----

// A device texture holding the surface's pixels (its colour key transparent): its handle, 0 on failure.
int32_t CreateTextureFromSurface(SurfaceHandle surface);
// The surface's pixels into the texture again, after a loss; 1 on success.
int32_t ReloadTextureFromSurface(int32_t handle, SurfaceHandle surface);
void ReleaseDeviceTexture(int32_t handle);

// Forgets the state above, for tests (releases what is held).
void ResetDirect3D();

}  // namespace kov::render
