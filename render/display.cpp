/*
 * Owns the display device, its primary and back surfaces and the settings they are built from, and
 * offers locking, filling, blitting and flipping over the platform display. One static state is
 * shared throughout: CreateDirectDrawObject chooses a device, GenerateDirectDrawSurface opens it
 * and builds the surfaces, direct pixel access happens between LockBackBuffer and
 * UnlockBackBuffer, and FlipBuffers shows the result. Platform results become DirectDraw codes. A
 * failed setup step, back buffer lock or fill ends the program through Fatal, while blits, flips
 * and image surfaces log the code and carry on.
 */
#include "render/display.h"

#include <algorithm>
#include <cstddef>

#include "platform/platform.h"
#include "render/aw_setup.h"
#include "render/d3d_render.h"
#include "render/display_internal.h"
#include "render/hud_graphics.h"
#include "render/images.h"
#include "render/render_api.h"
#include "render/render_imports.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

constexpr size_t kMaxDrawnChars = 8192;
// The busy waits ask this often before they give up and go on.
constexpr int kBusyTries = 1000;

struct DisplayState {
    // An index into the platform's device list; a negative value means that no display object
    // exists.
    int32_t lpDDObject = -1;  // the display object: the device it was made on
    SurfaceHandle primary = nullptr;
    SurfaceHandle back = nullptr;
    // Set only in full screen without a video-memory back buffer: the chain's own back surface,
    // into which FlipBuffers copies the picture before flipping.
    SurfaceHandle flipBack = nullptr;
    // Handed out by reference through ZBufferSlot; ReleaseSurfaces does not release it.
    SurfaceHandle zBuffer = nullptr;
    SurfaceHandle backdrop = nullptr;
    SurfaceHandle lpDDSGDI = nullptr;
    bool lpDDClipper = false;
    bool lpDDPalette = false;
    int32_t windowedMode = 0;
    int32_t use3DCard = 1;
    // 1 when CreateObject took a 3D card other than the primary display.
    int32_t onSecondary = 0;
    // 1 once the search for a second card has failed or a device was named outright;
    // ChangeDirectDrawObject then does not search again.
    int32_t settled = 0;
    // The wish; videoMemory holds what is in force, copied from here by
    // DecideVideoMemoryBackBuffer.
    int32_t videoMemoryOption = 0;
    int32_t videoMemory = 0;
    int32_t bitDepth = 16;
    int32_t pitch = 0;
    // Set while LockBackBuffer holds the back buffer and null otherwise; FillBack chooses its path
    // by this.
    uint8_t* pixels = nullptr;
    int32_t gdiFlips = 0;
    VideoSettings video;
    ScreenDescriptor screen;
    int32_t flips = 0;
    // Image surfaces created and not yet given back through ReleaseDDSurface.
    int32_t liveImages = 0;
    std::vector<uint8_t> palette768;
    std::vector<RecordedBlit> blits;
    std::vector<DrawnTextprintChar> drawn;
    bool failDirectDraw = false;
    bool failRestore = false;
};

DisplayState& State() {
    static DisplayState state;
    return state;
}

// Any depth other than 32 is treated as 16-bit 5-6-5.
platform::PixelFormat DisplayFormat(const DisplayState& s) {
    return s.bitDepth == 32 ? platform::PixelFormat::X8R8G8B8 : platform::PixelFormat::R5G6B5;
}

// The display object on a device of the platform: "DirectDrawCreate" and "GetCaps".
void MakeObject(DisplayState& s, int32_t device, int line) {
    platform::Display& display = detail::Platform();
    // Also catches the -1 that PrimaryDevice returns on a machine with no display device, which
    // ends the program here.
    if (device < 0 || device >= display.DeviceCount()) {
        detail::Fatal(shell::DDERR_NODIRECTDRAWHW, shell::DDERR_NODIRECTDRAWHW, line);
    }
    s.lpDDObject = device;
    AwSetDDObject(device);
}

// The first device marked primary; if none is marked, device 0, and -1 when the list is empty.
int32_t PrimaryDevice() {
    platform::Display& display = detail::Platform();
    for (int i = 0; i < display.DeviceCount(); ++i) {
        if (display.Device(i).primary) return i;
    }
    return display.DeviceCount() > 0 ? 0 : -1;
}

