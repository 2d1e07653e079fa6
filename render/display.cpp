#include "render/display.h"

#include <cstddef>

#include "platform/platform.h"
#include "render/render_test_seam.h"
#include "shell/core/call_log.h"
#include "shell/input_devices.h"
#include "shell/system.h"

namespace kov::render {

struct Surface {
    const char* name = "";
    bool present = false;
    bool lost = false;
    int32_t width = 0;
    int32_t height = 0;
};

namespace {

constexpr size_t kMaxDrawnChars = 8192;

struct DisplayState {
    bool directDraw = false;
    bool direct3D = false;
    bool hardware3D = false;
    bool backBufferInVideoMemory = false;
    Surface primary{"lpDDSPrimary"};
    Surface back{"lpDDSBack"};
    Surface zBuffer{"lpZBuffer"};
    Surface backdrop{"lpDDBackdrop"};
    VideoSettings video;
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    int32_t flips = 0;
    std::vector<DrawnTextprintChar> drawn;
    bool failDirectDraw = false;
    bool failRestore = false;
};

DisplayState& State() {
    static DisplayState state;
    return state;
}

SurfaceHandle Handle(Surface& surface) {
    return surface.present ? &surface : nullptr;
}

void Drop(Surface& surface) {
    surface.present = false;
    surface.lost = false;
}

void Make(Surface& surface) {
    surface.present = true;
    surface.lost = false;
}

void ReleaseDirect3D(DisplayState& s) {
    s.direct3D = false;
    Drop(s.zBuffer);
}

void ReleaseSurfaces(DisplayState& s) {
    Drop(s.back);
    Drop(s.primary);
    Drop(s.backdrop);
}

// The primary surface and back buffer come with the DirectDraw object; the z-buffer with the 3D device.
void CreateSurfaces(DisplayState& s) {
    Make(s.primary);
    Make(s.back);
    Make(s.zBuffer);
}

}  // namespace

SurfaceHandle lpDDSPrimary() {
    return Handle(State().primary);
}
SurfaceHandle lpDDSBack() {
    return Handle(State().back);
}
SurfaceHandle lpZBuffer() {
    return Handle(State().zBuffer);
}
SurfaceHandle lpDDBackdrop() {
    return Handle(State().backdrop);
}

int32_t IsSurfaceLost(SurfaceHandle surface) {
    if (!surface || !surface->present) return DDERR_GENERIC;
    return surface->lost ? DDERR_SURFACELOST : DD_OK;
}

int32_t RestoreSurface(SurfaceHandle surface) {
    if (!surface || !surface->present || State().failRestore) return DDERR_GENERIC;
    surface->lost = false;
    return DD_OK;
}

const VideoSettings& GetVideoSettings() {
    return State().video;
}
void SetVideoSettings(const VideoSettings& settings) {
    State().video = settings;
}

int32_t ScreenWidth() {
    return State().screenWidth;
}
int32_t ScreenHeight() {
    return State().screenHeight;
}
void SetScreenSize(int32_t width, int32_t height) {
    State().screenWidth = width;
    State().screenHeight = height;
}

bool CreateDirectDrawObject() {
    shell::LogServiceCall("CreateDirectDrawObject");
    DisplayState& s = State();
    if (s.failDirectDraw) return false;
    s.directDraw = true;
    CreateSurfaces(s);
    return true;
}

int32_t ProbeDirect3DDevice() {
    shell::LogServiceCall("ProbeDirect3DDevice");
    DisplayState& s = State();
    s.hardware3D = s.directDraw;
    return s.directDraw ? 1 : 0;
}

void DecideVideoMemoryBackBuffer() {
    shell::LogServiceCall("DecideVideoMemoryBackBuffer");
    DisplayState& s = State();
    s.backBufferInVideoMemory = s.hardware3D || shell::MmxFlag();
}

bool BackBufferInVideoMemory() {
    return State().backBufferInVideoMemory;
}
bool Hardware3D() {
    return State().hardware3D;
}

void ReleaseAllDirectXObjects() {
    shell::LogServiceCall("ReleaseAllDirectXObjects");
    DisplayState& s = State();
    ReleaseDirect3D(s);
    ReleaseSurfaces(s);
    s.directDraw = false;
    shell::ReleaseDirectKeyboard();
    shell::ReleaseDirectMouse();
    shell::ReleaseDirectInput();
}

void ReleaseDirect3DNotDD() {
    shell::LogServiceCall("ReleaseDirect3DNotDD");
    ReleaseDirect3D(State());
}

void finiObjectsExceptDD() {
    shell::LogServiceCall("finiObjectsExceptDD");
    ReleaseSurfaces(State());
}

void ReleaseDirectDrawObject() {
    shell::LogServiceCall("ReleaseDirectDrawObject");
    State().directDraw = false;
}

void ChangeDirectDrawObject() {
    shell::LogServiceCall("ChangeDirectDrawObject");
    State().directDraw = true;
}

bool SetUpVideoMode(int32_t modeKind) {
    shell::LogServiceCall("SetUpVideoMode");
    DisplayState& s = State();
    if (!s.directDraw) return false;
    s.video.modeKind = modeKind;
    CreateSurfaces(s);
    s.direct3D = true;
    return true;
}

namespace {
int32_t liveImageSurfaces = 0;
}

SurfaceHandle CreateImageSurface(int32_t width, int32_t height) {
    ++liveImageSurfaces;
    auto* surface = new Surface{"image", true, false};
    surface->width = width;
    surface->height = height;
    return surface;
}

void ReleaseDDSurface(SurfaceHandle surface) {
    DisplayState& s = State();
    // The display's own surfaces go with the display, never one by one.
    if (!surface || surface == &s.primary || surface == &s.back || surface == &s.zBuffer || surface == &s.backdrop)
        return;
    --liveImageSurfaces;
    delete surface;
}

int32_t LiveImageSurfaces() {
    return liveImageSurfaces;
}

void LoadShapeTextures() {
    shell::LogServiceCall("LoadShapeTextures");
}

void RestoreAllLostSurfaces() {
    shell::LogServiceCall("RestoreAllLostSurfaces");
}

void FlipBuffers() {
    shell::LogServiceCall("FlipBuffers");
    DisplayState& s = State();
    // A lost primary surface is restored before the flip, as the real flip does on DDERR_SURFACELOST.
    if (s.primary.present && s.primary.lost) RestoreSurface(&s.primary);
    ++s.flips;
    platform::GetWindow().Present();
}

int32_t FlipCount() {
    return State().flips;
}

void DrawTextprintChar(char character, int32_t x, int32_t y) {
    DisplayState& s = State();
    // Nothing takes the record in a real run; past the bound it stops growing.
    if (s.drawn.size() < kMaxDrawnChars) s.drawn.push_back({character, x, y});
}

bool DirectDrawObjectExists() {
    return State().directDraw;
}

std::vector<DrawnTextprintChar> TakeDrawnTextprintChars() {
    std::vector<DrawnTextprintChar> drawn;
    drawn.swap(State().drawn);
    return drawn;
}

void FailDirectDrawCreationForTesting(bool fail) {
    State().failDirectDraw = fail;
}
void FailSurfaceRestoreForTesting(bool fail) {
    State().failRestore = fail;
}

void SimulateLostSurfaces() {
    DisplayState& s = State();
    for (Surface* surface : {&s.primary, &s.back, &s.zBuffer, &s.backdrop}) {
        if (surface->present) surface->lost = true;
    }
}

void SetBackdropSurfaceForTesting(bool present) {
    if (present) {
        Make(State().backdrop);
    } else {
        Drop(State().backdrop);
    }
}

void ResetDisplay() {
    DisplayState& s = State();
    s.directDraw = s.direct3D = s.hardware3D = s.backBufferInVideoMemory = false;
    ReleaseDirect3D(s);
    ReleaseSurfaces(s);
    s.video = VideoSettings{};
    s.screenWidth = 640;
    s.screenHeight = 480;
    s.flips = 0;
    s.drawn.clear();
    s.failDirectDraw = s.failRestore = false;
}

}  // namespace kov::render
