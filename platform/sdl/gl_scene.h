// The OpenGL side of drawing screen-space triangles: the vertex the GPU takes, the mapping of a
// transformed-and-lit vertex to it, and the shader program. A vertex at screen (x, y), depth z and
// rhw goes to the clip position (X w, Y w, Z w, w) with w = 1 / rhw, X and Y its pixel centre in
// normalised device coordinates and Z its depth in -1..1, so the GPU's perspective-correct
// interpolation is the one the game's rhw asks for. Row 0 of a target is its top.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

#include "platform/device3d.h"
#include "platform/execute_buffer.h"

namespace kov::platform {

struct GlSceneVertex {
    float x, y, z, w;
    uint32_t colour;    // the bytes B, G, R, A
    uint32_t specular;  // the same; red, green and blue are added after texturing
    float u, v;
};

struct GlViewportMap {
    float left = 0, top = 0;
    float scaleX = 1, scaleY = 1;  // 2 / width, 2 / height
};

inline GlViewportMap MakeViewportMap(const Viewport& v) {
    return GlViewportMap{static_cast<float>(v.x), static_cast<float>(v.y), 2.0f / static_cast<float>(v.width),
                         2.0f / static_cast<float>(v.height)};
}

inline GlSceneVertex ToGlVertex(const GlViewportMap& m, const TLVertex& t, bool perspective) {
    const float w = perspective ? 1.0f / t.rhw : 1.0f;
    const float x = (t.sx - m.left + 0.5f) * m.scaleX - 1.0f;
    const float y = (t.sy - m.top + 0.5f) * m.scaleY - 1.0f;
    const float z = t.sz * 2.0f - 1.0f;
    return GlSceneVertex{x * w, y * w, z * w, w, t.colour, t.specular, t.tu, t.tv};
}

// The program that draws scene triangles (uniforms uTexture, uTextured, uFlat, uDecal); 0 with the
// reason in error when it does not build.
GLuint BuildGlSceneProgram(std::string& error);
// The attribute layout of GlSceneVertex in the bound vertex array and buffer.
void BindGlSceneVertexLayout();

}  // namespace kov::platform
