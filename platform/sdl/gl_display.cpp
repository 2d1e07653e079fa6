/*
 * Draws 3D batches with OpenGL and shows the memory surfaces in the SDL window. GlDisplay owns the
 * one context and mirrors the 3D target surface in a framebuffer, into which GlDevice3D draws. Two
 * flags tell which copy is newer: a draw sets gpuAhead, a processor write sets cpuAhead, and
 * pixels cross over when the other side needs them. The context is made on first need, so GL work
 * must follow a successful EnsureContext. It moves between the game's window and a hidden one as
 * the game's window comes and goes.
 */
#include "platform/sdl/gl_display.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/gl_scene.h"

namespace kov::platform {
namespace {

// One vertex as the GPU takes it: clip position, colour bytes B, G, R, A, texture coordinates.
constexpr size_t kGlVertexSize = sizeof(GlSceneVertex);

GLenum GlBlend(uint32_t factor) {
    switch (factor) {
        case Blend::Zero: return GL_ZERO;
        case Blend::One: return GL_ONE;
        case Blend::SrcColor: return GL_SRC_COLOR;
        case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case Blend::SrcAlpha: return GL_SRC_ALPHA;
        case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        // The back buffer has no alpha: its alpha reads as opaque.
        case Blend::DestAlpha: return GL_ONE;
        // One minus that opaque alpha. A factor not listed here acts as One.
        case Blend::InvDestAlpha: return GL_ZERO;
        case Blend::DestColor: return GL_DST_COLOR;
        case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        default: return GL_ONE;
    }
}

GLenum GlCompare(uint32_t func) {
    switch (func) {
        case Compare::Never: return GL_NEVER;
        case Compare::Less: return GL_LESS;
        case Compare::Equal: return GL_EQUAL;
        case Compare::LessEqual: return GL_LEQUAL;
        case Compare::Greater: return GL_GREATER;
        case Compare::NotEqual: return GL_NOTEQUAL;
        case Compare::GreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// The REV type puts the first component, blue, in the lowest bits, which is how X1R5G5B5 is
// packed. A format not listed leaves both outputs as they were, so the caller sets them
// beforehand.
void GlPixelLayout(PixelFormat format, GLenum& glFormat, GLenum& glType) {
    switch (format) {
        case PixelFormat::R5G6B5:
            glFormat = GL_RGB;
            glType = GL_UNSIGNED_SHORT_5_6_5;
            return;
        case PixelFormat::X1R5G5B5:
            glFormat = GL_BGRA;
            glType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
            return;
        case PixelFormat::X8R8G8B8:
            glFormat = GL_BGRA;
            glType = GL_UNSIGNED_BYTE;
            return;
    }
}

// Mesa's drivers stay loaded for the life of the process once a context has used them: unloaded at exit
// they would leave what they keep to the leak checker without a name to know it by.
void KeepOpenGlDriversLoaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") ||
                         std::strstr(name, "libglapi") || std::strstr(name, "libLLVM") || std::strstr(name, "libgallium")))
                static_cast<std::vector<std::string>*>(out)->push_back(name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD finds only libraries that are already loaded, and RTLD_NODELETE pins them. This
    // runs after the walk, so the loader is not entered from inside its own callback.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

// ---- The device ----

GlDevice3D::GlDevice3D(GlDisplay& display) : ExecuteDevice(display), gl_(display) {}

// Asking for the count makes the context if there is none yet; when that fails, no device is
// offered.
int GlDevice3D::DeviceCount() const {
    return gl_.EnsureContext() ? ExecuteDevice::DeviceCount() : 0;
}

std::string GlDevice3D::UnavailableReason() const {
    return gl_.ContextError();
}

DisplayResult GlDevice3D::Create(int device, SurfaceId target) {
    if (!gl_.EnsureContext()) return DisplayResult::NoDevice;
    return ExecuteDevice::Create(device, target);
}

void GlDevice3D::OnCreated() {
    // The hook returns nothing, so a target that cannot be made is answered by releasing the
    // device at once.
    if (!gl_.MakeTarget(Target())) Release();
}

void GlDevice3D::OnReleased() {
    DropGlObjects();
    gl_.DropTarget();
}

// With no textures the loop makes no GL call, so this also works when no context was ever made.
void GlDevice3D::DropGlObjects() {
    for (auto& [id, texture] : glTextures_) glDeleteTextures(1, &texture);
    glTextures_.clear();
}

bool GlDevice3D::OnTextureLoaded(TextureId id, const TextureImage& image) {
    // Clears errors left by earlier calls, so the check below speaks of this upload alone.
    GlDisplay::TakeGlError();
    // A new id starts as 0 and gets a name below; loading an id again refills the texture it
    // already has.
    GLuint& texture = glTextures_[id];
    if (!texture) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Texels are four bytes each in rows without gaps. Both values are set here because UploadInto
    // leaves the alignment at 2.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 image.texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Only level 0 is filled, and the default minifying filter wants mipmaps, without which the
    // texture would be incomplete. ApplyStates chooses the filter again for each batch.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (const GLenum error = GlDisplay::TakeGlError()) {
        gl_.NoteGlFailure("a texture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                          " cannot be uploaded (OpenGL error " + std::to_string(error) + ")");
        // The entry goes along with the texture, so DrawBatch finds none under this id and draws
        // untextured.
        glDeleteTextures(1, &texture);
        glTextures_.erase(id);
        return false;
    }
    return true;
}

void GlDevice3D::OnTextureReleased(TextureId id) {
    auto it = glTextures_.find(id);
    if (it == glTextures_.end()) return;
    glDeleteTextures(1, &it->second);
    glTextures_.erase(it);
}

// What the processor wrote to the target has to be in the framebuffer before new triangles are
// drawn over it; a later upload would wipe them out.
void GlDevice3D::OnBeforeExecute() {
    MemoryDisplay::Surface* target = display_.Find(Target());
    if (target && gl_.target_.cpuAhead) gl_.Upload(*target);
}

// Sets the drawing state again for each batch, because uploads and presenting bind other
// framebuffers and change the viewport and colour mask in between.
void GlDevice3D::ApplyStates(const RenderStates& s, GLuint texture) {
    const GlDisplay::TargetFramebuffer& t = gl_.target_;
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    const Viewport& v = CurrentViewport();
    // Row 0 of the framebuffer is the surface's top row, so y goes in unflipped; PresentTexture
    // does the flip.
    glViewport(v.x, v.y, v.width, v.height);
    glUseProgram(gl_.program_);
    glBindVertexArray(gl_.vertexArray_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if (s.alphaBlend) {
        glEnable(GL_BLEND);
        glBlendFunc(GlBlend(s.srcBlend), GlBlend(s.destBlend));
    } else {
        glDisable(GL_BLEND);
    }
    // Turning the depth test off also stops depth writes in OpenGL, so the other branch need not
    // touch the depth mask.
    if (s.zEnable && t.depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlCompare(s.zFunc));
        glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glPolygonMode(GL_FRONT_AND_BACK, s.fillMode == Fill::Solid ? GL_FILL : GL_LINE);
    glUniform1i(gl_.uFlat_, s.shadeMode == Shade::Flat ? 1 : 0);
    glUniform1i(gl_.uTextured_, texture ? 1 : 0);
    // These three modes share one switch in the shader; any other mode leaves it at 0.
    const bool decal = s.textureBlend == TextureBlend::Decal || s.textureBlend == TextureBlend::Copy ||
                       s.textureBlend == TextureBlend::DecalAlpha;
    glUniform1i(gl_.uDecal_, decal ? 1 : 0);
    if (texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The filter belongs to the texture object, not to the draw, so it is set each time: two
        // batches may use one texture with different filters.
        const GLint filter = s.textureMag == Filter::Linear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    }
}

// Expands the indexed triangles into a plain vertex list. Perspective is chosen for each triangle,
// so a vertex shared by two of them may have to be converted in two ways, which an index buffer
// could not express.
void GlDevice3D::DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                           std::span<const Triangle> triangles) {
    if (!gl_.target_.framebuffer) return;
    // Room for the case that nothing is culled: 10 triangles take 30 vertices. If 4 are culled,
    // count ends at 18 and only those are sent.
    vertexBytes_.resize(triangles.size() * 3 * kGlVertexSize);
    auto* out = reinterpret_cast<GlSceneVertex*>(vertexBytes_.data());
    size_t count = 0;
    const GlViewportMap map = MakeViewportMap(CurrentViewport());
    for (const Triangle& t : triangles) {
        const TLVertex& a = vertices[t.v[0]];
        const TLVertex& b = vertices[t.v[1]];
        const TLVertex& c = vertices[t.v[2]];
        // Culling is done here on the processor; BuildPrograms turns OpenGL's own culling off.
        if (IsCulled(states.cullMode, a, b, c)) continue;
        const bool perspective = UsesPerspective(states, a, b, c);
        out[count++] = ToGlVertex(map, a, perspective);
        out[count++] = ToGlVertex(map, b, perspective);
        out[count++] = ToGlVertex(map, c, perspective);
    }
    // A batch culled whole leaves gpuAhead alone, so it causes no read back later.
    if (count == 0) return;
    GLuint texture = 0;
    // A handle without an uploaded texture is drawn untextured rather than dropped.
    if (states.textureHandle) {
        auto it = glTextures_.find(states.textureHandle);
        if (it != glTextures_.end()) texture = it->second;
    }
    ApplyStates(states, texture);
    glBindBuffer(GL_ARRAY_BUFFER, gl_.vertexBuffer_);
    // New storage for every batch, so the driver need not wait for an earlier draw that still
    // reads the old data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * kGlVertexSize), out, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    // From here the surface's memory is out of date until BeforeCpuAccess reads the framebuffer
    // back.
    gl_.target_.gpuAhead = true;
}

// ---- The display ----

namespace {

}  // namespace

void AddFourByThreeModes(std::vector<DisplayMode>& modes) {
    // The game's pictures are 4:3 and its window 800 x 600: a screen of another shape (5:4, 16:9) still
    // offers the 4:3 sizes it can hold, which the picture is drawn at and scaled from without bars.
    int widest = 0, tallest = 0;
    // Width and height are measured apart. An empty list leaves both at 0, so nothing is added to
    // it.
    for (const DisplayMode& m : modes) {
        widest = std::max(widest, m.width);
        tallest = std::max(tallest, m.height);
    }
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{800, 600}, std::pair{640, 480}}) {
        // A 1024 x 600 screen gets 800 x 600 and 640 x 480, since 768 is too tall; 1280 x 1024
        // gets all three.
        if (w > widest || h > tallest) continue;
        for (int bits : {16, 32}) {
            const DisplayMode m{w, h, bits};
            if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
        }
    }
    // Largest first, as the system lists its own.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        // The product is taken in 64 bits so it cannot overflow. The sort is stable, so the 16-bit
        // entry of a size stays ahead of its 32-bit one when they were added in that order.
        return int64_t{a.width} * a.height > int64_t{b.width} * b.height;
    });
}

