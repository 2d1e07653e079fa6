/*
 * Turns clipped polygons and screen-space shapes into a Direct3D execute buffer and runs it on the
 * device. Vertices fill the buffer from its start, while state writes and triangle records are
 * appended to an instruction stream behind them; one static RendererState holds both write
 * positions and the last states written. A frame runs from BeginFrameRendering, which opens the
 * scene and then locks the buffer, through the submitters to EndFrameRendering, which closes the
 * stream, unlocks, executes and ends the scene. A submitter short of room flushes first, so one
 * frame may take several buffers. With no 3D mode or device, the frame calls only lock and unlock
 * the back buffer.
 */
#include "render/d3d_render.h"

#include "render/d3d_render_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/d3_func.h"
#include "render/display.h"
#include "render/display_internal.h"
#include "render/render_imports.h"
#include "render/lights.h"
#include "render/render_api.h"
#include "render/video_modes.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "shell/core/debug_display.h"
#include "shell/core/dx_log.h"
#include "shell/core/gamma.h"
#include "world/game_options.h"

namespace kov::render {
namespace {

// Marks a cached state as unknown, so the next WriteCachedState of an ordinary value goes into the
// stream.
constexpr uint32_t kNotWritten = 0xFFFFFFFFu;
// Room kept for the exit instruction that closes every stream.
constexpr uint32_t kExitSize = platform::kInstructionHeaderSize;
// Instruction bytes one state write takes.
constexpr uint32_t kStateWriteSize = platform::kInstructionHeaderSize + platform::kStateRecordSize;
// The most state writes a submitter makes before its triangles.
constexpr uint32_t kStatesPerPolygon = 6;

using platform::RenderState;

// Non-null bytes means the buffer is locked, and the writers test it before touching memory. The
// vertex count, write position and the four uint32_t caches start afresh at each lock; the
// triangle and landscape counts, filter, wireframe, view and lookup carry on across flushes.
struct RendererState {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int32_t queued = 0;
    // Byte offset of the next instruction, counted from the start of the buffer and not from the
    // start of the stream.
    uint32_t write = kInstructionOffset;
    int32_t triangles = 0;
    int32_t landscape = 0;
    int32_t translucency = kTranslucencyNoneWritten;
    uint32_t shade = kNotWritten;
    uint32_t perspective = kNotWritten;
    uint32_t alphaBlend = kNotWritten;
    uint32_t textureHandle = kNotWritten;
    int32_t filter = -1;
    int32_t wireframe = -1;
    SubmitterView view;
    ImageTextureLookup lookup = nullptr;
};

RendererState& State() {
    static RendererState state;
    return state;
}

// Stores the low byte first and one byte at a time, so the address needs no alignment. Bits above
// the low 16 are dropped, which lets Put32 pass its whole value for the lower half.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

void PutHeader(uint8_t* at, uint8_t opcode, uint8_t size, uint16_t count) {
    at[0] = opcode;
    at[1] = size;
    Put16(at + 2, count);
}

// The sum is made in 64 bits so that it cannot wrap. Counting the exit instruction here is what
// lets WriteExecuteBufferEpilogue append it without a check of its own.
bool Room(const RendererState& s, uint32_t bytes) {
    return s.bytes && uint64_t{s.write} + bytes + kExitSize <= s.size;
}

// One state instruction; a stream without room for it drops it rather than run past the buffer.
void WriteState(RenderState type, uint32_t value) {
    RendererState& s = State();
    if (!Room(s, kStateWriteSize)) {
        if (!s.bytes) return;
        // A full stream is run and a new one started, so the write is lost only if the lock fails
        // or even an empty buffer is too small.
        FlushExecuteBuffer();
        if (!Room(s, kStateWriteSize)) return;
    }
    uint8_t* at = s.bytes + s.write;
    PutHeader(at, platform::kOpStateRender, platform::kStateRecordSize, 1);
    Put32(at + 4, static_cast<uint32_t>(type));
    Put32(at + 8, value);
    s.write += kStateWriteSize;
}

void WriteCachedState(uint32_t& cache, RenderState type, uint32_t value) {
    if (cache == value) return;
    WriteState(type, value);
    // Set after the write because WriteState may flush, and the lock inside the flush resets the
    // caches. Storing the value earlier would leave it marked as unknown although it stands in the
    // new buffer.
    cache = value;
}

void SetTextureHandle(uint32_t handle) {
    WriteCachedState(State().textureHandle, RenderState::TextureHandle, handle);
}

// Room for a polygon of `count` vertices: the buffer is run first when its vertex area or its
// instruction stream could not take the polygon whole.
bool MakeRoom(int32_t count) {
    // A false result means nothing may be queued: the count is out of range, or no buffer is
    // locked, perhaps because the relock in the flush failed.
    RendererState& s = State();
    if (!s.bytes || count < 3 || count > kMaxPolygonVertices) return false;
    // The six state writes are the texture handle, three for blending, the shade mode and
    // perspective. Reserving them together with the triangles keeps a flush from falling between a
    // polygon's vertices and the records that index them. With 4-byte headers and 8-byte records,
    // a quad needs 6 * 12 + 4 + 2 * 8 = 92 bytes.
    const uint32_t bytes = kStatesPerPolygon * kStateWriteSize + platform::kInstructionHeaderSize +
                           platform::kTriangleRecordSize * static_cast<uint32_t>(count - 2);
    if (s.queued + count > kMaxQueuedVertices || !Room(s, bytes)) FlushExecuteBuffer();
    return s.bytes && s.queued + count <= kMaxQueuedVertices && Room(s, bytes);
}

}  // namespace

namespace detail {

// Has no bounds check: the caller must already have made room for the whole polygon or mesh.
void QueueVertex(const platform::TLVertex& vertex) {
    RendererState& s = State();
    platform::WriteTLVertex(s.bytes + static_cast<size_t>(s.queued) * platform::kTLVertexSize, vertex);
    ++s.queued;
}

// The indices in triangles count from the polygon's own first vertex, so its count vertices must
// be the last ones queued. With 10 vertices queued and a count of 4 the base is 6, and {0, 2, 3}
// is stored as 6, 8, 9.
void EmitTriangleList(int32_t count, const uint8_t (*triangles)[3], int32_t n) {
    RendererState& s = State();
    const uint32_t base = static_cast<uint32_t>(s.queued - count);
    uint8_t* at = s.bytes + s.write;
    PutHeader(at, platform::kOpTriangle, platform::kTriangleRecordSize, static_cast<uint16_t>(n));
    at += platform::kInstructionHeaderSize;
    for (int32_t t = 0; t < n; ++t, at += platform::kTriangleRecordSize) {
        for (int k = 0; k < 3; ++k) Put16(at + k * 2, base + triangles[t][k]);
        Put16(at + 6, platform::kTriangleEdgesAll);
    }
    s.write += platform::kInstructionHeaderSize + platform::kTriangleRecordSize * static_cast<uint32_t>(n);
    s.triangles += n;
    // Flushing is possible here because the polygon is complete. Afterwards the queue may be
    // empty, so a caller can't reuse vertex indices from before the call.
    if (s.queued > kFlushVertexCount) FlushExecuteBuffer();
}

// Every polygon of 3 or more vertices is drawn whole: 6 and more as a fan running backwards from vertex 0.
void EmitPolygonTriangles(int32_t count) {
    uint8_t list[kMaxPolygonVertices - 2][3];
    int32_t n = 0;
    auto add = [&](int a, int b, int c) {
        list[n][0] = static_cast<uint8_t>(a);
        list[n][1] = static_cast<uint8_t>(b);
        list[n][2] = static_cast<uint8_t>(c);
        ++n;
    };
    if (count == 4) {
        add(0, 1, 2);
        add(0, 2, 3);
    } else if (count == 5) {
        add(0, 1, 4);
        add(1, 3, 4);
        add(1, 2, 3);
    } else if (count >= 6 && count <= kMaxPolygonVertices) {
        for (int32_t i = count - 2; i >= 1; --i) add(0, i, i + 1);
    } else {
        add(0, 2, 1);
    }
    EmitTriangleList(count, list, n);
}

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// Reads the current VDB afresh at each call, and falls back to the stored submitter view when
// there is none.
SubmitterView ProjectionView() {
    const VDB* vdb = CurrentVDB();
    if (vdb == nullptr) return State().view;
    SubmitterView view;
    view.CentreX = vdb->ProjectionCentreX;
    view.CentreY = vdb->ProjectionCentreY;
    view.ScaleX = vdb->ProjectionScaleX;
    view.ScaleY = vdb->ProjectionScaleY;
    view.ClipLeft = vdb->ClipLeft;
    view.ClipRight = vdb->ClipRight;
    view.ClipTop = vdb->ClipTop;
    view.ClipBottom = vdb->ClipBottom;
    view.NearZ = vdb->NearDistance;
    return view;
}

// Fills only sx and sy. Products are 64-bit, z is held at 1 or more so the division is defined,
// and the result is clamped to the clip rectangle, whose left and top must not exceed its right
// and bottom. In a 640-wide screen view with a boost of 1, a point with X equal to Z lands at 321
// + 320 = 641 and is clamped to 640.
void ProjectVertex(const SubmitterView& view, const ClipVertex& v, int32_t scaleBoost, platform::TLVertex& out) {
    const int64_t z = std::max<int64_t>(v.Z, 1);
    const int64_t x = (int64_t{view.ScaleX + scaleBoost} * v.X) / z + view.CentreX;
    const int64_t y = (int64_t{view.ScaleY + scaleBoost} * v.Y) / z + view.CentreY;
    out.sx = static_cast<float>(std::clamp<int64_t>(x, view.ClipLeft, view.ClipRight));
    out.sy = static_cast<float>(std::clamp<int64_t>(y, view.ClipTop, view.ClipBottom));
}

// Depth is 0 at the near distance and rises towards 1 with z, so LessEqual keeps the nearer pixel.
// With NearZ 100, a z of 400 gives 0.75; a z below NearZ gives a negative depth.
float DepthOf(const SubmitterView& view, int32_t z) {
    return 1.0f - static_cast<float>(view.NearZ) / static_cast<float>(std::max(z, 1));
}

float RhwOf(int32_t z) {
    return 1.0f / static_cast<float>(std::max(z, 1));
}

// Takes a 16.16 fixed-point texel position, drops the fraction and aims at the texel's centre. A
// value of 0x30000 on a texture 64 wide gives 3.5 / 64, about 0.055.
float TexelCoordinate(int32_t value, int32_t size) {
    return (static_cast<float>(value >> 16) + 0.5f) / static_cast<float>(std::max(size, 1));
}

// MakeRoom must come first: a flush after the state writes would forget the caches. When this
// returns false the caller must queue neither vertices nor triangles.
bool BeginPolygon(int32_t count, const PolygonStates& states) {
    if (!MakeRoom(count)) return false;
    RendererState& s = State();
    SetTextureHandle(states.Texture);
    SetTranslucencyRenderStates(states.Translucency);
    WriteCachedState(s.shade, RenderState::ShadeMode, platform::Shade::Gouraud);
    // Perspective is only switched on here. A polygon that doesn't ask for it leaves the state as
    // it stands, which costs no write.
    if (states.Perspective) WriteCachedState(s.perspective, RenderState::TexturePerspective, 1);
    return true;
}

}  // namespace detail

namespace {

using namespace detail;

// Here 8388608 (2 to the 23rd) stands for one full texture width or height, whatever the texture's
// size, and a small fixed offset is added. An input of 4194304 gives 0.5 + 0.00390625.
float ClipCoordinate(int32_t value) {
    return static_cast<float>(value) / 8388608.0f + 1.0f / 256.0f;
}

// The shared body of the submitters: states, vertices made in place, triangles.
template <typename MakeVertex>
void Submit(std::span<const ClipVertex> vertices, uint32_t texture, int32_t translucency, bool perspective,
            MakeVertex make) {
    SubmitPolygon(vertices, {texture, translucency, perspective}, make);
}

}  // namespace

void SetSubmitterView(const SubmitterView& view) {
    State().view = view;
}

const SubmitterView& GetSubmitterView() {
    return State().view;
}

// The scale is half the screen size, so X / Z from -1 to 1 spans the width. NearZ keeps its
// default value.
SubmitterView ScreenSubmitterView(int32_t width, int32_t height) {
    SubmitterView view;
    view.CentreX = width / 2;
    view.CentreY = height / 2;
    view.ScaleX = width / 2;
    view.ScaleY = height / 2;
    view.ClipLeft = 0;
    view.ClipRight = width;
    view.ClipTop = 0;
    view.ClipBottom = height;
    return view;
}

void SetImageTextureLookup(ImageTextureLookup lookup) {
    State().lookup = lookup;
}

// ---- The buffer ----

int32_t LockExecuteBuffer() {
    RendererState& s = State();
    platform::Device3D* device = D3DDevice();
    if (!device || !D3DExecuteBuffer()) return 0;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    const int32_t result =
        detail::D3dResult(device->LockExecuteBuffer(D3DExecuteBuffer(), bytes, size), shell::D3DERR_EXECUTE_LOCK_FAILED);
    SetLastD3DResult(result);
    if (detail::Logged(result, __LINE__) != DD_OK) return 0;
    std::memset(bytes, 0, size);
    s.bytes = bytes;
    s.size = size;
    s.queued = 0;
    s.write = kInstructionOffset;
    // These are written again on first use in each buffer. Filter and wireframe stay cached across
    // a flush, as the device keeps its render states from one execute buffer to the next;
    // WriteInitialRenderStates renews them each frame.
    s.shade = s.perspective = s.alphaBlend = s.textureHandle = kNotWritten;
    return 1;
}

int32_t UnlockExecuteBuffer() {
    RendererState& s = State();
    platform::Device3D* device = D3DDevice();
    if (!device || !s.bytes) return 0;
    // Cleared before the device call so that nothing writes through the pointer afterwards, even
    // if the unlock fails.
    s.bytes = nullptr;
    int32_t result =
        detail::D3dResult(device->UnlockExecuteBuffer(D3DExecuteBuffer()), shell::D3DERR_EXECUTE_UNLOCK_FAILED);
    SetLastD3DResult(result);
    if (detail::Logged(result, __LINE__) != DD_OK) return 0;
    platform::ExecuteData data;
    data.vertexOffset = 0;
    data.vertexCount = static_cast<uint32_t>(s.queued);
    // Execution begins at the process-vertices instruction rather than at the first queued one,
    // and the length runs up to the write position, so the exit must already be in place.
    data.instructionOffset = kEpilogueOffset;
    data.instructionLength = s.write - kEpilogueOffset;
    result = detail::D3dResult(device->SetExecuteData(D3DExecuteBuffer(), data), shell::D3DERR_EXECUTE_FAILED);
    SetLastD3DResult(result);
    return detail::Logged(result, __LINE__) == DD_OK ? 1 : 0;
}

// Closes the stream and must come just before the unlock. The process-vertices instruction sits
// ahead of the queued instructions but is filled in only now, because it needs the final vertex
// count; without it the triangles would have no processed vertices to index.
void WriteExecuteBufferEpilogue() {
    RendererState& s = State();
    if (!s.bytes) return;
    uint8_t* at = s.bytes + kEpilogueOffset;
    PutHeader(at, platform::kOpProcessVertices, platform::kProcessVerticesRecordSize, 1);
    Put32(at + 4, platform::kProcessVerticesCopy);
    Put16(at + 8, 0);
    Put16(at + 10, 0);
    Put32(at + 12, static_cast<uint32_t>(s.queued));
    Put32(at + 16, 0);
    // Room for the exit is always kept.
    PutHeader(s.bytes + s.write, platform::kOpExit, 0, 0);
    s.write += kExitSize;
}

// Needs an unlocked buffer and an open scene, which BeginFrameRendering or InitialiseRenderStates
// provides.
int32_t RunExecuteBuffer() {
    platform::Device3D* device = D3DDevice();
    if (!device) return 0;
    const int32_t result = detail::D3dResult(device->Execute(D3DExecuteBuffer()), shell::D3DERR_EXECUTE_FAILED);
    SetLastD3DResult(result);
    return detail::Logged(result, __LINE__) == DD_OK ? 1 : 0;
}

// Draws what is queued and opens a fresh buffer inside the same scene. The step results are not
// passed on, so callers must test for a locked buffer before they write again.
void FlushExecuteBuffer() {
    WriteExecuteBufferEpilogue();
    UnlockExecuteBuffer();
    RunExecuteBuffer();
    LockExecuteBuffer();
}

int32_t BeginD3DScene() {
    platform::Device3D* device = D3DDevice();
    if (!device) return 0;
    // Reset when a scene opens, so the count stays readable after the scene ends. The landscape
    // count is instead cleared in EndD3DScene, so polygons added before the scene opens still
    // count towards it.
    State().triangles = 0;
    const int32_t result = detail::D3dResult(device->BeginScene(), DDERR_GENERIC);
    SetLastD3DResult(result);
    return detail::Logged(result, __LINE__) == DD_OK ? 1 : 0;
}

int32_t EndD3DScene() {
    platform::Device3D* device = D3DDevice();
    if (!device) return 0;
    RendererState& s = State();
    const int32_t result = detail::D3dResult(device->EndScene(), DDERR_GENERIC);
    SetLastD3DResult(result);
    if (shell::DebugDisplayFlags() & shell::kDebugShowPolyCount) {
        char line[64];
        std::snprintf(line, sizeof line, "NumberOfLandscapePolygons: %d\n", s.landscape);
        GetRenderImports().printDebugText(line);
        std::snprintf(line, sizeof line, "NumberOfRenderedTriangles: %d\n", s.triangles);
        GetRenderImports().printDebugText(line);
    }
    s.landscape = 0;
    return detail::Logged(result, __LINE__) == DD_OK ? 1 : 0;
}

// Sets states that the frame code does not repeat, such as the depth test and texture blend,
// through a small buffer run in a scene of its own. It must therefore not be called while a frame
// is being drawn.
int32_t InitialiseRenderStates() {
    platform::Device3D* device = D3DDevice();
    if (!device || !LockExecuteBuffer()) return 0;
    if (Hardware3D()) WriteState(RenderState::CullMode, platform::Cull::None);
    WriteState(RenderState::ZEnable, 1);
    WriteState(RenderState::ZWriteEnable, 1);
    WriteState(RenderState::ZFunc, platform::Compare::LessEqual);
    WriteState(RenderState::SrcBlend, platform::Blend::SrcAlpha);
    WriteState(RenderState::DestBlend, platform::Blend::InvSrcAlpha);
    WriteState(RenderState::AlphaBlendEnable, 0);
    WriteState(RenderState::TextureMapBlend, platform::TextureBlend::Modulate);
    WriteExecuteBufferEpilogue();
    if (!UnlockExecuteBuffer()) return 0;
    // The line is passed in so the error log shows the failing call rather than this lambda.
    auto ok = [](platform::DisplayResult r, int line) {
        const int32_t result = detail::D3dResult(r, DDERR_GENERIC);
        SetLastD3DResult(result);
        return detail::Logged(result, line) == DD_OK;
    };
    if (!ok(device->BeginScene(), __LINE__)) return 0;
    if (!RunExecuteBuffer()) return 0;
    return ok(device->EndScene(), __LINE__) ? 1 : 0;
}

void WriteInitialRenderStates() {
    RendererState& s = State();
    // Forgetting the cached values forces the filter and fill mode to be written at the start of
    // each frame, even if they match the last frame's.
    s.translucency = kTranslucencyNoneWritten;
    s.filter = -1;
    s.wireframe = -1;
    SetTextureFilterRenderStates(1);
    SetWireframeRenderState(0);
    WriteState(RenderState::DitherEnable, 1);
}

void BeginFrameRendering() {
    shell::LogServiceCall("BeginFrameRendering");
    if (Direct3DMode() == 0 || !D3DDevice()) {
        LockBackBuffer();
        return;
    }
    // The scene opens before any state or polygon is written, since a full buffer may be executed
    // at any later point in the frame. The lock comes before the initial states because they need
    // a buffer to go into.
    BeginD3DScene();
    LockExecuteBuffer();
    WriteInitialRenderStates();
}

void EndFrameRendering() {
    shell::LogServiceCall("EndFrameRendering");
    if (Direct3DMode() != 0 && D3DDevice()) {
        WriteExecuteBufferEpilogue();
        UnlockExecuteBuffer();
        RunExecuteBuffer();
        EndD3DScene();
    } else if (BackBufferPixels()) {
        // The 2D frame's lock ends with the frame, so the flip finds the back buffer free.
        UnlockBackBuffer();
    }
    ProcessFrameLights();
}

void FlushAndClearZBuffer() {
    // Queued polygons must be drawn before the clear; otherwise they would be tested against the
    // emptied z-buffer and could cover what is drawn later.
    FlushExecuteBuffer();
    ClearZBuffer();
}

// Makes no device call: it drops the pointer and forgets the states, so writes do nothing until
// the next lock. The view, the lookup and the polygon counts are kept.
void ReleaseExecuteBufferState() {
    RendererState& s = State();
    s.bytes = nullptr;
    s.size = 0;
    s.queued = 0;
    s.write = kInstructionOffset;
    s.translucency = kTranslucencyNoneWritten;
    s.shade = s.perspective = s.alphaBlend = s.textureHandle = kNotWritten;
    s.filter = s.wireframe = -1;
}

// ---- Render states ----

void SetTranslucencyRenderStates(int32_t mode) {
    RendererState& s = State();
    struct Row {
        uint32_t alpha, src, dest;
    };
    using namespace platform::Blend;
    // Indexed by mode, as alpha blending on or off, source factor and destination factor. Mode 1
    // mixes by source alpha, 2 and 3 darken the background by the source colour, 4 adds light and
    // 6 leaves the background unchanged. In mode 4 a source of 100 at alpha 128 adds about 50.
    static constexpr Row kRows[] = {
        {0, One, Zero},        {1, SrcAlpha, InvSrcAlpha}, {1, Zero, InvSrcColor},  {1, Zero, SrcColor},
        {1, SrcAlpha, One},    {1, InvDestColor, Zero},    {1, Zero, One},
    };
    // Recorded even when the mode is out of range, in which case no state is written and the
    // previous blending stays in force.
    s.translucency = mode;
    if (mode < 0 || mode > 6) return;
    Row row = kRows[mode];
    const int32_t bonus = world::BonusMode();
    // The factors are the reverse of mode 1: the higher a vertex's alpha, the fainter the polygon.
    // Alpha 0 draws it solid and 255 leaves only the background.
    if (mode == 0 && (bonus == 9 || bonus == 10)) row = Row{1, InvSrcAlpha, SrcAlpha};
    WriteCachedState(s.alphaBlend, RenderState::AlphaBlendEnable, row.alpha);
    // The two blend factors have no cache and go out with each valid call, so together with the
    // alpha switch this takes up to three of the six writes MakeRoom reserves.
    WriteState(RenderState::SrcBlend, row.src);
    WriteState(RenderState::DestBlend, row.dest);
}

void SetTextureFilterRenderStates(int32_t filter) {
    RendererState& s = State();
    if (filter == s.filter) return;
    // A value other than 0 or 1 is remembered without a write, so a following 0 or 1 is always
    // written again.
    s.filter = filter;
    if (filter != 0 && filter != 1) return;
    const uint32_t value = filter == 0 ? platform::Filter::Nearest : platform::Filter::Linear;
    WriteState(RenderState::TextureMag, value);
    WriteState(RenderState::TextureMin, value);
}

void SetWireframeRenderState(int32_t on) {
    RendererState& s = State();
    const int32_t wanted = on ? 1 : 0;
    if (wanted == s.wireframe) return;
    s.wireframe = wanted;
    WriteState(RenderState::FillMode, wanted ? platform::Fill::Wireframe : platform::Fill::Solid);
}

// Affects only polygons queued after it and stays in force across flushes and frames, as the
// per-frame states don't include it. The caller must pair it with EnableZWrites.
void DisableZWrites() {
    WriteState(RenderState::ZWriteEnable, 0);
}

void EnableZWrites() {
    WriteState(RenderState::ZWriteEnable, 1);
}

// Perspective turned off here comes back with the next polygon whose states ask for it, through
// BeginPolygon.
void SetHUDRenderStates() {
    SetTranslucencyRenderStates(4);
    WriteCachedState(State().perspective, RenderState::TexturePerspective, 0);
    WriteState(RenderState::ZFunc, platform::Compare::LessEqual);
}

// ---- Polygons ----

void SubmitGouraudTexturedPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices) {
    // The low 16 bits of PolyColour are the image number; the upper bits are ignored.
    const ImageTexture texture = LookUpImageTexture(static_cast<int32_t>(header.PolyColour & 0xFFFF));
    const auto& gamma = shell::GammaTable();
    Submit(vertices, static_cast<uint32_t>(texture.Handle), header.TranslucencyMode, true, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        t.sz = DepthOf(view, v.Z);
        t.rhw = RhwOf(v.Z);
        // The gamma table is applied to the red, green and blue of both colours, but alpha is a
        // blend weight and goes through unchanged.
        t.colour = Argb(v.A, gamma[v.R], gamma[v.G], gamma[v.B]);
        // Direct3D reads the alpha of the specular colour as the fog factor, where 255 means no
        // fog.
        t.specular = Argb(255, gamma[v.SpecR], gamma[v.SpecG], gamma[v.SpecB]);
        t.tu = ClipCoordinate(v.U);
        t.tv = ClipCoordinate(v.V);
        return t;
    });
}

void SubmitGouraudPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices) {
    const bool alpha = (header.PolyFlags & kPolygonUsesAlpha) != 0;
    Submit(vertices, 0, header.TranslucencyMode, false, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        t.sz = DepthOf(view, v.Z);
        t.rhw = 0;
        // Without the flag alpha is 0. That matters only where the blend factors use source alpha:
        // modes 1 and 4, and mode 0 under bonus modes 9 and 10, where 0 means solid.
        t.colour = Argb(alpha ? v.A : 0, v.R, v.G, v.B);
        return t;
    });
}

// The header is ignored and mode 0 is used throughout, though SetTranslucencyRenderStates still
// swaps in its blended row under bonus modes 9 and 10.
void SubmitOpaqueGouraudPolygon(const RenderPolygonHeader&, std::span<const ClipVertex> vertices) {
    Submit(vertices, 0, 0, false, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        t.sz = t.rhw = DepthOf(view, v.Z);
        t.colour = Argb(v.A, v.R, v.G, v.B);
        return t;
    });
}

void SubmitTexelTexturedPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices) {
    const ImageTexture texture = LookUpImageTexture(static_cast<int32_t>(header.PolyColour & 0xFFFF));
    // Mode 1 is fixed here, whatever translucency the header carries, so the vertex alpha decides
    // how much shows through.
    Submit(vertices, static_cast<uint32_t>(texture.Handle), 1, true, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        t.sz = DepthOf(view, v.Z);
        t.rhw = RhwOf(v.Z);
        t.colour = Argb(v.A, v.R, v.G, v.B);
        t.specular = Argb(255, 0, 0, 0);
        t.tu = TexelCoordinate(v.U, texture.Width);
        t.tv = TexelCoordinate(v.V, texture.Height);
        return t;
    });
}

void SubmitFarTexturedPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices) {
    const ImageTexture texture = LookUpImageTexture(static_cast<int32_t>(header.PolyColour & 0xFFFF));
    Submit(vertices, static_cast<uint32_t>(texture.Handle), header.TranslucencyMode, true, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        // The farthest depth, so under LessEqual the polygon stays behind anything already drawn
        // at a lesser depth. The real Z still feeds rhw, which the perspective texturing needs.
        t.sz = 1.0f;
        t.rhw = RhwOf(v.Z);
        t.colour = Argb(v.A, v.R, v.G, v.B);
        t.specular = Argb(255, 0, 0, 0);
        t.tu = ClipCoordinate(v.U);
        t.tv = ClipCoordinate(v.V);
        return t;
    });
}

// Corners go round the quad in order, as the two triangles share the diagonal from 1 to 3. Only
// the texture and blending are set, so shade mode and perspective stay as they were.
void DrawTexturedScreenQuad(int32_t image, const ScreenQuadCorner corners[4], uint32_t colour) {
    if (!MakeRoom(4)) return;
    const ImageTexture texture = LookUpImageTexture(image);
    SetTextureHandle(static_cast<uint32_t>(texture.Handle));
    SetTranslucencyRenderStates(4);
    for (int i = 0; i < 4; ++i) {
        platform::TLVertex t;
        t.sx = static_cast<float>(corners[i].X);
        t.sy = static_cast<float>(corners[i].Y);
        // Depth 0 puts the quad in front of the scene, and the same rhw at all corners keeps the
        // texture mapping linear even with perspective on.
        t.sz = 0;
        t.rhw = 1.0f;
        t.colour = colour;
        t.specular = Argb(255, 0, 0, 0);
        // U and V are in texels: 64 on a texture 256 wide gives 0.25. The minimum of 1 guards
        // against dividing by zero when the image lookup fails.
        t.tu = static_cast<float>(corners[i].U) / static_cast<float>(std::max(texture.Width, 1));
        t.tv = static_cast<float>(corners[i].V) / static_cast<float>(std::max(texture.Height, 1));
        QueueVertex(t);
    }
    static constexpr uint8_t kQuad[2][3] = {{0, 1, 3}, {1, 2, 3}};
    EmitTriangleList(4, kQuad, 2);
}

