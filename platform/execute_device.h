// The part of a 3D device the backends share: the device list, textures copied from surfaces, execute
// buffers and their runs, scenes and counts. A backend draws the batches of triangles it is handed.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/device3d.h"
#include "platform/memory_display.h"

namespace kov::platform {

// Texels of a texture as 0xAARRGGBB; alpha 0 marks a transparent (colour-keyed) texel, else 255.
struct TextureImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;
    // The texels' channels as 0..1 (blue, green, red, alpha), made by the software rasteriser the
    // first time it filters the texture; it goes with the texels it was made from.
    mutable std::vector<float> unit;
};

// One run of an execute buffer, as the device was asked it.
struct RecordedExecute {
    std::vector<uint8_t> bytes;
    ExecuteData data;
    ExecuteOutcome outcome;
};

// Whether a triangle is removed by the cull mode (screen y grows downwards).
bool IsCulled(uint32_t cullMode, const TLVertex& a, const TLVertex& b, const TLVertex& c);
// Whether a triangle's attributes are interpolated with perspective: asked for and every rhw usable.
bool UsesPerspective(const RenderStates& states, const TLVertex& a, const TLVertex& b, const TLVertex& c);

class ExecuteDevice : public Device3D, private ExecuteSink {
public:
    // Runs kept for tests, oldest dropped first.
    static constexpr size_t kMaxRecordedExecutes = 256;
    static constexpr int kMaxTextureSide = 2048;

    int DeviceCount() const override { return static_cast<int>(devices_.size()); }
    Device3DInfo Info(int device) const override;
    std::vector<TextureFormatInfo> TextureFormats(int device) const override;
    DisplayResult Create(int device, SurfaceId target) override;
    void Release() override;
    bool Exists() const override { return created_; }
    DisplayResult SetViewport(const Viewport& viewport) override;
    DisplayResult CreateTexture(SurfaceId source, TextureId& out) override;
    DisplayResult LoadTexture(TextureId texture, SurfaceId source) override;
    void ReleaseTexture(TextureId texture) override;
    DisplayResult CreateExecuteBuffer(uint32_t size, ExecuteBufferId& out) override;
    DisplayResult LockExecuteBuffer(ExecuteBufferId buffer, uint8_t*& bytes, uint32_t& size) override;
    DisplayResult UnlockExecuteBuffer(ExecuteBufferId buffer) override;
    DisplayResult SetExecuteData(ExecuteBufferId buffer, const ExecuteData& data) override;
    void ReleaseExecuteBuffer(ExecuteBufferId buffer) override;
    DisplayResult BeginScene() override;
    DisplayResult EndScene() override;
    DisplayResult Execute(ExecuteBufferId buffer) override;
    int LiveTextures() const override { return static_cast<int>(textures_.size()); }
    int LiveExecuteBuffers() const override { return static_cast<int>(buffers_.size()); }
    uint64_t ExecuteCount() const override { return executes_; }
    uint64_t TrianglesDrawn() const override { return triangles_; }

    // Configuration, for tests: the devices offered (the default is one hardware RGB device) and the
    // texture formats each reports.
    void SetDevices(std::vector<Device3DInfo> devices);
    void SetTextureFormats(std::vector<TextureFormatInfo> formats);
    // Every run since the last take (the newest kMaxRecordedExecutes), while recording is on. It is off
    // unless a test or the headless device turns it on: the copies cost megabytes a game never reads.
    std::vector<RecordedExecute> TakeRecordedExecutes();
    void SetRecording(bool on) { recording_ = on; }
    bool Recording() const { return recording_; }

    const RenderStates& States() const { return states_; }
    const TextureImage* FindTexture(TextureId id) const;
    SurfaceId Target() const { return target_; }
    const Viewport& CurrentViewport() const { return viewport_; }

    // The one hardware RGB device of 16/24/32-bit depth and the formats the backends offer.
    static Device3DInfo StandardDevice();
    static std::vector<TextureFormatInfo> StandardTextureFormats();

protected:
    explicit ExecuteDevice(MemoryDisplay& display);

    virtual void DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                           std::span<const Triangle> triangles) = 0;
    virtual void OnCreated() {}
    virtual void OnReleased() {}
    // False when the backend could not take the texels (the texture is then refused).
    virtual bool OnTextureLoaded(TextureId, const TextureImage&) { return true; }
    virtual void OnTextureReleased(TextureId) {}
    // The texels are about to be replaced or dropped (a backend still drawing with them takes them).
    virtual void BeforeTextureChange(TextureImage&) {}
    virtual void OnBeforeExecute() {}

    MemoryDisplay& display_;

private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        bool locked = false;
        ExecuteData data;
    };

    void OnStateChanged(const RenderStates& states) override;
    void OnTriangles(std::span<const TLVertex> vertices, std::span<const Triangle> triangles) override;
    DisplayResult CopyTexels(SurfaceId source, TextureImage& image);

    std::vector<Device3DInfo> devices_;
    std::vector<TextureFormatInfo> formats_;
    bool created_ = false;
    SurfaceId target_ = 0;
    Viewport viewport_;
    bool inScene_ = false;
    RenderStates states_;
    std::vector<TLVertex> processed_;
    std::map<TextureId, TextureImage> textures_;
    TextureId nextTexture_ = 1;
    std::map<ExecuteBufferId, Buffer> buffers_;
    ExecuteBufferId nextBuffer_ = 1;
    uint64_t executes_ = 0;
    uint64_t triangles_ = 0;
    bool recording_ = false;
    std::vector<RecordedExecute> recorded_;
};

}  // namespace kov::platform
