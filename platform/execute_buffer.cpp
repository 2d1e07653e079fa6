/*
 * Checks and runs an execute buffer's instruction stream, handing its effects to a sink.
 * RunExecuteBuffer first makes sure that the vertex and instruction areas fit the buffer, then
 * walks the stream: state instructions change the render states, process-vertices instructions
 * copy vertices into `processed`, and triangle instructions index those copies. Triangles wait in
 * a batch, which must be flushed before states or vertices change, so each is drawn with those in
 * force when it was read. A fault ends the run but does not take back what the sink was already
 * given.
 */
#include "platform/execute_buffer.h"

#include <cstring>

namespace kov::platform {
namespace {

// Values are built from single bytes, so records need no alignment and the host's byte order does
// not matter: bytes 34 12 read as 0x1234.
uint16_t Read16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
uint32_t Read32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
void Write32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}
float ReadFloat(const uint8_t* at) {
    const uint32_t bits = Read32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void WriteFloat(uint8_t* at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Write32(at, bits);
}

// Triangles are handed on in runs, so a device draws many with one call.
constexpr size_t kBatchTriangles = 1024;

}  // namespace

// Eight four-byte fields make the 32 bytes of kTLVertexSize; the caller must have that many at
// `at`, since nothing is checked here.
void WriteTLVertex(uint8_t* at, const TLVertex& v) {
    WriteFloat(at, v.sx);
    WriteFloat(at + 4, v.sy);
    WriteFloat(at + 8, v.sz);
    WriteFloat(at + 12, v.rhw);
    Write32(at + 16, v.colour);
    Write32(at + 20, v.specular);
    WriteFloat(at + 24, v.tu);
    WriteFloat(at + 28, v.tv);
}

TLVertex ReadTLVertex(const uint8_t* at) {
    TLVertex v;
    v.sx = ReadFloat(at);
    v.sy = ReadFloat(at + 4);
    v.sz = ReadFloat(at + 8);
    v.rhw = ReadFloat(at + 12);
    v.colour = Read32(at + 16);
    v.specular = Read32(at + 20);
    v.tu = ReadFloat(at + 24);
    v.tv = ReadFloat(at + 28);
    return v;
}

bool ApplyRenderState(RenderStates& s, uint32_t type, uint32_t value) {
    // Values are stored as they come, without a range check; a type with no case, such as 0 or 16,
    // leaves the states untouched.
    switch (static_cast<RenderState>(type)) {
        case RenderState::TextureHandle: s.textureHandle = value; return true;
        case RenderState::TexturePerspective: s.perspective = value != 0; return true;
        case RenderState::ZEnable: s.zEnable = value != 0; return true;
        case RenderState::FillMode: s.fillMode = value; return true;
        case RenderState::ShadeMode: s.shadeMode = value; return true;
        case RenderState::ZWriteEnable: s.zWrite = value != 0; return true;
        case RenderState::SrcBlend: s.srcBlend = value; return true;
        case RenderState::DestBlend: s.destBlend = value; return true;
        case RenderState::TextureMapBlend: s.textureBlend = value; return true;
        case RenderState::CullMode: s.cullMode = value; return true;
        case RenderState::ZFunc: s.zFunc = value; return true;
        case RenderState::DitherEnable: s.dither = value != 0; return true;
        case RenderState::AlphaBlendEnable: s.alphaBlend = value != 0; return true;
        case RenderState::TextureMag: s.textureMag = value; return true;
        case RenderState::TextureMin: s.textureMin = value; return true;
    }
    return false;
}

ExecuteOutcome RunExecuteBuffer(std::span<const uint8_t> buffer, const ExecuteData& data, RenderStates& states,
                                std::vector<TLVertex>& processed, ExecuteSink& sink) {
    ExecuteOutcome outcome;
    auto fail = [&outcome](const char* error) {
        if (outcome.ok) outcome.error = error;
        outcome.ok = false;
        return outcome;
    };
    // Sums are made in 64 bits, since in 32 a vertexCount of 0x08000000 times 32 would wrap to 0
    // and pass the check.
    const uint64_t vertexEnd = uint64_t{data.vertexOffset} + uint64_t{data.vertexCount} * kTLVertexSize;
    if (vertexEnd > buffer.size()) return fail("the vertex area runs past the buffer");
    const uint64_t instructionEnd = uint64_t{data.instructionOffset} + data.instructionLength;
    if (instructionEnd > buffer.size()) return fail("the instructions run past the buffer");

    // Vertices of an earlier run are dropped but their storage stays, so triangles that come
    // before any process-vertices instruction are skipped.
    processed.clear();
    std::vector<Triangle> batch;
    batch.reserve(kBatchTriangles);
    auto flush = [&] {
        if (batch.empty()) return;
        sink.OnTriangles(processed, batch);
        batch.clear();
    };

    uint64_t at = data.instructionOffset;
    while (at < instructionEnd) {
        if (instructionEnd - at < kInstructionHeaderSize) {
            flush();
            return fail("an instruction header is cut off");
        }
        const uint8_t* header = buffer.data() + at;
        const uint8_t opcode = header[0];
        const uint8_t size = header[1];
        const uint16_t count = Read16(header + 2);
        at += kInstructionHeaderSize;
        // A size of 8 and a count of 3 make 24 bytes of records. `at` never passes instructionEnd,
        // so the unsigned subtraction cannot wrap.
        const uint64_t bytes = uint64_t{size} * count;
        if (bytes > instructionEnd - at) {
            flush();
            return fail("an instruction's records run past the instructions");
        }
        const uint8_t* record = buffer.data() + at;
        switch (opcode) {
            case kOpExit:
                flush();
                // Exit ends the run at once, whatever follows. A stream that just runs out is also
                // ok, but leaves reachedExit false.
                outcome.reachedExit = true;
                return outcome;
            case kOpStateRender: {
                if (size < kStateRecordSize) {
                    flush();
                    return fail("a state record is too short");
                }
                RenderStates next = states;
                for (uint16_t i = 0; i < count; ++i, record += size) {
                    ApplyRenderState(next, Read32(record), Read32(record + 4));
                }
                // The whole instruction is applied to a copy first, so the sink hears of one
                // change at most, and of none when the values end up as they were. Waiting
                // triangles belong to the old states and must go before `states` is overwritten.
                if (!(next == states)) {
                    flush();
                    states = next;
                    sink.OnStateChanged(states);
                }
                break;
            }
            case kOpProcessVertices: {
                if (size < kProcessVerticesRecordSize) {
                    flush();
                    return fail("a process-vertices record is too short");
                }
                for (uint16_t i = 0; i < count; ++i, record += size) {
                    const uint32_t flags = Read32(record);
                    const uint32_t start = Read16(record + 4);
                    const uint32_t dest = Read16(record + 6);
                    const uint32_t n = Read32(record + 8);
                    if ((flags & 3u) != kProcessVerticesCopy) {
                        flush();
                        return fail("only copied vertices are supported");
                    }
                    // n is a full 32-bit count, so the sums are widened; after this check dest + n
                    // is at most 65536 and fits.
                    if (uint64_t{start} + n > data.vertexCount || uint64_t{dest} + n > kMaxProcessedVertices) {
                        flush();
                        return fail("processed vertices lie outside the vertex area");
                    }
                    // Waiting triangles index the present contents of `processed`, which the copy
                    // below may overwrite.
                    flush();
                    // Grows but does not shrink: dest 4 and n 3 need at least 7 entries, and a new
                    // gap below dest holds default vertices that triangles may index.
                    if (processed.size() < dest + n) processed.resize(dest + n);
                    const uint8_t* from = buffer.data() + data.vertexOffset + uint64_t{start} * kTLVertexSize;
                    for (uint32_t v = 0; v < n; ++v) processed[dest + v] = ReadTLVertex(from + v * kTLVertexSize);
                }
                break;
            }
            case kOpTriangle: {
                if (size < kTriangleRecordSize) {
                    flush();
                    return fail("a triangle record is too short");
                }
                for (uint16_t i = 0; i < count; ++i, record += size) {
                    Triangle t;
                    t.v[0] = Read16(record);
                    t.v[1] = Read16(record + 2);
                    t.v[2] = Read16(record + 4);
                    t.flags = Read16(record + 6);
                    if (t.v[0] >= processed.size() || t.v[1] >= processed.size() || t.v[2] >= processed.size()) {
                        // A bad index costs just this triangle, not the run; the sink can then
                        // rely on every index it gets.
                        ++outcome.skippedTriangles;
                        continue;
                    }
                    batch.push_back(t);
                    ++outcome.triangles;
                    if (batch.size() == kBatchTriangles) flush();
                }
                break;
            }
            default:
                flush();
                return fail("an unknown instruction");
        }
        at += bytes;
    }
    flush();
    return outcome;
}

}  // namespace kov::platform