namespace {

// The sizes the system's display offers, in its order (largest first), each in 16 and then 32 bits:
// the game's surfaces live in memory in either depth and OpenGL shows both, so the depth the system
// reports for its own modes does not limit the choice.
std::vector<DisplayMode> SdlDisplayModes(int display) {
    std::vector<DisplayMode> modes;
    // A negative count, SDL's error answer, skips the loop and gives an empty list, on which the
    // constructor keeps the fixed modes.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
        for (int bits : {16, 32}) {
            const DisplayMode m{mode.w, mode.h, bits};
            // SDL lists a size once for each refresh rate and pixel format; here it is kept once
            // for each depth.
            if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
        }
    }
    AddFourByThreeModes(modes);
    return modes;
}

}  // namespace

GlDisplay::GlDisplay(SdlWindow& window) : window_(window), device_(*this) {
    window_.SetPresenter(this);
    // The primary display of the system and its modes; the fixed list stays where SDL lists none.
    if (SDL_GetNumVideoDisplays() >= 1) {
        DisplayDeviceInfo primary = StandardDisplayDevice();
        if (const char* name = SDL_GetDisplayName(0)) primary.description = name;
        SetDevices({primary});
        if (std::vector<DisplayMode> modes = SdlDisplayModes(0); !modes.empty()) SetModes(std::move(modes));
    }
}