// With the 3D card driver on, a secondary card is tried first and the primary display is the
// fallback. False comes back only from the test switch, since a bad device ends the program in
// MakeObject.
bool CreateObject(DisplayState& s) {
    if (s.failDirectDraw) return false;
    int32_t found = -1;
    if (s.use3DCard) {
        platform::Display& display = detail::Platform();
        for (int i = 0; i < display.DeviceCount() && found < 0; ++i) {
            // A return of 0 means a match, and the loop condition stops at the first one.
            if (FindSecondary3DCard(i) == 0) found = i;
        }
        if (found >= 0) {
            s.onSecondary = 1;
        } else {
            s.settled = 1;
        }
    }
    if (found < 0) {
        s.onSecondary = 0;
        found = PrimaryDevice();
    }
    MakeObject(s, found, __LINE__);
    return true;
}

void ReleaseSurfaces(DisplayState& s) {
    s.lpDDClipper = false;
    s.lpDDPalette = false;
    detail::ReleaseHandle(s.lpDDSGDI);
    detail::ReleaseHandle(s.back);
    detail::ReleaseHandle(s.flipBack);
    detail::ReleaseHandle(s.primary);
    detail::ReleaseHandle(s.backdrop);
    // The pointer led into the back surface just released. Left set, it would make FillBack write
    // to dead pixels once a new back buffer exists.
    s.pixels = nullptr;
}

platform::SurfaceId IdOf(SurfaceHandle surface) {
    return surface ? surface->id : 0;
}

// Waits while a blit into the surface is still running.
void WaitForBlits(SurfaceHandle surface) {
    // Bounded so that a stuck blit cannot hang the game: after the last try the caller goes on and
    // deals with a busy result itself.
    for (int i = 0; i < kBusyTries && detail::Platform().BlitStatus(IdOf(surface)) == platform::DisplayResult::StillDrawing; ++i) {
    }
}

// A fill of the back buffer while this layer holds it locked (the 2D frame locks it at its start): the
// display refuses to blit into a locked surface, so the fill goes into the locked pixels.
void FillLockedBack(const DisplayState& s, int32_t colour, const platform::SurfaceRect* rect) {
    const int32_t bytes = platform::BytesPerPixel(DisplayFormat(s));
    // The rectangle is cut to the buffer, with right and bottom exclusive: 600..700 on a 640-wide
    // buffer fills columns 600 to 639. One wholly outside leaves the loops nothing to do.
    int32_t left = 0, top = 0, right = s.back->width, bottom = s.back->height;
    if (rect) {
        left = std::max(left, rect->left);
        top = std::max(top, rect->top);
        right = std::min(right, rect->right);
        bottom = std::min(bottom, rect->bottom);
    }
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* row = s.pixels + static_cast<ptrdiff_t>(y) * s.pitch;
        for (int32_t x = left; x < right; ++x) {
            // Writes the packed colour low byte first, so 0xF81F at 16 bits is stored as 1F, F8.
            for (int32_t b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<uint8_t>(static_cast<uint32_t>(colour) >> (8 * b));
        }
    }
}

// The line comes from the public caller, so the log points at the request and not at this helper.
void FillBack(int32_t colour, const platform::SurfaceRect* rect, int line) {
    DisplayState& s = State();
    if (!s.back) return;
    if (s.pixels) {
        FillLockedBack(s, colour, rect);
        return;
    }
    platform::Display& display = detail::Platform();
    WaitForBlits(s.back);
    int32_t result = detail::DdResult(display.Fill(s.back->id, rect, static_cast<uint32_t>(colour)));
    // One more try after a busy answer; a second busy answer is fatal like any other failure.
    if (result == DDERR_WASSTILLDRAWING) result = detail::DdResult(display.Fill(s.back->id, rect, static_cast<uint32_t>(colour)));
    if (result != DD_OK) detail::Fatal(result, result, line);
}

}  // namespace

// ---- Shared inside the renderer ----

