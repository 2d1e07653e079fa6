// The 3D device of a display: its capabilities and texture formats, textures made from surfaces, the
// depth buffer attached to its target, and execute buffers (platform/execute_buffer.h) run between the
// beginning and the end of a scene. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/execute_buffer.h"

namespace kov::platform {

enum class ColourModel : uint8_t { None = 0, Mono = 1, Rgb = 2 };

// Depth-buffer bit depths a device can use.
inline constexpr uint32_t kDepthBits8 = 1, kDepthBits16 = 2, kDepthBits24 = 4, kDepthBits32 = 8;

struct Device3DInfo {
    std::string name;
    std::string description;
    uint8_t identity[16] = {};
    bool hardware = false;
    ColourModel colourModel = ColourModel::Rgb;
    uint32_t depthBits = 0;  // kDepthBits* flags
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
};

// Texture format flags.
inline constexpr uint32_t kTextureRgb = 1, kTexturePalette8 = 2, kTexturePalette4 = 4, kTextureAlphaPixels = 8,
                          kTextureAlphaOnly = 16, kTextureFourCC = 32;

struct TextureFormatInfo {
    uint32_t flags = 0;
    int bits = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

using TextureId = uint32_t;        // 0 names no texture
using ExecuteBufferId = uint32_t;  // 0 names no buffer

struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Device3D {
public:
    virtual ~Device3D() = default;

    virtual int DeviceCount() const = 0;
    // Why no device can be had here, in words for the user; empty while nothing has failed.
    virtual std::string UnavailableReason() const { return {}; }
    virtual Device3DInfo Info(int device) const = 0;
    virtual std::vector<TextureFormatInfo> TextureFormats(int device) const = 0;

    // Makes the device draw into a render-target surface (with the depth surface attached to it, if any).
    virtual DisplayResult Create(int device, SurfaceId target) = 0;
    // Releases the device with its textures and execute buffers.
    virtual void Release() = 0;
    virtual bool Exists() const = 0;
    virtual DisplayResult SetViewport(const Viewport& viewport) = 0;

    // A texture holding a copy of the surface's pixels; texels equal to the surface's colour key are
    // transparent (never drawn).
    virtual DisplayResult CreateTexture(SurfaceId source, TextureId& out) = 0;
    // Copies the surface's pixels into the texture again (after a loss).
    virtual DisplayResult LoadTexture(TextureId texture, SurfaceId source) = 0;
    virtual void ReleaseTexture(TextureId texture) = 0;

    virtual DisplayResult CreateExecuteBuffer(uint32_t size, ExecuteBufferId& out) = 0;
    // The buffer's bytes, writable until Unlock.
    virtual DisplayResult LockExecuteBuffer(ExecuteBufferId buffer, uint8_t*& bytes, uint32_t& size) = 0;
    virtual DisplayResult UnlockExecuteBuffer(ExecuteBufferId buffer) = 0;
    virtual DisplayResult SetExecuteData(ExecuteBufferId buffer, const ExecuteData& data) = 0;
    virtual void ReleaseExecuteBuffer(ExecuteBufferId buffer) = 0;

    virtual DisplayResult BeginScene() = 0;
    virtual DisplayResult EndScene() = 0;
    // Runs an unlocked buffer inside a scene.
    virtual DisplayResult Execute(ExecuteBufferId buffer) = 0;

    // For tests and leak checks.
    virtual int LiveTextures() const = 0;
    virtual int LiveExecuteBuffers() const = 0;
    virtual uint64_t ExecuteCount() const = 0;
    virtual uint64_t TrianglesDrawn() const = 0;
};

}  // namespace kov::platform