GlDisplay::~GlDisplay() {
    Close();
    window_.SetPresenter(nullptr);
    // Without the context current the objects cannot be deleted; deleting the context frees them.
    if (context_ && MakeCurrent(hidden_ ? hidden_ : gameWindow_)) {
        device_.DropGlObjects();
        DropTarget();
        if (program_) glDeleteProgram(program_);
        if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
        if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
        if (showTexture_) glDeleteTextures(1, &showTexture_);
        if (showFramebuffer_) glDeleteFramebuffers(1, &showFramebuffer_);
    }
    // The context goes before the hidden window, which it may still be current on.
    if (context_) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (hidden_) SDL_DestroyWindow(hidden_);
}

// The context is tried once per display: after a failure each later call returns false at once,
// with the reason left in contextError_. On success the context is current and the programs are
// built.
bool GlDisplay::EnsureContext() {
    if (context_) return true;
    if (contextTried_) return false;
    contextTried_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth buffer: depth testing happens in the target's own framebuffer, and
    // the window only receives the finished picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // Until the game's window exists the context lives on a hidden one of the same kind.
    SDL_Window* on = window_.Handle();
    // A game window made without SDL_WINDOW_OPENGL cannot carry the context either, so the hidden
    // one serves then too.
    if (!on || !(SDL_GetWindowFlags(on) & SDL_WINDOW_OPENGL)) {
        hidden_ = SDL_CreateWindow("kov", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!hidden_) {
            contextError_ = SDL_GetError();
            return false;
        }
        on = hidden_;
    } else {
        gameWindow_ = on;
    }
    context_ = SDL_GL_CreateContext(on);
    if (!context_) {
        contextError_ = std::string("no OpenGL 3.3 context can be made: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(on, context_) != 0) {
        contextError_ = std::string("the OpenGL context cannot be made current: ") + SDL_GetError();
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        return false;
    }
    KeepOpenGlDriversLoaded();
    // The frame loop keeps the pace; a swap never waits for the refresh.
    SDL_GL_SetSwapInterval(0);
    // Epoxy gives version 3.3 as 33. A reason set by BuildPrograms is kept; the general text below
    // fills in only when there is none.
    if (epoxy_gl_version() < 33 || !BuildPrograms()) {
        if (contextError_.empty()) contextError_ = "OpenGL 3.3 is not available";
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        return false;
    }
    return true;
}

// Makes the program, the vertex objects and the fixed state that each batch relies on. It needs
// the context current, and on failure EnsureContext deletes the context with all that was made in
// it.
bool GlDisplay::BuildPrograms() {
    std::string error;
    program_ = BuildGlSceneProgram(error);
    if (!program_) {
        contextError_ = error;
        return false;
    }
    uTextured_ = glGetUniformLocation(program_, "uTextured");
    uFlat_ = glGetUniformLocation(program_, "uFlat");
    uDecal_ = glGetUniformLocation(program_, "uDecal");
    // glUniform1i acts on the program in use, so this must come first. The sampler then reads unit
    // 0, the one ApplyStates binds to.
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    BindGlSceneVertexLayout();
    // Triangles reaching past the near or far plane keep their pixels, with the depth clamped,
    // instead of being clipped.
    glEnable(GL_DEPTH_CLAMP);
    // OpenGL takes flat values from a triangle's last vertex by default; here they come from the
    // first, the one DrawBatch writes first.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_CULL_FACE);
    if (const GLenum glError = TakeGlError()) {
        contextError_ = "the OpenGL drawing state cannot be set up (OpenGL error " + std::to_string(glError) + ")";
        return false;
    }
    return true;
}

// A missing context or window is a quiet false; only a refusal by SDL is noted as a failure.
bool GlDisplay::MakeCurrent(SDL_Window* window) {
    if (!context_ || !window) return false;
    if (SDL_GL_MakeCurrent(window, context_) == 0) return true;
    NoteGlFailure(std::string("the OpenGL context cannot be made current: ") + SDL_GetError());
    return false;
}

// Returns the oldest error and empties the rest, since OpenGL may hold several. Callers use it
// once before their work to clear the slate and once after to check.
GLenum GlDisplay::TakeGlError() {
    const GLenum first = glGetError();
    // A context that is lost answers with its error for ever: the drain is bounded.
    for (int i = 0; first != GL_NO_ERROR && i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

// The newest failure is kept for callers, but only the first is printed, so one that returns with
// every frame does not flood the output.
void GlDisplay::NoteGlFailure(const std::string& what) {
    contextError_ = what;
    if (failureSaid_) return;
    failureSaid_ = true;
    std::fprintf(stderr, "kov: %s\n", what.c_str());
}

void GlDisplay::WindowCreated(SDL_Window* window) {
    gameWindow_ = window;
    // A context made earlier on the hidden window moves over here. With none yet, EnsureContext
    // will look for the window itself.
    if (context_) MakeCurrent(window);
}

void GlDisplay::WindowDestroying(SDL_Window* window) {
    if (gameWindow_ != window) return;
    gameWindow_ = nullptr;
    if (!context_) return;
    // The context must stay current on a window that lives.
    if (!hidden_) hidden_ = SDL_CreateWindow("kov", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!hidden_) {
        NoteGlFailure(std::string("no window to keep the OpenGL context on: ") + SDL_GetError());
        return;
    }
    MakeCurrent(hidden_);
}

// Shows the last picture again. With none shown so far, the window is painted black and the result
// is false.
bool GlDisplay::Redraw() {
    if (!context_ || !gameWindow_) return false;
    if (lastShown_) {
        PresentTexture(lastShown_, lastWidth_, lastHeight_);
        return true;
    }
    PresentTexture(0, 0, 0);
    return false;
}

bool GlDisplay::MakeTarget(SurfaceId id) {
    Surface* s = Find(id);
    if (!s || !EnsureContext()) return false;
    // The old target goes first, as target_ describes only one. The new names below would
    // overwrite the old ones and leak them.
    DropTarget();
    TakeGlError();
    target_.surface = id;
    target_.width = s->desc.width;
    target_.height = s->desc.height;
    glGenTextures(1, &target_.colour);
    glBindTexture(GL_TEXTURE_2D, target_.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target_.width, target_.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &target_.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_.colour, 0);
    // Depth exists only on the GPU side and has 24 bits whatever the depth surface's format.
    // Without an attached one ApplyStates turns the test off.
    if (s->attachedDepth) {
        glGenRenderbuffers(1, &target_.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target_.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, target_.width, target_.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_.depth);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLenum error = TakeGlError();
    if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
        NoteGlFailure("the OpenGL framebuffer of " + std::to_string(target_.width) + " x " +
                      std::to_string(target_.height) + " cannot be made (status " + std::to_string(status) +
                      ", error " + std::to_string(error) + ")");
        // This zeroes target_, and the zero framebuffer tells the other methods that there is no
        // target to draw on or read from.
        DropTarget();
        return false;
    }
    // glClear obeys the write masks, and ApplyStates may have left alpha or depth writes off.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (target_.depth ? GL_DEPTH_BUFFER_BIT : 0));
    // What the memory holds now is what the framebuffer must start from.
    target_.cpuAhead = true;
    // The memory's content is not known to be one colour, so the first upload has to send the
    // pixels.
    target_.cpuUniform.reset();
    return true;
}

void GlDisplay::DropTarget() {
    if (!context_) {
        // Without a context there are no GL objects to delete, and no GL call may be made.
        target_ = TargetFramebuffer{};
        return;
    }
    // Otherwise Redraw would copy from a framebuffer that no longer exists.
    if (lastShown_ == target_.framebuffer) lastShown_ = 0;
    if (target_.framebuffer) glDeleteFramebuffers(1, &target_.framebuffer);
    if (target_.colour) glDeleteTextures(1, &target_.colour);
    if (target_.depth) glDeleteRenderbuffers(1, &target_.depth);
    target_ = TargetFramebuffer{};
}

// Copies the framebuffer into the surface's memory. Both have the top row first, so nothing is
// flipped, and rows are copied one by one because the pitch may be wider than the picture.
void GlDisplay::ReadBack(Surface& s) {
    const size_t count = static_cast<size_t>(target_.width) * static_cast<size_t>(target_.height);
    scratch_.resize(count * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, target_.width, target_.height, GL_BGRA, GL_UNSIGNED_BYTE, scratch_.data());
    const int bytes = BytesPerPixel(s.desc.format);
    for (int y = 0; y < target_.height; ++y) {
        const uint8_t* from = scratch_.data() + static_cast<size_t>(y) * static_cast<size_t>(target_.width) * 4;
        uint8_t* to = s.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch);
        if (bytes == 4) {
            std::memcpy(to, from, static_cast<size_t>(target_.width) * 4);
            continue;
        }
        for (int x = 0; x < target_.width; ++x) {
            // The bytes lie as B, G, R, A, so offsets 2, 1 and 0 give red, green and blue.
            const uint32_t pixel = PackPixel(s.desc.format, from[x * 4 + 2], from[x * 4 + 1], from[x * 4]);
            // The low byte goes first: full red in R5G6B5 is 0xF800, stored as 00 F8.
            to[x * 2] = static_cast<uint8_t>(pixel);
            to[x * 2 + 1] = static_cast<uint8_t>(pixel >> 8);
        }
    }
}

void GlDisplay::UploadInto(GLuint texture, const Surface& s) {
    TakeGlError();
    GLenum format = GL_BGRA, type = GL_UNSIGNED_BYTE;
    GlPixelLayout(s.desc.format, format, type);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // The row length counts pixels, not bytes: a pitch of 1616 at 2 bytes each gives 808, for a
    // picture that may be only 800 wide.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.pitch / BytesPerPixel(s.desc.format));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.desc.width, s.desc.height, format, type, s.pixels.data());
    // Left set, it would skew later uploads whose rows have no gaps.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (const GLenum error = TakeGlError())
        NoteGlFailure("a picture of " + std::to_string(s.desc.width) + " x " + std::to_string(s.desc.height) +
                      " cannot be uploaded (OpenGL error " + std::to_string(error) + ")");
}

void GlDisplay::Upload(Surface& s) {
    // When the memory holds one colour throughout, a clear gives the same picture without sending
    // the pixels. 0xFF8000 becomes red 1.0, green about 0.502 and blue 0.
    if (target_.cpuUniform) {
        const uint32_t argb = UnpackPixel(s.desc.format, *target_.cpuUniform);
        glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        UploadInto(target_.colour, s);
    }
    // Both copies agree now. cpuUniform may stay, as it is looked at only after a new processor
    // write, which sets it again.
    target_.cpuAhead = false;
}

// Brings the memory up to date before the processor touches the target. With overwrite the old
// pixels are about to be replaced, so the slow read back is skipped; either way the framebuffer no
// longer counts as newer.
void GlDisplay::BeforeCpuAccess(SurfaceId id, Surface& s, bool overwrite) {
    if (id != target_.surface || !target_.framebuffer || !target_.gpuAhead) return;
    if (!overwrite) ReadBack(s);
    target_.gpuAhead = false;
}

void GlDisplay::AfterCpuWrite(SurfaceId id, Surface&, std::optional<uint32_t> uniform) {
    if (id != target_.surface || !target_.framebuffer) return;
    target_.cpuAhead = true;
    // Each write replaces the value, so one passed without a uniform pixel ends the shortcut an
    // earlier fill allowed.
    target_.cpuUniform = uniform;
}

// Clears the framebuffer's depth to 1.0, the farthest value, when the filled surface is the one
// attached to the current target; other depth surfaces have no copy on the GPU.
void GlDisplay::OnDepthFilled(SurfaceId id, Surface&) {
    Surface* t = Find(target_.surface);
    if (!t || t->attachedDepth != id || !target_.depth) return;
    // The depth mask has to be on, since the last batch may have drawn with depth writes off and
    // the clear would then do nothing.
    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void GlDisplay::OnSurfaceReleased(SurfaceId id) {
    // The device cannot outlast the surface it draws on, and releasing it drops the framebuffer as
    // well.
    if (device_.Exists() && device_.Target() == id) device_.Release();
}

void GlDisplay::OnClosed() {
    device_.Release();
}

// Draws a framebuffer into the window and swaps. A framebuffer of 0 or an empty size gives a plain
// black window.
void GlDisplay::PresentTexture(GLuint framebuffer, int width, int height) {
    if (!gameWindow_ || !MakeCurrent(gameWindow_)) return;
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(gameWindow_, &windowWidth, &windowHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    // The whole window is cleared each time, because a swap leaves the back buffer's content
    // undefined and the bars would show it.
    glClear(GL_COLOR_BUFFER_BIT);
    if (framebuffer && width > 0 && height > 0 && windowWidth > 0 && windowHeight > 0) {
        // The picture's shape is kept: scaled to fit, with black bars where the window is of another shape.
        const double scale = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
        // An 800 x 600 picture in a 1920 x 1080 window: the scale is the smaller of 2.4 and 1.8,
        // so it becomes 1440 x 1080 with 240 pixels of black on each side.
        const int w = static_cast<int>(std::lround(width * scale));
        const int h = static_cast<int>(std::lround(height * scale));
        const int x = (windowWidth - w) / 2;
        const int y = (windowHeight - h) / 2;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // Row 0 of a surface is its top; the window's row 0 is its bottom.
        glBlitFramebuffer(0, 0, width, height, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT,
                          w == width && h == height ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(gameWindow_);
}

void GlDisplay::Show(SurfaceId id, Surface& s) {
    // Counted before anything can fail, so a present without a context counts too.
    ++presents_;
    if (!context_ && !EnsureContext()) return;
    if (id == target_.surface && target_.framebuffer) {
        // Draws already in the framebuffer need no transfer; only newer pixels in memory are sent
        // up first.
        if (target_.cpuAhead) Upload(s);
        lastShown_ = target_.framebuffer;
        lastWidth_ = target_.width;
        lastHeight_ = target_.height;
    } else {
        // Surfaces other than the target share one texture and framebuffer, whose storage is made
        // again only when the size changes.
        if (!showTexture_ || showWidth_ != s.desc.width || showHeight_ != s.desc.height) {
            if (!showTexture_) glGenTextures(1, &showTexture_);
            if (!showFramebuffer_) glGenFramebuffers(1, &showFramebuffer_);
            glBindTexture(GL_TEXTURE_2D, showTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.desc.width, s.desc.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, showFramebuffer_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, showTexture_, 0);
            showWidth_ = s.desc.width;
            showHeight_ = s.desc.height;
        }
        UploadInto(showTexture_, s);
        // Redraw repeats from this framebuffer, so it shows the pixels as they were at this call,
        // even if the surface has changed since.
        lastShown_ = showFramebuffer_;
        lastWidth_ = showWidth_;
        lastHeight_ = showHeight_;
    }
    PresentTexture(lastShown_, lastWidth_, lastHeight_);
}

DisplayResult GlDisplay::Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source, const SurfaceRect* from,
                              const BlitOptions& options) {
    // Either may be null for an unknown id; the short way is then passed over and
    // MemoryDisplay::Blit gives the answer.
    Surface* d = Find(destination);
    Surface* s = Find(source);
    // The target shown whole in the window goes straight from the framebuffer, without a read back.
    if (d && s && d->desc.role == SurfaceRole::Primary && source == target_.surface && target_.framebuffer &&
        !to && !from && !options.sourceColourKey) {
        // The short way does not reach MemoryDisplay::Blit, so lost and locked surfaces are turned
        // away here.
        if (d->lost || s->lost) return DisplayResult::SurfaceLost;
        if (d->locked || s->locked) return DisplayResult::Locked;
        // Only the window gets the picture; the primary surface's own pixels in memory stay as
        // they were.
        Show(source, *s);
        return DisplayResult::Ok;
    }
    return MemoryDisplay::Blit(destination, to, source, from, options);
}

}  // namespace kov::platform
