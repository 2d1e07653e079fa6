/*
 * Compiles and links the shader pair that draws scene triangles, and describes the vertex records
 * that feed it. Attribute locations 0 to 3 join the two halves: the vertex shader declares them
 * and the layout function fills the same numbers, so a change to one needs the same change in the
 * other. Both need a current OpenGL context.
 */
#include "platform/sdl/gl_scene.h"

#include <cstddef>

namespace kov::platform {
namespace {

// The flat outputs carry one vertex's colour across the whole triangle while the others
// interpolate; both are written for every vertex, and uFlat picks between them in the fragment
// shader.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexture;
layout(location = 3) in vec4 aSpecular;
out vec4 vColour;
flat out vec4 vFlatColour;
out vec3 vSpecular;
flat out vec3 vFlatSpecular;
out vec2 vTexture;
void main() {
    gl_Position = aPosition;
    vColour = aColour;
    vFlatColour = aColour;
    vSpecular = aSpecular.rgb;
    vFlatSpecular = aSpecular.rgb;
    vTexture = aTexture;
}
)";

// Colour-keyed texels have alpha 0 and are not drawn; textures carry no other alpha, so the vertex
// alpha is the fragment's. The specular colour is added after texturing.
const char* const kFragmentShader = R"(#version 330 core
in vec4 vColour;
flat in vec4 vFlatColour;
in vec3 vSpecular;
flat in vec3 vFlatSpecular;
in vec2 vTexture;
uniform sampler2D uTexture;
uniform int uTextured;
uniform int uFlat;
uniform int uDecal;
out vec4 fragColour;
void main() {
    vec4 colour = uFlat != 0 ? vFlatColour : vColour;
    if (uTextured != 0) {
        vec4 texel = texture(uTexture, vTexture);
        if (texel.a < 0.5) discard;
        colour.rgb = uDecal != 0 ? texel.rgb : colour.rgb * texel.rgb;
    }
    colour.rgb = min(colour.rgb + (uFlat != 0 ? vFlatSpecular : vSpecular), vec3(1.0));
    fragColour = colour;
}
)";

// On failure the shader is deleted and 0 returned, with the driver's log in error, cut to fit the
// buffer if long.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint BuildGlSceneProgram(std::string& error) {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vertex) return 0;
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (!fragment) {
        glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go with the program, so the
    // failed-link path below has just the program to delete.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "the shader program does not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void BindGlSceneVertexLayout() {
    const GLsizei stride = sizeof(GlSceneVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlSceneVertex, x)));
    glEnableVertexAttribArray(1);
    // GL_BGRA as the size makes the bytes B, G, R, A arrive as r, g, b, a, and requires normalised
    // values: bytes 00 80 FF FF read as about (1, 0.5, 0, 1).
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GlSceneVertex, colour)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlSceneVertex, u)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GlSceneVertex, specular)));
}

}  // namespace kov::platform
