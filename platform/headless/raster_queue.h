// The headless device's drawing not yet rasterised: batches of triangles with the states, viewport,
// texture and depth surface they were drawn with, and depth clears, in the order they came. The
// rasteriser runs them only when somebody reads the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/execute_device.h"
#include "platform/headless/soft_rasteriser.h"

namespace kov::platform {

class RasterQueue {
public:
    struct Op {
        bool depthFill = false;  // a depth clear of `depth`; else a batch of triangles
        SurfaceId depth = 0;     // the batch's depth surface, or 0
        RenderStates states;
        Viewport viewport;
        const TextureImage* texture = nullptr;
        uint32_t firstVertex = 0, vertexCount = 0, firstTriangle = 0, triangleCount = 0;
    };

    bool Empty() const { return ops_.empty(); }
    size_t Size() const { return ops_.size(); }
    const std::vector<Op>& Ops() const { return ops_; }
    void Clear();
    // Keeps the end of the queue only.
    void DropFront(size_t count);
    // Keeps the first `count` ops only.
    void Truncate(size_t count);
    void AddBatch(const RenderStates& states, const Viewport& viewport, const TextureImage* texture, SurfaceId depth,
                  std::span<const TLVertex> vertices, std::span<const Triangle> triangles);
    void AddDepthFill(SurfaceId depth);
    // Rasterises ops [from, to) into `colour`; `depthOf` gives a depth surface's values (or null).
    void Run(size_t from, size_t to, RasterTarget colour, const std::function<float*(SurfaceId)>& depthOf,
             RasterPath path = RasterPath::Vector) const;

    // Whether some op in [from, to) reads or writes a depth surface, and the one depth surface they use
    // (false when they use more than one).
    bool OneDepthSurface(size_t from, size_t to, SurfaceId& depth) const;
    // Whether nothing the queue drew can still be seen once its colour target is overwritten: every
    // depth value a batch wrote is cleared later in the queue.
    bool DeadOnceOverwritten() const;
    // The texture is about to change: ops drawing with it keep this copy instead.
    bool Uses(const TextureImage* texture) const;
    void Repoint(const TextureImage* from, const TextureImage* to);

private:
    std::vector<Op> ops_;
    std::vector<TLVertex> vertices_;
    std::vector<Triangle> triangles_;
};

}  // namespace kov::platform