namespace detail {

platform::Display& Platform() {
    return platform::GetDisplay();
}

int32_t DdResult(platform::DisplayResult result) {
    using R = platform::DisplayResult;
    switch (result) {
        case R::Ok: return DD_OK;
        case R::SurfaceLost: return shell::DDERR_SURFACELOST;
        case R::StillDrawing: return shell::DDERR_WASSTILLDRAWING;
        case R::InvalidParams: return shell::DDERR_INVALIDPARAMS;
        case R::OutOfMemory: return shell::DDERR_OUTOFMEMORY;
        case R::Unsupported: return shell::DDERR_UNSUPPORTED;
        case R::NotLocked: return shell::DDERR_NOTLOCKED;
        case R::Locked: return shell::DDERR_SURFACEBUSY;
        case R::NoDevice: return shell::DDERR_NODIRECTDRAWHW;
        case R::InvalidMode: return shell::DDERR_INVALIDMODE;
        case R::Generic: return shell::DDERR_GENERIC;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new result is not handled.
    return shell::DDERR_GENERIC;
}

// Lost surfaces and exhausted memory keep their own codes, because they mean the same whatever was
// being done; the rest become the caller's failure code.
int32_t D3dResult(platform::DisplayResult result, int32_t failure) {
    if (result == platform::DisplayResult::Ok) return DD_OK;
    if (result == platform::DisplayResult::SurfaceLost) return shell::DDERR_SURFACELOST;
    if (result == platform::DisplayResult::OutOfMemory) return shell::DDERR_OUTOFMEMORY;
    return failure;
}

// Hands the result back, so a call can be logged and tested in one expression.
int32_t Logged(int32_t result, int line) {
    shell::LogDxError(result, line, "display");
    return result;
}

// Callers go straight on to use what the failed step should have made, so they depend on
// ReleaseAllAndExit not returning.
void Fatal(int32_t result, int code, int line) {
    shell::LogDxError(result, line, "display");
    ReleaseAllAndExit(code);
}

// The size is read back from the platform, since the primary is requested without one. The caller
// owns the handle and frees it with ReleaseHandle; the last field marks it as no image surface, so
// ReleaseDDSurface refuses it.
SurfaceHandle MakeHandle(platform::SurfaceId id, const char* name) {
    if (!id) return nullptr;
    platform::SurfaceDesc desc;
    Platform().Describe(id, desc);
    return new Surface{id, name, desc.width, desc.height, false};
}

// Takes the handle by reference and nulls it, so releasing the same slot twice does nothing the
// second time. Copies held elsewhere are left dangling.
void ReleaseHandle(SurfaceHandle& surface) {
    if (!surface) return;
    Platform().ReleaseSurface(surface->id);
    delete surface;
    surface = nullptr;
}

SurfaceHandle& ZBufferSlot() {
    return State().zBuffer;
}

// Surfaces go first, while the platform display that made them is still open.
void ReleaseDisplayObjects() {
    DisplayState& s = State();
    ReleaseSurfaces(s);
    s.lpDDObject = -1;
    Platform().Close();
}

// The order matters: Direct3D is taken down before the surfaces under it, and started again only
// when new ones exist. A device already chosen is kept; without one, -1 selects the primary
// display.
bool SetUpDisplay() {
    DisplayState& s = State();
    ReleaseDirect3DNotDDOrImages();
    ReleaseSurfaces(s);
    s.windowedMode = s.video.windowed ? 1 : 0;
    if (s.lpDDObject < 0) CreateDirectDrawObjectForDevice(-1);
    GenerateDirectDrawSurface();
    SetSubmitterView(ScreenSubmitterView(s.screen.Width, s.screen.Height));
    return InitialiseDirect3D() != 0;
}

}  // namespace detail

// ---- Surfaces ----

SurfaceHandle lpDDSPrimary() {
    return State().primary;
}
SurfaceHandle lpDDSBack() {
    return State().back;
}
SurfaceHandle lpZBuffer() {
    return State().zBuffer;
}
SurfaceHandle lpDDBackdrop() {
    return State().backdrop;
}
SurfaceHandle lpDDSFlipBack() {
    return State().flipBack;
}

// A null or unknown surface gives a generic error and not "lost", so the caller can tell one that
// can be restored from one that is gone.
int32_t IsSurfaceLost(SurfaceHandle surface) {
    if (!surface || !detail::Platform().SurfaceExists(surface->id)) return DDERR_GENERIC;
    return detail::Platform().IsLost(surface->id) ? DDERR_SURFACELOST : DD_OK;
}

int32_t RestoreSurface(SurfaceHandle surface) {
    if (!surface || State().failRestore) return DDERR_GENERIC;
    return detail::DdResult(detail::Platform().Restore(surface->id));
}

const VideoSettings& GetVideoSettings() {
    return State().video;
}
void SetVideoSettings(const VideoSettings& settings) {
    State().video = settings;
}

void SetStartupDefaults() {
    shell::LogServiceCall("SetStartupDefaults");
    // Starts from a fresh record, so a field not set below returns to its default and does not
    // keep the earlier setting.
    render::VideoSettings settings;
    settings.modeKind = world::GameState().DefaultVideoMode;
    settings.windowed = 0;
    settings.further = {0, 1, 0, 0};
    render::SetVideoSettings(settings);
}

ScreenDescriptor& GetScreenDescriptor() {
    return State().screen;
}
int32_t ScreenWidth() {
    return State().screen.Width;
}
int32_t ScreenHeight() {
    return State().screen.Height;
}
void SetScreenSize(int32_t width, int32_t height) {
    State().screen.Width = width;
    State().screen.Height = height;
}

// Class 2 gives 24 or 32 bits and unknown classes give 16. GenerateDirectDrawSurface rounds the
// answer to what the display keeps: 24 becomes 32 and 8 becomes 16.
int32_t BitsOfDepthClass(int32_t depthClass, bool use32Bit) {
    switch (depthClass) {
        case 0:
        case 3: return 8;
        case 1: return 16;
        case 2: return use32Bit ? 32 : 24;
        default: return 16;
    }
}

// ---- The display object ----

bool CreateDirectDrawObject() {
    shell::LogServiceCall("CreateDirectDrawObject");
    return CreateObject(State());
}

int32_t CreateDirectDrawObjectForDevice(int32_t device) {
    DisplayState& s = State();
    // With these two values ChangeDirectDrawObject finds nothing to do, whether the 3D card driver
    // is on or off, so the named device stays.
    s.settled = 1;
    s.onSecondary = 0;
    // No identity (-1) or one past the list means the primary display.
    if (device < 0 || device >= detail::Platform().DeviceCount()) device = PrimaryDevice();
    MakeObject(s, device, __LINE__);
    return 1;
}

// Returns 0 for a usable secondary 3D card and 1 for anything else, including an index out of
// range. A match also turns windowed mode off, so this is more than a query.
int32_t FindSecondary3DCard(int32_t device) {
    platform::Display& display = detail::Platform();
    if (device < 0 || device >= display.DeviceCount()) return 1;
    const platform::DisplayDeviceInfo info = display.Device(device);
    if (info.primary) return 1;
    if (info.has3D && !State().video.windowed) {
        // A secondary 3D card always runs full screen.
        State().windowedMode = 0;
        return 0;
    }
    return 1;
}

int32_t ChangeDirectDrawObject() {
    shell::LogServiceCall("ChangeDirectDrawObject");
    DisplayState& s = State();
    // Acts in two cases: the 3D driver is wanted but no card has been found or ruled out yet, or
    // it is no longer wanted while a secondary card is in use.
    const bool act = s.use3DCard ? !s.onSecondary && !s.settled : s.onSecondary != 0;
    if (!act) return 1;
    // This drops the surfaces along with the device, and CreateObject makes only a new device, so
    // the surfaces have to be generated again afterwards.
    detail::ReleaseDisplayObjects();
    if (!CreateObject(s)) {
        detail::Fatal(DDERR_GENERIC, kExitChangeDirectDraw, __LINE__);
    }
    return 1;
}

void ReleaseDirectDrawObject() {
    shell::LogServiceCall("ReleaseDirectDrawObject");
    detail::ReleaseDisplayObjects();
}

bool DirectDrawObjectExists() {
    return State().lpDDObject >= 0;
}

int32_t DirectDrawObjectDevice() {
    return State().lpDDObject;
}

// Does not release surfaces that already exist, so SetUpDisplay calls ReleaseSurfaces first. Each
// failed creation step ends the program, and later steps rely on the handles made before them.
void GenerateDirectDrawSurface() {
    DisplayState& s = State();
    platform::Display& display = detail::Platform();
    if (s.lpDDObject < 0) MakeObject(s, PrimaryDevice(), __LINE__);
    const bool windowed = s.windowedMode != 0;
    platform::DisplaySettings settings;
    settings.windowed = windowed;
    settings.exclusive = !windowed;
    if (display.Open(s.lpDDObject, settings) != platform::DisplayResult::Ok) {
        detail::Fatal(DDERR_GENERIC, kExitCooperativeLevel, __LINE__);
    }
    const int32_t bits = BitsOfDepthClass(s.screen.DepthClass, s.screen.Use32Bit);
    // The display keeps 16 or 32 bits a pixel; 8 and 24 are not offered.
    s.bitDepth = bits == 32 || bits == 24 ? 32 : 16;
    const platform::DisplayMode mode{s.screen.Width, s.screen.Height, s.bitDepth};
    const int32_t modeResult = detail::DdResult(display.SetMode(mode));
    if (modeResult != DD_OK) detail::Fatal(modeResult, modeResult, __LINE__);

    platform::SurfaceDesc primary;
    primary.role = platform::SurfaceRole::Primary;
    primary.renderTarget = true;
    platform::SurfaceDesc back;
    back.width = s.screen.Width;
    back.height = s.screen.Height;
    back.format = DisplayFormat(s);
    back.renderTarget = true;
    platform::SurfaceId id = 0;
    // Three layouts follow. A window has a separate primary and back buffer; full screen in video
    // memory draws straight into the flip chain; full screen without it draws into system memory
    // and copies to the chain at each flip.
    if (windowed) {
        if (display.CreateSurface(primary, id) != platform::DisplayResult::Ok) detail::Fatal(DDERR_GENERIC, kExitPrimarySurface, __LINE__);
        s.primary = detail::MakeHandle(id, "lpDDSPrimary");
        back.systemMemory = s.videoMemory == 0;
        if (display.CreateSurface(back, id) != platform::DisplayResult::Ok) detail::Fatal(DDERR_GENERIC, kExitBackBuffer, __LINE__);
        s.back = detail::MakeHandle(id, "lpDDSBack");
        // The window's clipper: the platform keeps the picture inside the window.
        s.lpDDClipper = true;
    } else {
        primary.backBuffers = 1;
        const int32_t made = detail::DdResult(display.CreateSurface(primary, id));
        // The exit code is a fixed one with a video-memory back buffer and the raw result without
        // it; the attached buffer below follows the same rule.
        if (made != DD_OK) detail::Fatal(made, s.videoMemory ? kExitPrimarySurface : made, __LINE__);
        s.primary = detail::MakeHandle(id, "lpDDSPrimary");
        platform::SurfaceId chainBack = 0;
        const int32_t attached = detail::DdResult(display.AttachedBackBuffer(id, chainBack));
        if (attached != DD_OK) detail::Fatal(attached, s.videoMemory ? kExitBackBuffer : attached, __LINE__);
        if (s.videoMemory) {
            s.back = new Surface{chainBack, "lpDDSBack", s.screen.Width, s.screen.Height, false};
        } else {
            s.flipBack = new Surface{chainBack, "lpDDSFlipBack", s.screen.Width, s.screen.Height, false};
            back.systemMemory = true;
            const int32_t result = detail::DdResult(display.CreateSurface(back, id));
            if (result != DD_OK) detail::Fatal(result, result, __LINE__);
            s.back = detail::MakeHandle(id, "lpDDSBack");
        }
    }
    platform::SurfaceDesc described;
    detail::Logged(detail::DdResult(display.Describe(s.primary->id, described)), __LINE__);
    // Taken from the primary that was really made, not from the depth asked for.
    AwSetSurfaceFormat(platform::LayoutOf(described.format));
    // Locking once right away fills in the pitch before the first frame, and a back buffer that
    // cannot be locked ends the program here and not in the middle of drawing.
    LockBackBuffer();
    UnlockBackBuffer();
}

// The device number stays and the platform display stays open, unlike in ReleaseDirectDrawObject.
void finiObjectsExceptDD() {
    shell::LogServiceCall("finiObjectsExceptDD");
    ReleaseSurfaces(State());
}

int32_t DecideVideoMemoryBackBuffer() {
    shell::LogServiceCall("DecideVideoMemoryBackBuffer");
    DisplayState& s = State();
    // Takes effect when the surfaces are next generated, so this has to run before
    // GenerateDirectDrawSurface.
    s.videoMemory = s.videoMemoryOption ? 1 : 0;
    return 1;
}

bool BackBufferInVideoMemory() {
    return State().videoMemory != 0;
}

int32_t WindowedMode() {
    return State().windowedMode;
}
// FlipBuffers reads this value too, so changing it between surface builds changes how the next
// frame is shown. SetUpDisplay overwrites it from the video settings.
void SetWindowedMode(int32_t windowed) {
    State().windowedMode = windowed;
}
int32_t Use3DCardDriver() {
    return State().use3DCard;
}
void SetUse3DCardDriver(int32_t use) {
    State().use3DCard = use;
}
int32_t OnSecondaryCard() {
    return State().onSecondary;
}
int32_t DeviceChoiceSettled() {
    return State().settled;
}
int32_t VideoMemoryBackBufferOption() {
    return State().videoMemoryOption;
}
void SetVideoMemoryBackBufferOption(int32_t option) {
    State().videoMemoryOption = option;
}
int32_t DisplayBitDepth() {
    return State().bitDepth;
}
int32_t DisplayBitsPerPixel() {
    return State().bitDepth;
}
// New image surfaces and packed colours follow the new depth at once, while existing surfaces keep
// theirs. The next GenerateDirectDrawSurface sets the depth from the screen descriptor again.
void SetDisplayBitsPerPixel(int32_t bits) {
    State().bitDepth = bits;
}
int32_t GDIFlipCount() {
    return State().gdiFlips;
}

// ---- The back buffer ----

void LockBackBuffer() {
    DisplayState& s = State();
    if (!s.back) return;
    platform::Display& display = detail::Platform();
    WaitForBlits(s.back);
    platform::LockedSurface locked;
    int32_t result = detail::DdResult(display.Lock(s.back->id, locked));
    if (result == DDERR_WASSTILLDRAWING) {
        result = detail::DdResult(display.Lock(s.back->id, locked));
        // Busy through two locks: the display is not coming back.
        if (result == DDERR_WASSTILLDRAWING) detail::Fatal(result, kExitBackBufferBusy, __LINE__);
    }
    if (result != DD_OK) detail::Fatal(result, result, __LINE__);
    s.pitch = locked.pitch;
    s.pixels = locked.pixels;
}

void UnlockBackBuffer() {
    DisplayState& s = State();
    if (!s.back) return;
    const int32_t result = detail::DdResult(detail::Platform().Unlock(s.back->id));
    // Cleared before the result is judged, so no later fill takes the locked path. The pitch is
    // kept and still describes the buffer.
    s.pixels = nullptr;
    if (result != DD_OK) detail::Fatal(result, result, __LINE__);
}

uint8_t* BackBufferPixels() {
    return State().pixels;
}
int32_t BackBufferPitch() {
    return State().pitch;
}

// The colour is a pixel already packed for the display, as DisplayPixel makes it, not a
// red-green-blue triple.
void ClearBackBuffer(int32_t colour) {
    FillBack(colour, nullptr, __LINE__);
}

void ColourFillBackBufferRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const platform::SurfaceRect rect{left, top, right, bottom};
    FillBack(colour, &rect, __LINE__);
}

