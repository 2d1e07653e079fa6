// What the OpenGL benchmarks share: the game's display opened at a size, the flip without pacing, a
// bare OpenGL program drawing into its own framebuffer on the display's context, and the run again
// under a private Xvfb when there is no display.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/gl_scene.h"

namespace kov::bench {

// The game's windowed 32-bit display with a depth buffer; false when it cannot open.
bool OpenBenchDisplay(int width, int height);

// The flip's blit into the window, without the window's pacing to the refresh.
void ShowBackBuffer();

struct BareGl {
    GLuint program = 0, vao = 0, vbo = 0, texture = 0, framebuffer = 0, colour = 0, depth = 0;
    GLint uTextured = -1, uFlat = -1, uDecal = -1;
};

// The scene program, its vertex array, a texture of side x side texels (BGRA) with the filter, and a
// framebuffer of width x height with a depth buffer; false when the framebuffer is not complete.
bool SetUpBareGl(BareGl& bare, int width, int height, const uint32_t* texels, int side, GLint filter);

// Clears the framebuffer and sets the states every bare frame draws with (depth test, no flat, no decal).
void BeginBareFrame(const BareGl& bare, int width, int height);

// Uploads the triangles and draws them.
void DrawBareTriangles(const BareGl& bare, const std::vector<platform::GlSceneVertex>& vertices);

// Blits the framebuffer into the window upside down (as the display shows it), swaps and waits.
void EndBareFrame(const BareGl& bare, int width, int height);

// Without a display, runs the program again under scripts/with-xvfb; returns when that cannot be.
void RunUnderXvfb(char** argv);

}  // namespace kov::bench
