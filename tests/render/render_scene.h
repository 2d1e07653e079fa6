// One frame built by the renderer's common code, for the picture tests of both displays: a display of
// a small size, a colour-keyed checker texture, and a scene of flat, Gouraud, textured (with
// perspective), depth-tested and blended polygons with a 2D fill and a locked write over it.
#pragma once

#include <cstdint>
#include <vector>

#include "render/d3d_render.h"

namespace kov::test {

inline constexpr int kSceneWidth = 96;
inline constexpr int kSceneHeight = 72;
// The image number the checker texture answers to.
inline constexpr int32_t kCheckerImage = 1;

// A windowed display of kSceneWidth x kSceneHeight with a z-buffer and the 3D device; false when the
// video mode cannot be set.
bool SetUpSceneDisplay(bool bits32 = false);
// The checker texture: 8 x 8 texels, the magenta ones colour-keyed. Its image number is kCheckerImage.
bool MakeCheckerTexture();
// A view-space vertex that lands on screen (x, y) at depth z.
render::ClipVertex ScreenVertex(float x, float y, int32_t z, uint32_t argb, float u = 0, float v = 0);
// Draws the scene as one frame, ending with the flip.
void DrawScene();
// Textured quads lit by their specular colour alone, and over a lit texture, ending with the flip. The
// pixels it must give are known by hand (SpecularScenePixels).
void DrawSpecularScene();
struct ExpectedPixel {
    int x, y;
    uint32_t rgb;
    const char* what;
};
// Pixels of the specular scene worked out from its colours, not from a run.
std::vector<ExpectedPixel> SpecularScenePixels();
// Back to no display and no renderer state.
void TearDownSceneDisplay();

}  // namespace kov::test