void ColourFillBackBufferRect(int32_t colour, const Rect& r) {
    ColourFillBackBufferRect(colour, r.left, r.top, r.right, r.bottom);
}

void BlitToBackBuffer(SurfaceHandle source, const Rect& from, const Rect& to) {
    DisplayState& s = State();
    if (!source) return;
    // Recorded before the back buffer check, so tests see the request even when there is no
    // display.
    s.blits.push_back(RecordedBlit{from, to});
    if (!s.back) return;
    const platform::SurfaceRect f{from.left, from.top, from.right, from.bottom};
    const platform::SurfaceRect t{to.left, to.top, to.right, to.bottom};
    platform::BlitOptions options;
    detail::Logged(detail::DdResult(detail::Platform().Blit(s.back->id, &t, source->id, &f, options)), __LINE__);
}

std::vector<RecordedBlit> TakeRecordedBlits() {
    std::vector<RecordedBlit> taken;
    taken.swap(State().blits);
    return taken;
}

// Pure red gives 0xF800 in the 16-bit format, so a packed colour must be made again after the
// depth changes.
int32_t DisplayPixel(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<int32_t>(platform::PackPixel(DisplayFormat(State()), red, green, blue));
}

// Counts the flip and presents the window even without surfaces, so FlipCount tells how often this
// was called and not how many pictures were shown.
int32_t FlipBuffers() {
    shell::LogServiceCall("FlipBuffers");
    DisplayState& s = State();
    ++s.flips;
    platform::Display& display = detail::Platform();
    int32_t result = DD_OK;
    if (s.primary && s.back) {
        const platform::BlitOptions wait;
        if (s.windowedMode) {
            result = detail::Logged(detail::DdResult(display.Blit(s.primary->id, nullptr, s.back->id, nullptr, wait)), __LINE__);
            // The lost primary is restored, but this picture is not copied again; the next flip
            // shows a new one.
            if (result == DDERR_SURFACELOST) detail::Logged(RestoreSurface(s.primary), __LINE__);
        } else {
            // The back buffer is not part of the chain in this layout, so it must be copied in
            // before the flip. A failed copy is logged and the flip still goes ahead.
            if (s.flipBack) detail::Logged(detail::DdResult(display.Blit(s.flipBack->id, nullptr, s.back->id, nullptr, wait)), __LINE__);
            for (int i = 0; i < kBusyTries; ++i) {
                result = detail::Logged(detail::DdResult(display.Flip(s.primary->id)), __LINE__);
                if (result == DDERR_SURFACELOST) {
                    // The frame is given up; the next one finds the primary whole.
                    detail::Logged(RestoreSurface(s.primary), __LINE__);
                    break;
                }
                // Only a busy display is asked again; success or any other error leaves the loop
                // with that result.
                if (result != DDERR_WASSTILLDRAWING) break;
            }
        }
    }
    // The window keeps the pace of the display's refresh.
    platform::GetWindow().Present();
    return result;
}

