/*
 * Gives the OpenGL benchmarks two ways to put a picture in the window: through the game's own
 * display, or through a bare pipeline whose object names travel in a BareGl. The bare path needs a
 * current context, so the display is opened before SetUpBareGl. Each frame then runs
 * BeginBareFrame, any number of DrawBareTriangles and EndBareFrame. RunUnderXvfb replaces the
 * whole process, so it belongs ahead of all this.
 */
#include "bench/gl_bench_support.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "render/d3_func.h"
#include "render/display.h"
#include "render/display_internal.h"

namespace kov::bench {

// The settings and screen size are stored before the display is created, and the mode is set only
// if that creation succeeded.
bool OpenBenchDisplay(int width, int height) {
    render::VideoSettings settings;
    settings.windowed = 1;
    render::SetVideoSettings(settings);
    render::ScreenDescriptor& screen = render::GetScreenDescriptor();
    screen.Width = width;
    screen.Height = height;
    screen.DepthClass = 2;
    screen.Use32Bit = true;
    render::SetZBufferOption(1);
    return render::CreateDirectDrawObject() && render::SetUpVideoMode(6);
}

void ShowBackBuffer() {
    render::detail::Platform().Blit(render::lpDDSPrimary()->id, nullptr, render::lpDDSBack()->id, nullptr, {});
}

bool SetUpBareGl(BareGl& bare, int width, int height, const uint32_t* texels, int side, GLint filter) {
    std::string error;
    bare.program = platform::BuildGlSceneProgram(error);
    if (!bare.program) return false;
    bare.uTextured = glGetUniformLocation(bare.program, "uTextured");
    bare.uFlat = glGetUniformLocation(bare.program, "uFlat");
    bare.uDecal = glGetUniformLocation(bare.program, "uDecal");
    glGenVertexArrays(1, &bare.vao);
    glGenBuffers(1, &bare.vbo);
    glBindVertexArray(bare.vao);
    // The buffer and vertex array must be bound before the layout call, since attribute pointers
    // record whichever buffer is bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, bare.vbo);
    platform::BindGlSceneVertexLayout();
    glGenTextures(1, &bare.texture);
    glBindTexture(GL_TEXTURE_2D, bare.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    // Only level 0 is uploaded, so the filter must be GL_NEAREST or GL_LINEAR; a mipmap filter
    // would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glGenTextures(1, &bare.colour);
    glBindTexture(GL_TEXTURE_2D, bare.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &bare.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, bare.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &bare.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, bare.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bare.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, bare.depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void BeginBareFrame(const BareGl& bare, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, bare.framebuffer);
    glViewport(0, 0, width, height);
    // glClear obeys the write masks, so they are opened first; a mask left off by earlier drawing
    // would keep the old picture or depth. uTextured is left for the caller to set.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(bare.program);
    glBindVertexArray(bare.vao);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_CLAMP);
    glUniform1i(bare.uFlat, 0);
    glUniform1i(bare.uDecal, 0);
    glBindTexture(GL_TEXTURE_2D, bare.texture);
    glBindBuffer(GL_ARRAY_BUFFER, bare.vbo);
}

void DrawBareTriangles(const BareGl& bare, const std::vector<platform::GlSceneVertex>& vertices) {
    glBindBuffer(GL_ARRAY_BUFFER, bare.vbo);
    // Fresh storage on each call lets the driver avoid waiting for a draw still using the old
    // data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(platform::GlSceneVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

void EndBareFrame(const BareGl& bare, int width, int height) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bare.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The swapped destination edges turn the picture over: source row 0 lands at the window's
    // height h. It is also scaled if the sizes differ.
    glBlitFramebuffer(0, 0, width, height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    // Blocks until the GPU is done, so that the frame's timing includes its drawing.
    glFinish();
}

// Does not test for a display itself; the caller decides. Call it before benchmark::Initialize,
// which removes options from argv.
void RunUnderXvfb(char** argv) {
    // The variable survives the exec, so the second run stops here instead of looping.
    if (std::getenv("KOV_BENCH_UNDER_XVFB")) return;
    const std::string script = std::string(KOV_SOURCE_DIR) + "/scripts/with-xvfb";
    if (access(script.c_str(), X_OK) != 0) return;
    setenv("KOV_BENCH_UNDER_XVFB", "1", 1);
    // The zero keeps a screen size already set in the environment.
    setenv("XVFB_SCREEN", "1920x1080x24", 0);
    std::vector<char*> args{const_cast<char*>(script.c_str())};
    for (char** a = argv; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    // Returns only on failure.
    execv(script.c_str(), args.data());
}

}  // namespace kov::bench