// ---- Screen-space drawing ----

ImageTexture LookUpImageTexture(int32_t image) {
    ImageTexture texture;
    const RendererState& s = State();
    // Reset after a failed lookup too, so values the callback had partly filled in don't reach the
    // caller.
    if (!s.lookup || !s.lookup(image, texture)) texture = ImageTexture{};
    return texture;
}

// Uses the current VDB's projection, not the view the polygon submitters use unless there is no
// VDB. Colours and texture coordinates in out are left to the caller.
void ProjectViewPoint(int32_t x, int32_t y, int32_t z, platform::TLVertex& out) {
    ClipVertex v;
    v.X = x;
    v.Y = y;
    v.Z = std::max(z, 1);
    const SubmitterView view = ProjectionView();
    ProjectVertex(view, v, 1, out);
    out.sz = DepthOf(view, v.Z);
    out.rhw = RhwOf(v.Z);
}

void SetTextureHandleRenderState(uint32_t handle) {
    SetTextureHandle(handle);
}

void SetTexturePerspectiveRenderState(int32_t on) {
    WriteCachedState(State().perspective, RenderState::TexturePerspective, on ? 1 : 0);
}

void SetZCompareRenderState(uint32_t compare) {
    WriteState(RenderState::ZFunc, compare);
}

void SubmitScreenPolygon(uint32_t textureHandle, int32_t translucency, std::span<const platform::TLVertex> vertices) {
    const int32_t count = static_cast<int32_t>(vertices.size());
    // More than 8 vertices, or fewer than 3, draw nothing. Perspective is passed as false and so
    // remains as last set.
    if (count > 8 || !BeginPolygon(count, {textureHandle, translucency, false})) return;
    for (const platform::TLVertex& v : vertices) QueueVertex(v);
    EmitPolygonTriangles(count);
}