void FlipBuffersForFrame() {
    shell::LogServiceCall("FlipBuffersForFrame");
    FlipBuffers();
}

int32_t FlipCount() {
    return State().flips;
}

int32_t FlipToGDISurface() {
    DisplayState& s = State();
    if (s.windowedMode) return 1;
    // The system's own surface is the primary here; a released one is fetched again.
    if (!s.lpDDSGDI && s.primary) s.lpDDSGDI = new Surface{s.primary->id, "lpDDSGDI", s.primary->width, s.primary->height, false};
    ++s.gdiFlips;
    return 1;
}

int32_t ReturnFromGDISurface() {
    DisplayState& s = State();
    if (s.windowedMode) return 1;
    if (s.gdiFlips <= 1 && s.lpDDSGDI) {
        // Only the handle goes: the surface itself is the primary's.
        delete s.lpDDSGDI;
        s.lpDDSGDI = nullptr;
    }
    return 1;
}

int32_t LoadDisplayPalette(const uint8_t* palette) {
    shell::LogServiceCall("LoadDisplayPalette");
    // The caller must supply 768 bytes, 256 entries of three. They are only stored for
    // LastDisplayPalette, and null keeps the previous palette.
    if (palette) State().palette768.assign(palette, palette + 768);
    return 0;
}

