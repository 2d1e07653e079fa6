// A small software rasteriser for the headless 3D device: screen-space triangles with flat or Gouraud
// colours, textures (nearest or bilinear, colour-keyed texels dropped), perspective-correct attributes,
// the depth test and the blend modes of the render states, drawn into a surface's memory. Pixel centres
// lie on whole coordinates; edges follow the top-left rule.
#pragma once

#include <cstdint>
#include <span>

#include "platform/display.h"
#include "platform/execute_device.h"

namespace kov::platform {

struct RasterTarget {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::R5G6B5;
    float* depth = nullptr;  // width x height, or null: no depth buffer
};

// Which code shades the fragments: several pixels at once where the processor has vector instructions
// (eight with AVX2 where it has them, else four with SSE2), four with SSE2 alone, or one at a time (the
// only path elsewhere). All give the same bytes; tests compare them.
enum class RasterPath : uint8_t { Vector, Sse2, Scalar };

void RasteriseTriangles(const RasterTarget& target, const Viewport& viewport, const RenderStates& states,
                        const TextureImage* texture, std::span<const TLVertex> vertices,
                        std::span<const Triangle> triangles, RasterPath path = RasterPath::Vector);

// The blend of one channel (0..1) by a blend factor, as the device's blend states ask.
float BlendFactor(uint32_t factor, int channel, const float src[4], const float dst[4]);

}  // namespace kov::platform
