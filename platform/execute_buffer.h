// The bytes of an execute buffer, as the game writes them and the 3D backends run them: an area of
// transformed-and-lit vertices, then a stream of instructions (a 4-byte header of opcode, record size
// and record count, then the records). All values little-endian. The reader checks every length against
// the buffer and answers errors; it never reads outside what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov::platform {

// One vertex already in screen space: x, y in pixels, z in 0..1, rhw = 1 / view depth; colours 0xAARRGGBB.
struct TLVertex {
    float sx = 0, sy = 0, sz = 0, rhw = 0;
    uint32_t colour = 0;
    uint32_t specular = 0;
    float tu = 0, tv = 0;
};
inline constexpr size_t kTLVertexSize = 32;

void WriteTLVertex(uint8_t* at, const TLVertex& vertex);
TLVertex ReadTLVertex(const uint8_t* at);

// Instruction opcodes and record sizes.
inline constexpr uint8_t kOpTriangle = 3;
inline constexpr uint8_t kOpStateRender = 8;
inline constexpr uint8_t kOpProcessVertices = 9;
inline constexpr uint8_t kOpExit = 11;
inline constexpr size_t kInstructionHeaderSize = 4;
inline constexpr size_t kTriangleRecordSize = 8;
inline constexpr size_t kStateRecordSize = 8;
inline constexpr size_t kProcessVerticesRecordSize = 16;
// Triangle flags: all three edges drawn.
inline constexpr uint16_t kTriangleEdgesAll = 0x700;
// Process-vertices flags: the vertices are copied as they are (already transformed and lit).
inline constexpr uint32_t kProcessVerticesCopy = 2;

// Render-state types of the state instruction, and their values.
enum class RenderState : uint32_t {
    TextureHandle = 1,
    TexturePerspective = 2,
    ZEnable = 3,
    FillMode = 4,
    ShadeMode = 5,
    ZWriteEnable = 6,
    SrcBlend = 7,
    DestBlend = 8,
    TextureMapBlend = 9,
    CullMode = 10,
    ZFunc = 11,
    DitherEnable = 12,
    AlphaBlendEnable = 13,
    TextureMag = 14,
    TextureMin = 15,
};
inline constexpr uint32_t kRenderStateCount = 16;

namespace Blend {
inline constexpr uint32_t Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
                          DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10;
}
namespace Shade {
inline constexpr uint32_t Flat = 1, Gouraud = 2;
}
namespace Fill {
inline constexpr uint32_t Point = 1, Wireframe = 2, Solid = 3;
}
namespace Cull {
inline constexpr uint32_t None = 1, Clockwise = 2, CounterClockwise = 3;
}
namespace Compare {
inline constexpr uint32_t Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6,
                          GreaterEqual = 7, Always = 8;
}
namespace Filter {
inline constexpr uint32_t Nearest = 1, Linear = 2;
}
namespace TextureBlend {
inline constexpr uint32_t Decal = 1, Modulate = 2, DecalAlpha = 3, ModulateAlpha = 4, Copy = 5;
}

// The device's render states, as the state instructions leave them.
struct RenderStates {
    uint32_t textureHandle = 0;
    bool perspective = false;
    bool zEnable = false;
    uint32_t fillMode = Fill::Solid;
    uint32_t shadeMode = Shade::Gouraud;
    bool zWrite = true;
    uint32_t srcBlend = Blend::One;
    uint32_t destBlend = Blend::Zero;
    uint32_t textureBlend = TextureBlend::Modulate;
    uint32_t cullMode = Cull::CounterClockwise;
    uint32_t zFunc = Compare::LessEqual;
    bool dither = false;
    bool alphaBlend = false;
    uint32_t textureMag = Filter::Nearest;
    uint32_t textureMin = Filter::Nearest;
    bool operator==(const RenderStates&) const = default;
};
// False for a type the devices do not know (the value is then ignored).
bool ApplyRenderState(RenderStates& states, uint32_t type, uint32_t value);

// Where the vertices and the instructions lie in the buffer.
struct ExecuteData {
    uint32_t vertexOffset = 0;
    uint32_t vertexCount = 0;
    uint32_t instructionOffset = 0;
    uint32_t instructionLength = 0;
};

struct Triangle {
    uint16_t v[3] = {0, 0, 0};
    uint16_t flags = 0;
};

// What a run of a buffer hands its device, in order: state changes, then batches of triangles drawn
// with the states in force.
class ExecuteSink {
public:
    virtual ~ExecuteSink() = default;
    virtual void OnStateChanged(const RenderStates& states) = 0;
    // Triangles with every index inside `vertices`; culling is left to the device.
    virtual void OnTriangles(std::span<const TLVertex> vertices, std::span<const Triangle> triangles) = 0;
};

struct ExecuteOutcome {
    bool ok = true;
    std::string error;      // the first fault met, when not ok
    uint32_t triangles = 0; // triangles handed on
    uint32_t skippedTriangles = 0;
    bool reachedExit = false;
};

// Runs the instructions of `buffer` against `states` (kept across runs, as device state is). Vertices
// processed live in `processed`, which the caller keeps between runs so its storage is reused.
ExecuteOutcome RunExecuteBuffer(std::span<const uint8_t> buffer, const ExecuteData& data, RenderStates& states,
                                std::vector<TLVertex>& processed, ExecuteSink& sink);

// Processed vertices beyond this many are refused.
inline constexpr size_t kMaxProcessedVertices = 65536;

}  // namespace kov::platform