const std::vector<uint8_t>& LastDisplayPalette() {
    return State().palette768;
}

// ---- Image surfaces ----

SurfaceHandle CreateImageSurface(int32_t width, int32_t height) {
    return CreateImageSurface(width, height, DisplayFormat(State()));
}

// Returns null on failure, with the code in result when the caller passes one; only a success is
// counted as live. The handle belongs to the caller and goes back through ReleaseDDSurface.
SurfaceHandle CreateImageSurface(int32_t width, int32_t height, platform::PixelFormat format, int32_t* result) {
    DisplayState& s = State();
    platform::SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    platform::SurfaceId id = 0;
    const int32_t made = detail::Logged(detail::DdResult(detail::Platform().CreateSurface(desc, id)), __LINE__);
    if (result) *result = made;
    if (made != DD_OK) return nullptr;
    ++s.liveImages;
    return new Surface{id, "image", width, height, true};
}

void ReleaseDDSurface(SurfaceHandle surface) {
    // The display's own surfaces go with the display, never one by one.
    if (!surface || !surface->image) return;
    WaitForReleasePacing(0);
    --State().liveImages;
    // This nulls only the local copy of the handle; the caller's own pointer is now dangling and
    // must not be used again.
    detail::ReleaseHandle(surface);
}

platform::PixelFormat DisplayPixelFormat() {
    return DisplayFormat(State());
}

