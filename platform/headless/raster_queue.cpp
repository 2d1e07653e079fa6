/*
 * Stores drawing as ops that point by index into two shared pools, one of vertices and one of
 * triangles. AddBatch appends to the pools and Run replays a range of ops in order. Run removes
 * nothing: ops stay queued until DropFront, Truncate or Clear takes them out. The queries let a
 * caller decide whether ops can be skipped, or must be repointed before a texture changes.
 */
#include "platform/headless/raster_queue.h"

#include <algorithm>

namespace kov::platform {

void RasterQueue::Clear() {
    ops_.clear();
    vertices_.clear();
    triangles_.clear();
}

void RasterQueue::DropFront(size_t count) {
    count = std::min(count, ops_.size());
    ops_.erase(ops_.begin(), ops_.begin() + static_cast<std::ptrdiff_t>(count));
    // The remaining ops hold absolute pool positions, so the pools cannot be trimmed at the front;
    // their memory is reused only once no op is left.
    if (ops_.empty()) Clear();
}

void RasterQueue::Truncate(size_t count) {
    if (count < ops_.size()) ops_.resize(count);
    if (ops_.empty()) Clear();
}

void RasterQueue::AddBatch(const RenderStates& states, const Viewport& viewport, const TextureImage* texture,
                           SurfaceId depth, std::span<const TLVertex> vertices, std::span<const Triangle> triangles) {
    if (triangles.empty()) return;
    // Only the vertices the triangles use are kept, the indices made relative to the first of them.
    uint16_t low = UINT16_MAX, high = 0;
    for (const Triangle& t : triangles) {
        for (uint16_t i : t.v) {
            low = std::min(low, i);
            high = std::max(high, i);
        }
    }
    // One test covers every index, as high is the largest used; a batch that reaches past its
    // vertices is dropped whole.
    if (high >= vertices.size()) return;
    Op op;
    op.depth = depth;
    op.states = states;
    op.viewport = viewport;
    op.texture = texture;
    op.firstVertex = static_cast<uint32_t>(vertices_.size());
    // Indices 5, 7, 6 give low 5 and high 7: three vertices are copied and the triangle becomes 0,
    // 2, 1. Run adds no offset, as it hands over just that slice.
    op.vertexCount = static_cast<uint32_t>(high - low + 1);
    op.firstTriangle = static_cast<uint32_t>(triangles_.size());
    op.triangleCount = static_cast<uint32_t>(triangles.size());
    vertices_.insert(vertices_.end(), vertices.begin() + low, vertices.begin() + high + 1);
    for (Triangle t : triangles) {
        for (uint16_t& i : t.v) i = static_cast<uint16_t>(i - low);
        triangles_.push_back(t);
    }
    ops_.push_back(op);
}

void RasterQueue::AddDepthFill(SurfaceId depth) {
    Op op;
    op.depthFill = true;
    op.depth = depth;
    ops_.push_back(op);
}

void RasterQueue::Run(size_t from, size_t to, RasterTarget colour, const std::function<float*(SurfaceId)>& depthOf,
                      RasterPath path) const {
    to = std::min(to, ops_.size());
    for (size_t i = from; i < to; ++i) {
        const Op& op = ops_[i];
        float* depth = op.depth ? depthOf(op.depth) : nullptr;
        if (op.depthFill) {
            // The size comes from the colour target, so the depth surface must hold at least width
            // times height floats.
            if (depth) std::fill(depth, depth + static_cast<size_t>(colour.width) * static_cast<size_t>(colour.height), 1.0f);
            continue;
        }
        RasterTarget target = colour;
        target.depth = depth;
        RasteriseTriangles(target, op.viewport, op.states, op.texture,
                           std::span<const TLVertex>(vertices_).subspan(op.firstVertex, op.vertexCount),
                           std::span<const Triangle>(triangles_).subspan(op.firstTriangle, op.triangleCount), path);
    }
}

bool RasterQueue::OneDepthSurface(size_t from, size_t to, SurfaceId& depth) const {
    depth = 0;
    for (size_t i = from; i < std::min(to, ops_.size()); ++i) {
        const Op& op = ops_[i];
        // A batch with the depth test off touches no depth, but a clear counts whatever its
        // states.
        if (!op.depth || (!op.depthFill && !op.states.zEnable)) continue;
        if (depth && depth != op.depth) return false;
        depth = op.depth;
    }
    return true;
}

bool RasterQueue::DeadOnceOverwritten() const {
    std::vector<SurfaceId> clearedLater;
    // Walking backwards means clearedLater holds just the clears that come after the current op. A
    // batch writing surface 7 followed by a clear of 7 passes; the clear first and the batch
    // second returns false.
    for (size_t i = ops_.size(); i-- > 0;) {
        const Op& op = ops_[i];
        if (op.depthFill) {
            clearedLater.push_back(op.depth);
            continue;
        }
        const bool writesDepth = op.depth && op.states.zEnable && op.states.zWrite;
        if (writesDepth && std::find(clearedLater.begin(), clearedLater.end(), op.depth) == clearedLater.end()) return false;
    }
    return true;
}

bool RasterQueue::Uses(const TextureImage* texture) const {
    return std::any_of(ops_.begin(), ops_.end(), [&](const Op& op) { return !op.depthFill && op.texture == texture; });
}

void RasterQueue::Repoint(const TextureImage* from, const TextureImage* to) {
    for (Op& op : ops_) {
        if (op.texture == from) op.texture = to;
    }
}

}  // namespace kov::platform
