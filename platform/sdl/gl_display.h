// The display on SDL2 with an OpenGL context. Surfaces live in memory, as the game locks them; the 3D
// device's target is also an OpenGL framebuffer, and its picture moves between the two only when the
// other side is next used (a lock after 3D drawing reads it back, 3D drawing after a lock uploads it),
// so 2D and 3D drawing mix in the order the game asks. A shown picture keeps its shape in a window of
// another shape, with black bars.
#pragma once

#include <epoxy/gl.h>

#include <SDL.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/execute_device.h"
#include "platform/memory_display.h"
#include "platform/sdl/sdl_window.h"

namespace kov::platform {

class GlDisplay;

// Adds to the system's modes the 4:3 sizes (640 x 480, 800 x 600, 1024 x 768) that fit on its screen, in
// both depths, and orders them largest first.
void AddFourByThreeModes(std::vector<DisplayMode>& modes);

class GlDevice3D final : public ExecuteDevice {
public:
    explicit GlDevice3D(GlDisplay& display);
    int DeviceCount() const override;
    std::string UnavailableReason() const override;
    DisplayResult Create(int device, SurfaceId target) override;

    // Deletes every OpenGL object of the device (the context is going).
    void DropGlObjects();

private:
    friend class GlDisplay;
    void DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                   std::span<const Triangle> triangles) override;
    void OnCreated() override;
    void OnReleased() override;
    bool OnTextureLoaded(TextureId id, const TextureImage& image) override;
    void OnTextureReleased(TextureId id) override;
    void OnBeforeExecute() override;
    void ApplyStates(const RenderStates& states, GLuint texture);

    GlDisplay& gl_;
    std::map<TextureId, GLuint> glTextures_;
    std::vector<uint8_t> vertexBytes_;
};

class GlDisplay final : public MemoryDisplay, public WindowPresenter {
public:
    explicit GlDisplay(SdlWindow& window);
    ~GlDisplay() override;
    GlDisplay(const GlDisplay&) = delete;
    GlDisplay& operator=(const GlDisplay&) = delete;

    Device3D* Device3DService() override { return &device_; }
    DisplayResult Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source, const SurfaceRect* from,
                       const BlitOptions& options) override;

    bool UsesOpenGL() override { return EnsureContext(); }
    void WindowCreated(SDL_Window* window) override;
    void WindowDestroying(SDL_Window* window) override;
    bool Redraw() override;

    // Makes the context (on a hidden window until the game's exists); false when OpenGL cannot run here.
    bool EnsureContext();
    // Why OpenGL cannot draw here, or why the last target or texture could not be made; empty when
    // nothing failed.
    const std::string& ContextError() const { return contextError_; }

private:
    friend class GlDevice3D;

    struct TargetFramebuffer {
        SurfaceId surface = 0;
        GLuint framebuffer = 0;
        GLuint colour = 0;
        GLuint depth = 0;
        int width = 0;
        int height = 0;
        bool gpuAhead = false;  // 3D drawing not yet read back into memory
        bool cpuAhead = false;  // memory written since the framebuffer last had it
        std::optional<uint32_t> cpuUniform;  // memory is all this pixel
    };

    void BeforeCpuAccess(SurfaceId id, Surface& surface, bool overwrite) override;
    void AfterCpuWrite(SurfaceId id, Surface& surface, std::optional<uint32_t> uniform) override;
    void Show(SurfaceId id, Surface& surface) override;
    void OnDepthFilled(SurfaceId id, Surface& surface) override;
    void OnSurfaceReleased(SurfaceId id) override;
    void OnClosed() override;

    bool MakeTarget(SurfaceId id);
    // Makes the context current on the window; false (said once on stderr) when SDL refuses.
    bool MakeCurrent(SDL_Window* window);
    // The first OpenGL error since the last call, 0 for none; the rest are drained.
    static GLenum TakeGlError();
    // A failed OpenGL step: kept as the reason and said on stderr the first time.
    void NoteGlFailure(const std::string& what);
    void DropTarget();
    void ReadBack(Surface& surface);
    void Upload(Surface& surface);
    void UploadInto(GLuint texture, const Surface& surface);
    // Shows a framebuffer's colour texture in the window, its shape kept.
    void PresentTexture(GLuint framebuffer, int width, int height);
    bool BuildPrograms();

    SdlWindow& window_;
    SDL_Window* gameWindow_ = nullptr;
    SDL_Window* hidden_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool contextTried_ = false;
    std::string contextError_;
    bool failureSaid_ = false;
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    GLint uTextured_ = -1, uFlat_ = -1, uDecal_ = -1;
    TargetFramebuffer target_;
    // A surface shown that is not the target is copied through this one.
    GLuint showFramebuffer_ = 0, showTexture_ = 0;
    int showWidth_ = 0, showHeight_ = 0;
    GLuint lastShown_ = 0;
    int lastWidth_ = 0, lastHeight_ = 0;
    std::vector<uint8_t> scratch_;
    GlDevice3D device_;
};

}  // namespace kov::platform