platform::PixelFormat SurfacePixelFormat(SurfaceHandle surface) {
    platform::SurfaceDesc desc;
    // Set beforehand so that a null surface gives the display's format.
    desc.format = DisplayFormat(State());
    if (surface) detail::Platform().Describe(surface->id, desc);
    return desc.format;
}

int32_t LiveImageSurfaces() {
    return State().liveImages;
}

// The output is emptied first, so a failed lock leaves null pixels. This does not touch the
// pointer behind BackBufferPixels, so the back buffer goes through LockBackBuffer instead. A
// successful lock needs a matching UnlockSurface.
int32_t LockSurface(SurfaceHandle surface, LockedPixels& out) {
    out = LockedPixels{};
    if (!surface) return shell::DDERR_INVALIDPARAMS;
    platform::LockedSurface locked;
    const int32_t result = detail::Logged(detail::DdResult(detail::Platform().Lock(surface->id, locked)), __LINE__);
    if (result == DD_OK) out = LockedPixels{locked.pixels, locked.pitch, locked.width, locked.height};
    return result;
}

int32_t UnlockSurface(SurfaceHandle surface) {
    if (!surface) return shell::DDERR_INVALIDPARAMS;
    return detail::Logged(detail::DdResult(detail::Platform().Unlock(surface->id)), __LINE__);
}