// Sets no render states: the caller chooses texture and blending first, and they hold even if this
// call flushes, because the flush executes them. Returns false, with nothing queued, when the mesh
// can't fit.
bool SubmitScreenMesh(std::span<const platform::TLVertex> vertices, std::span<const platform::Triangle> triangles,
                      bool align) {
    RendererState& s = State();
    // Two headers are counted, one of them for the optional padding instruction.
    const uint64_t bytes = 2 * uint64_t{platform::kInstructionHeaderSize} +
                           uint64_t{platform::kTriangleRecordSize} * triangles.size();
    // Tests the mesh against an empty buffer. One that fails here could not be helped by a flush,
    // and after passing, a flush is sure to make enough room. The 0xFFFF limit comes from the
    // 16-bit count in the header.
    if (!s.bytes || vertices.size() > static_cast<size_t>(kMaxQueuedVertices) || triangles.size() > 0xFFFF ||
        kInstructionOffset + bytes + kExitSize > s.size)
        return false;
    if (s.queued + static_cast<int32_t>(vertices.size()) > kMaxQueuedVertices || !Room(s, static_cast<uint32_t>(bytes)))
        FlushExecuteBuffer();
    if (!s.bytes) return false;
    const uint32_t base = static_cast<uint32_t>(s.queued);
    for (const platform::TLVertex& v : vertices) QueueVertex(v);
    // An empty instruction moves the records that follow the next header onto an 8-byte boundary.
    if (align && s.write % 8 == 0) {
        PutHeader(s.bytes + s.write, platform::kOpTriangle, platform::kTriangleRecordSize, 0);
        s.write += platform::kInstructionHeaderSize;
    }
    uint8_t* at = s.bytes + s.write;
    PutHeader(at, platform::kOpTriangle, platform::kTriangleRecordSize, static_cast<uint16_t>(triangles.size()));
    at += platform::kInstructionHeaderSize;
    for (const platform::Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            // An index outside the mesh falls back to its first vertex, so the device is not sent
            // to another shape's vertices or past the queued ones.
            const uint32_t index = t.v[k] < vertices.size() ? base + t.v[k] : base;
            Put16(at + k * 2, index);
        }
        Put16(at + 6, t.flags);
        at += platform::kTriangleRecordSize;
    }
    s.write += platform::kInstructionHeaderSize + platform::kTriangleRecordSize * static_cast<uint32_t>(triangles.size());
    s.triangles += static_cast<int32_t>(triangles.size());
    return true;
}

// ---- State ----

int32_t QueuedVertexCount() {
    return State().queued;
}
int32_t RenderedTriangleCount() {
    return State().triangles;
}
int32_t LandscapePolygonCount() {
    return State().landscape;
}
void AddLandscapePolygons(int32_t count) {
    State().landscape += count;
}
int32_t CurrentTranslucencyMode() {
    return State().translucency;
}
// Leaves out the process-vertices instruction, but includes the exit once the epilogue has been
// written.
uint32_t InstructionBytesWritten() {
    return State().write - kInstructionOffset;
}
bool ExecuteBufferLocked() {
    return State().bytes != nullptr;
}

// Goes further than ReleaseExecuteBufferState by also clearing both counts, the view and the
// lookup; a texture lookup must be set again before images can be found.
void ResetExecuteRenderer() {
    RendererState& s = State();
    ReleaseExecuteBufferState();
    s.triangles = 0;
    s.landscape = 0;
    s.view = SubmitterView{};
    s.lookup = nullptr;
}

}  // namespace kov::render
