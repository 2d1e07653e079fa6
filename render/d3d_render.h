// The execute-buffer renderer: clipped polygons become transformed-and-lit vertices and triangle
// instructions in the one execute buffer, render states are written only when they change, and the
// buffer is run whenever its vertex area is nearly full, its instruction stream has no room for the next
// polygon, and at the end of the frame.
//
// Buffer layout: vertices at 0 (256 of 32 bytes), the closing process-vertices instruction at 8192
// (20 bytes), instructions from 8212 to the end (20192). Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "platform/execute_buffer.h"
#include "render/frustum_clip.h"

namespace kov::render {

inline constexpr uint32_t kVertexAreaSize = 8192;
inline constexpr int32_t kMaxQueuedVertices = 256;
inline constexpr uint32_t kEpilogueOffset = 8192;
inline constexpr uint32_t kEpilogueSize = 20;
inline constexpr uint32_t kInstructionOffset = 8212;
// After a polygon that leaves more vertices than this queued, the buffer is run.
inline constexpr int32_t kFlushVertexCount = 244;
// The most vertices one polygon may have: what the clippers can leave.
inline constexpr int32_t kMaxPolygonVertices = kClipBufferCapacity;
// The current translucency mode before any is written.
inline constexpr int32_t kTranslucencyNoneWritten = 7;

// What a submitter reads of a polygon's header: the image number in the low 16 bits of the colour word,
// the flags (0x10: the vertex alpha is used) and the translucency mode.
struct RenderPolygonHeader {
    uint32_t PolyColour = 0;
    uint32_t PolyFlags = 0;
    int32_t TranslucencyMode = 0;
};
inline constexpr uint32_t kPolygonUsesAlpha = 0x10;

// The view the submitters project with: centre, scale, clip rectangle and near distance. The current
// view descriptor's while there is one (render/view_transform.h); else this one, by default the whole
// screen.
struct SubmitterView {
    int32_t CentreX = 320, CentreY = 240;
    int32_t ScaleX = 320, ScaleY = 240;
    int32_t ClipLeft = 0, ClipRight = 640, ClipTop = 0, ClipBottom = 480;
    int32_t NearZ = 64;
};
void SetSubmitterView(const SubmitterView& view);
const SubmitterView& GetSubmitterView();
// The screen's view: centre and scale at half the size, the whole screen as the clip rectangle.
SubmitterView ScreenSubmitterView(int32_t width, int32_t height);

// What the renderer needs of an image: its texture handle (0: none) and its size.
struct ImageTexture {
    int32_t Handle = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};
// The image table answers through this: false for an image that does not exist.
using ImageTextureLookup = bool (*)(int32_t image, ImageTexture& out);
void SetImageTextureLookup(ImageTextureLookup lookup);

// ---- The buffer ----

// Writes the device's first states as one scene run at once; 1 on success, 0 at the first failure.
int32_t InitialiseRenderStates();
int32_t LockExecuteBuffer();
int32_t UnlockExecuteBuffer();
void WriteExecuteBufferEpilogue();
int32_t RunExecuteBuffer();
// Epilogue, unlock, run, lock again.
void FlushExecuteBuffer();
int32_t BeginD3DScene();
int32_t EndD3DScene();
void WriteInitialRenderStates();
// Runs what is queued and fills the z-buffer, so what follows is drawn over the scene.
void FlushAndClearZBuffer();
// Forgets the buffer's lock (the buffer itself went with the device).
void ReleaseExecuteBufferState();

// ---- Render states ----

void SetTranslucencyRenderStates(int32_t mode);
void SetTextureFilterRenderStates(int32_t filter);
void SetWireframeRenderState(int32_t on);
void DisableZWrites();
void EnableZWrites();
void SetHUDRenderStates();

// ---- Polygons ----

void SubmitGouraudTexturedPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices);
void SubmitGouraudPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices);
void SubmitOpaqueGouraudPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices);
void SubmitTexelTexturedPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices);
void SubmitFarTexturedPolygon(const RenderPolygonHeader& header, std::span<const ClipVertex> vertices);

// A corner of a screen quad: screen position and texture position in texels.
struct ScreenQuadCorner {
    int32_t X = 0, Y = 0;
    int32_t U = 0, V = 0;
};
void DrawTexturedScreenQuad(int32_t image, const ScreenQuadCorner corners[4], uint32_t colour);

// ---- Screen-space drawing: overlays, HUD pieces and meshes ----

// The texture of an image through the image table's lookup; a zero handle and size for none.
ImageTexture LookUpImageTexture(int32_t image);
// Screen x and y of a view-space point as the submitters project it (clamped into the clip rectangle),
// its depth (1 - near / z) and rhw (1 / z), z taken as at least 1.
void ProjectViewPoint(int32_t x, int32_t y, int32_t z, platform::TLVertex& out);
// The texture handle state, written only when it changes (0: untextured).
void SetTextureHandleRenderState(uint32_t handle);
void SetTexturePerspectiveRenderState(int32_t on);
void SetZCompareRenderState(uint32_t compare);
// A polygon of 3 to 8 vertices already in screen space, in fan order, with its texture and
// translucency mode; the flush rule as for every polygon.
void SubmitScreenPolygon(uint32_t textureHandle, int32_t translucency, std::span<const platform::TLVertex> vertices);
// Vertices and one triangle instruction over them (indices relative to the first), with the triangle
// records on an 8-byte boundary when `align` is set; the current states stay. False, with nothing
// written, when the buffer is not locked or the mesh cannot fit into an empty buffer.
bool SubmitScreenMesh(std::span<const platform::TLVertex> vertices, std::span<const platform::Triangle> triangles,
                      bool align);

// ---- State ----

int32_t QueuedVertexCount();
int32_t RenderedTriangleCount();
int32_t LandscapePolygonCount();
void AddLandscapePolygons(int32_t count);
int32_t CurrentTranslucencyMode();
// Bytes of instructions written since the buffer was locked.
uint32_t InstructionBytesWritten();
bool ExecuteBufferLocked();

// Back to the state before any frame, for tests.
void ResetExecuteRenderer();

}  // namespace kov::render
