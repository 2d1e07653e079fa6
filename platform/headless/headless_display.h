// The display without a screen: surfaces in memory, and a 3D device that records every execute buffer it
// runs and draws its triangles with the software rasteriser into the target surface, so tests can look
// at the picture.
//
// The rasteriser runs only when the picture is read: the device queues its batches (and the depth
// clears between them), and every access to the target's memory (a lock, a blit from it, a fill of
// part of it), a read of the shown picture, or a change of what the queue depends on runs the queue
// first, in order. A whole copy of the target (the windowed flip's blit) and the picture shown are kept
// as "the target after so many queued ops" until read. When the next frame begins (the target filled
// whole after its depth was cleared), what nobody read is dropped; a picture still shown or copied is put
// aside with the memory it started from, to be drawn should it be asked for.
#pragma once

#include <memory>
#include <vector>

#include "platform/execute_device.h"
#include "platform/headless/raster_queue.h"
#include "platform/memory_display.h"

namespace kov::platform {

class HeadlessDisplay;

class HeadlessDevice3D final : public ExecuteDevice {
public:
    explicit HeadlessDevice3D(HeadlessDisplay& display);

private:
    void DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                   std::span<const Triangle> triangles) override;
    void BeforeTextureChange(TextureImage& image) override;
    void OnReleased() override;

    HeadlessDisplay& headless_;
};

class HeadlessDisplay final : public MemoryDisplay {
public:
    HeadlessDisplay() : device_(*this) {}

    Device3D* Device3DService() override { return &device_; }
    // The display's own device list stays reachable beside the 3D device.
    using MemoryDisplay::Device;
    HeadlessDevice3D& Device() { return device_; }

    DisplayResult FillDepth(SurfaceId depth) override;
    DisplayResult Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source, const SurfaceRect* from,
                       const BlitOptions& options) override;
    void LoseSurfaces(bool systemMemoryToo = false) override;

    // Back to one primary display with the standard modes, one 3D device, nothing open.
    void Reset();

    // Rasterises everything queued (tests and the device call it; reads of the picture do it themselves).
    void Rasterise();
    // Batches and depth clears queued, not yet rasterised.
    size_t QueuedDrawing() const { return queue_.Size(); }
    // Which of the rasteriser's paths draws from now on (both give the same pictures).
    void SetRasterPath(RasterPath path) { rasterPath_ = path; }

private:
    friend class HeadlessDevice3D;

    // Where a picture not yet made comes from: the memory of a surface as it is, the queue target after
    // the first `upTo` queued ops, or the frame put aside.
    struct Source {
        enum Kind : uint8_t { None, Now, Queued, Kept } kind = None;
        size_t upTo = 0;
    };
    // A surface whose memory is to hold a copy of a source (a whole, plain blit from the target).
    struct LazyCopy {
        SurfaceId id = 0;
        Source source;
    };
    // A frame put aside when the next began: its target's and depth surface's memory as the frame
    // found them and its drawing.
    struct KeptFrame {
        RasterQueue queue;
        std::vector<uint8_t> pixels;
        std::vector<float> depth;
        SurfaceId depthId = 0;
        int32_t pitch = 0;
        int width = 0, height = 0;
        PixelFormat format = PixelFormat::R5G6B5;
        bool drawn = false;
    };

    void OnClosed() override;
    void OnSurfaceReleased(SurfaceId id) override;
    void BeforeCpuAccess(SurfaceId id, Surface& surface, bool overwrite) override;
    void Show(SurfaceId id, Surface& surface) override;
    void BeforeShownRead() override;

    void Queue(const RenderStates& states, std::span<const TLVertex> vertices, std::span<const Triangle> triangles);
    void KeepTexture(TextureImage& image);
    // Runs the first `count` queued ops into the target's memory, making on the way the pictures that
    // come from earlier points of the queue.
    void RunQueueTo(size_t count);
    void RunOps(size_t from, size_t to);
    // Makes every picture that comes from the target or the queue.
    void MakeQueuedPictures();
    struct PictureView {
        const uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        int width = 0, height = 0;
        PixelFormat format = PixelFormat::R5G6B5;
    };
    // The memory holding a source's picture, drawing what it needs; false when there is none.
    bool Picture(Source source, SurfaceId now, PictureView& out);
    void MakeShown();
    void MakeCopy(SurfaceId id);
    void MakeKeptPictures();
    // The next frame begins on the target (it is about to be overwritten whole): drops or puts aside
    // what was queued; false when it cannot.
    bool BeginFrame(Surface& target);
    // Clears every depth surface the queue clears.
    void ClearDepths(const RasterQueue& queue);
    void DropKeptIfUnused();
    LazyCopy* FindCopy(SurfaceId id);

    HeadlessDevice3D device_;
    RasterQueue queue_;
    SurfaceId queueTarget_ = 0;
    RasterPath rasterPath_ = RasterPath::Vector;
    // A depth surface known to hold only 1.0 (cleared, written by nothing since), or 0.
    SurfaceId cleanDepth_ = 0;
    // The same for the kept frame's depth memory and the spare depth memory.
    bool keptDepthClean_ = false;
    bool spareDepthClean_ = false;
    Source shownSource_;
    SurfaceId shownSurface_ = 0;  // Source::Now
    std::vector<LazyCopy> copies_;
    KeptFrame kept_;
    std::vector<uint8_t> sparePixels_;
    std::vector<float> spareDepth_;
    std::vector<std::unique_ptr<TextureImage>> keptTextures_;
};

}  // namespace kov::platform