int32_t SetSurfaceColourKey(SurfaceHandle surface, uint32_t key) {
    if (!surface) return shell::DDERR_INVALIDPARAMS;
    return detail::Logged(detail::DdResult(detail::Platform().SetColourKey(surface->id, key)), __LINE__);
}

int32_t SurfaceWidth(SurfaceHandle surface) {
    return surface ? surface->width : 0;
}
int32_t SurfaceHeight(SurfaceHandle surface) {
    return surface ? surface->height : 0;
}

// ---- Services of other parts of the renderer ----

void RestoreAllLostSurfaces() {
    shell::LogServiceCall("RestoreAllLostSurfaces");
    RestoreRegisteredImages();
}

// The argument is not read: size, depth and windowing come from the screen descriptor and video
// settings, which must be in place before the call.
bool SetUpVideoMode(int32_t) {
    shell::LogServiceCall("SetUpVideoMode");
    return detail::SetUpDisplay();
}

void DrawTextprintChar(char character, int32_t x, int32_t y) {
    DisplayState& s = State();
    // Nothing takes the record in a real run; past the bound it stops growing.
    if (s.drawn.size() < kMaxDrawnChars) s.drawn.push_back({character, x, y});
    DrawTextprintCharQuad(character, x, y);
}

// ---- For tests ----

std::vector<DrawnTextprintChar> TakeDrawnTextprintChars() {
    std::vector<DrawnTextprintChar> drawn;
    // Swapping hands over the record and leaves an empty one, so each character is reported once.
    drawn.swap(State().drawn);
    return drawn;
}

// While set, CreateDirectDrawObject returns false, and ChangeDirectDrawObject ends the program if
// it has a device to change.
void FailDirectDrawCreationForTesting(bool fail) {
    State().failDirectDraw = fail;
}
void FailSurfaceRestoreForTesting(bool fail) {
    State().failRestore = fail;
}

void SimulateLostSurfaces() {
    detail::Platform().LoseSurfaces(true);
}

void SetBackdropSurfaceForTesting(bool present) {
    DisplayState& s = State();
    if (!present) {
        detail::ReleaseHandle(s.backdrop);
        return;
    }
    // A backdrop already present is kept, so asking twice does not leak a surface.
    if (s.backdrop) return;
    platform::SurfaceDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.format = DisplayFormat(s);
    platform::SurfaceId id = 0;
    if (detail::Platform().CreateSurface(desc, id) == platform::DisplayResult::Ok) {
        s.backdrop = detail::MakeHandle(id, "lpDDBackdrop");
    }
}

void ResetDisplay() {
    ResetDirect3D();
    DisplayState& s = State();
    detail::ReleaseDisplayObjects();
    // Comes last: the assignment only forgets handles, so the surfaces must have been released
    // before it.
    s = DisplayState{};
}

}  // namespace kov::render
