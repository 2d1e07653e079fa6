/*
 * Lists the display's 3D devices, picks one and builds what rendering needs on it, with all
 * choices and handles in one Direct3DState. InitialiseDirect3D runs the chain: enumerate, choose,
 * z-buffer, device, texture formats, viewport, execute buffer, render states. Each stage relies on
 * the one before, and a failure stops it with 0. ProbeDirect3DDevice runs only the first two
 * steps, to learn what hardware there is. ReleaseD3D undoes the chain, and D3DDevice returns null
 * whenever no device is up, which turns the texture functions into no-ops.
 */
#include "render/d3_func.h"

#include <bit>

#include "platform/platform.h"
#include "render/aw_setup.h"
#include "render/d3d_render.h"
#include "render/display_internal.h"
#include "render/render_imports.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"

namespace kov::render {
namespace {

// The bools say which objects currently exist, and the release path goes by them. chosenDevice and
// chosenFormat index the tables, with -1 for none. A zBufferMode of 2 means no z-buffer is made, 0
// that one is.
struct Direct3DState {
    bool lpD3D = false;  // the 3D interface of the display object
    bool lpD3DDevice = false;
    bool lpD3DViewport = false;
    platform::ExecuteBufferId lpD3DExecuteBuffer = 0;
    Direct3DDevice Direct3DDeviceTable[kMaxDirect3DDevices];
    int32_t deviceCount = 0;
    int32_t chosenDevice = -1;
    platform::Device3DInfo chosenDescription;
    TextureFormat TextureFormatTable[kMaxTextureFormats];
    int32_t formatCount = 0;
    int32_t chosenFormat = -1;
    int32_t hardwareExists = 0;
    int32_t direct3DMode = 0;
    int32_t zBufferMode = 2;
    int32_t zBufferOption = 0;
    int32_t rendererKind = 0;
    int32_t textureDepthOption = 1;
    int32_t lastResult = 0;
};

Direct3DState& State() {
    static Direct3DState state;
    return state;
}

platform::Device3D* Device3DInterface() {
    return detail::Platform().Device3DService();
}

// Keeps successes as well as failures, so LastD3DResult is the outcome of the latest recorded
// call. Callers compare what Logged hands back with DD_OK.
int32_t Record(int32_t result, int line) {
    State().lastResult = result;
    return detail::Logged(result, line);
}

// "Empties the Direct3D state": the tables and the choice, not the objects.
void EmptyTables(Direct3DState& s) {
    // chosenDevice, chosenFormat and hardwareExists are not touched here; callers that need them
    // cleared do it themselves.
    for (Direct3DDevice& d : s.Direct3DDeviceTable) d = Direct3DDevice{};
    s.deviceCount = 0;
    for (TextureFormat& f : s.TextureFormatTable) f = TextureFormat{};
    s.formatCount = 0;
    s.chosenDescription = platform::Device3DInfo{};
}

void Enumerate(platform::Device3D& device3d) {
    for (int i = 0; i < device3d.DeviceCount(); ++i) {
        // The callback answers 0 once the table is full, after it has stored the last record that
        // fits.
        if (RecordDirect3DDeviceCallback(i, device3d.Info(i)) == 0) break;
    }
}

void CopyChosenDescription(Direct3DState& s) {
    s.chosenDescription = s.chosenDevice >= 0 && s.chosenDevice < s.deviceCount
                              ? s.Direct3DDeviceTable[s.chosenDevice].Description
                              : platform::Device3DInfo{};
}

int32_t BitsOfFormat(const TextureFormat& f) {
    // A palettised format counts by its index width and others by their colour bits, so a 5-6-5
    // format is 16.
    return f.Palettised ? f.IndexBits : f.RedBits + f.GreenBits + f.BlueBits;
}

int32_t TargetBits(int32_t option) {
    switch (option) {
        case 1: return 8;
        case 2: return 16;
        case 3: return 32;
        default: return 4;
    }
}

// The length of the run of one bits in a mask.
int32_t RunLength(uint32_t mask) {
    // For a zero mask countr_zero gives 32, and shifting a 32-bit value by 32 is undefined, so it
    // is answered first. For 0x07E0 the shift of 5 leaves 0x3F, a run of 6.
    if (!mask) return 0;
    return std::countr_one(mask >> std::countr_zero(mask));
}

// The device and the execute buffer are tested before release, so this also works on a half-built
// state and can be repeated. Images go while the device is still up, because ReleaseDeviceTexture
// does nothing once lpD3DDevice is false.
void ReleaseD3D(Direct3DState& s, bool images) {
    if (images) DeallocateAllImages();
    platform::Device3D* device3d = Device3DInterface();
    // The execute buffer goes first: it belongs to the device.
    if (s.lpD3DExecuteBuffer && device3d) device3d->ReleaseExecuteBuffer(s.lpD3DExecuteBuffer);
    s.lpD3DExecuteBuffer = 0;
    ReleaseExecuteBufferState();
    s.lpD3DViewport = false;
    if (s.lpD3DDevice && device3d) device3d->Release();
    s.lpD3DDevice = false;
    detail::ReleaseHandle(detail::ZBufferSlot());
    s.lpD3D = false;
}

}  // namespace

// Returns 0 only when the platform has no 3D service; an empty device list still gives 1. It
// empties the texture format table too, so it belongs before InitialiseDirect3D, not on a running
// device.
int32_t ProbeDirect3DDevice() {
    shell::LogServiceCall("ProbeDirect3DDevice");
    Direct3DState& s = State();
    EmptyTables(s);
    s.hardwareExists = 0;
    platform::Device3D* device3d = Device3DInterface();
    if (!device3d) return 0;
    s.lpD3D = true;
    Enumerate(*device3d);
    const int32_t wish = Use3DCardDriver();
    // The card is wished for just during the choice, so a hardware device is picked if there is
    // one, whatever the user's setting; the setting is put back straight after.
    SetUse3DCardDriver(1);
    ChooseDirect3DDevice();
    SetUse3DCardDriver(wish);
    CopyChosenDescription(s);
    // No object was created, so the flag is dropped again and a later release has nothing to free.
    s.lpD3D = false;
    return 1;
}

int32_t RecordDirect3DDeviceCallback(int32_t platformIndex, const platform::Device3DInfo& info) {
    Direct3DState& s = State();
    if (s.deviceCount >= kMaxDirect3DDevices) return 0;
    Direct3DDevice& d = s.Direct3DDeviceTable[s.deviceCount];
    d = Direct3DDevice{};
    for (int i = 0; i < 16; ++i) d.Guid[static_cast<size_t>(i)] = info.identity[i];
    d.Description = info;
    d.Hardware = info.hardware ? 1 : 0;
    if (d.Hardware) s.hardwareExists = 1;
    // An 8-bit depth buffer alone does not count as a usable z-buffer.
    d.ZBuffer = (info.depthBits & (platform::kDepthBits16 | platform::kDepthBits24 | platform::kDepthBits32)) ? 1 : 0;
    // Device creation and the format query take the platform's index, not the position in this
    // table.
    d.PlatformIndex = platformIndex;
    ++s.deviceCount;
    return s.deviceCount < kMaxDirect3DDevices ? 1 : 0;
}

// Sets the device, direct3DMode and zBufferMode together. The mode follows the wish and the
// renderer kind even when no device matches: kind 2 with no Mono device still gives mode 1, on
// whichever device the fallback below finds.
void ChooseDirect3DDevice() {
    Direct3DState& s = State();
    auto first = [&s](auto matches) {
        for (int32_t i = 0; i < s.deviceCount; ++i) {
            if (matches(s.Direct3DDeviceTable[i])) return i;
        }
        return int32_t{-1};
    };
    int32_t found = -1;
    if (s.hardwareExists && Use3DCardDriver()) {
        found = first([](const Direct3DDevice& d) { return d.Hardware == 1; });
        s.direct3DMode = 3;
    } else {
        using platform::ColourModel;
        auto software = [&first](ColourModel model) {
            return first([model](const Direct3DDevice& d) { return !d.Hardware && d.Description.colourModel == model; });
        };
        switch (s.rendererKind) {
            case 1:
                found = software(ColourModel::Rgb);
                s.direct3DMode = 2;
                break;
            case 2:
                found = software(ColourModel::Mono);
                s.direct3DMode = 1;
                break;
            // Mode 0 looks for the same Mono device as kind 2, but InitialiseDirect3D then stops
            // before creating a device.
            case 0:
            case 3:
                found = software(ColourModel::Mono);
                s.direct3DMode = 0;
                break;
            default:
                detail::Fatal(DDERR_GENERIC, kExitRendererKind, __LINE__);
        }
    }
    // Without a match the earlier index is kept as long as it still lies inside the table.
    if (found >= 0) s.chosenDevice = found;
    // Nothing matched: the first device found, rather than an index that names none.
    if (s.chosenDevice < 0 || s.chosenDevice >= s.deviceCount) s.chosenDevice = s.deviceCount > 0 ? 0 : -1;
    const bool zCapable = s.chosenDevice >= 0 && s.Direct3DDeviceTable[s.chosenDevice].ZBuffer;
    const bool hardware = s.chosenDevice >= 0 && s.Direct3DDeviceTable[s.chosenDevice].Hardware;
    // Option 1 takes a z-buffer from any device able to give one, option 2 only from hardware. A
    // software device with 16-bit depth therefore gets mode 0 under option 1 and mode 2 under
    // option 2.
    if (s.zBufferOption == 1) {
        s.zBufferMode = zCapable ? 0 : 2;
    } else if (s.zBufferOption == 2) {
        s.zBufferMode = zCapable && hardware ? 0 : 2;
    } else {
        s.zBufferMode = 2;
    }
}

// Returns 1 on every path, so the caller goes on through the whole list even when a format is
// passed over.
int32_t RecordTextureFormatCallback(const platform::TextureFormatInfo& format) {
    Direct3DState& s = State();
    // The table is full: further formats are passed over.
    if (s.formatCount >= kMaxTextureFormats) return 1;
    TextureFormat record;
    record.Description = format;
    // The palette flags are tested first, so a palettised format is accepted before the alpha and
    // RGB tests can turn it away.
    if (format.flags & platform::kTexturePalette8) {
        record.Palettised = 1;
        record.IndexBits = 8;
    } else if (format.flags & platform::kTexturePalette4) {
        record.Palettised = 1;
        record.IndexBits = 4;
    } else if ((format.flags & (platform::kTextureAlphaPixels | platform::kTextureAlphaOnly | platform::kTextureFourCC)) ||
               !(format.flags & platform::kTextureRgb)) {
        return 1;
    } else {
        record.RedBits = RunLength(format.redMask);
        record.GreenBits = RunLength(format.greenMask);
        record.BlueBits = RunLength(format.blueMask);
    }
    s.TextureFormatTable[s.formatCount] = record;
    // The first format stored becomes the choice without a comparison; later ones must beat it.
    // The index is taken before formatCount grows, so it names the record just written.
    if (s.chosenFormat < 0 || CompareTextureFormats(s.TextureFormatTable[s.chosenFormat], record) == 1) s.chosenFormat = s.formatCount;
    ++s.formatCount;
    return 1;
}

// Returns 1 when the candidate should replace the choice. The nearer to the target depth wins,
// then the one with fewer bits, then the palettised one. With a target of 16, 8-bit palettised and
// 24-bit colour are both 8 away, and the 8-bit one wins.
int32_t CompareTextureFormats(const TextureFormat& chosen, const TextureFormat& candidate) {
    const int32_t candidateBits = BitsOfFormat(candidate);
    // An unpalettised 8-bit format never replaces a choice. If it came first in the list it can be
    // the choice, and an 8-bit palettised one then beats it on the last test.
    if (!candidate.Palettised && candidateBits == 8) return 0;
    const int32_t target = TargetBits(State().textureDepthOption);
    const int32_t chosenBits = BitsOfFormat(chosen);
    const int32_t candidateDistance = candidateBits > target ? candidateBits - target : target - candidateBits;
    const int32_t chosenDistance = chosenBits > target ? chosenBits - target : target - chosenBits;
    if (candidateDistance != chosenDistance) return candidateDistance < chosenDistance ? 1 : 0;
    if (candidateBits != chosenBits) return candidateBits < chosenBits ? 1 : 0;
    return candidate.Palettised && !chosen.Palettised ? 1 : 0;
}

int32_t CreateZBuffer() {
    Direct3DState& s = State();
    SurfaceHandle& z = detail::ZBufferSlot();
    // The old buffer is let go before anything can fail, so after a return of 0 the slot does not
    // hold a stale one.
    detail::ReleaseHandle(z);
    if (s.chosenDevice < 0 || !s.Direct3DDeviceTable[s.chosenDevice].ZBuffer) {
        const uint32_t bits = s.chosenDevice >= 0 ? s.Direct3DDeviceTable[s.chosenDevice].Description.depthBits : 0;
        // A chosen device with only 8-bit depth goes without a z-buffer quietly; one without that
        // depth either is fatal.
        if (s.chosenDevice >= 0 && !(bits & platform::kDepthBits8)) detail::Fatal(DDERR_GENERIC, kExitNoZBufferDepth, __LINE__);
        return 0;
    }
    const Direct3DDevice& device = s.Direct3DDeviceTable[s.chosenDevice];
    const uint32_t bits = device.Description.depthBits;
    platform::SurfaceDesc desc;
    desc.role = platform::SurfaceRole::Depth;
    desc.width = ScreenWidth();
    desc.height = ScreenHeight();
    // The deepest format offered wins; 16 is the remainder, since the ZBuffer flag already
    // guarantees one of the three.
    desc.depthBits = (bits & platform::kDepthBits32) ? 32 : (bits & platform::kDepthBits24) ? 24 : 16;
    // Hardware devices get the buffer outside system memory, software devices inside it.
    desc.systemMemory = !device.Hardware;
    platform::Display& display = detail::Platform();
    platform::SurfaceId id = 0;
    if (Record(detail::DdResult(display.CreateSurface(desc, id)), __LINE__) != DD_OK) return 0;
    // The handle is stored before the attach, so that the failure path can free the surface
    // through the slot.
    z = detail::MakeHandle(id, "lpZBuffer");
    const SurfaceHandle back = lpDDSBack();
    if (!back || Record(detail::DdResult(display.AttachDepth(back->id, id)), __LINE__) != DD_OK) {
        detail::ReleaseHandle(z);
        return 0;
    }
    return 1;
}

void ClearZBuffer() {
    shell::LogServiceCall("ClearZBuffer");
    const SurfaceHandle z = lpZBuffer();
    if (!z) return;
    Record(detail::DdResult(detail::Platform().FillDepth(z->id)), __LINE__);
}

int32_t InitialiseDirect3D() {
    Direct3DState& s = State();
    // ChooseDirect3DDevice keeps an earlier index that is still in range, and the first format is
    // taken only when chosenFormat is negative, so both must start at -1.
    s.chosenDevice = -1;
    s.chosenFormat = -1;
    EmptyTables(s);
    s.hardwareExists = 0;
    platform::Device3D* device3d = Device3DInterface();
    if (!device3d) {
        Record(shell::D3DERR_BADMAJORVERSION, __LINE__);
        return 0;
    }
    s.lpD3D = true;
    Enumerate(*device3d);
    ChooseDirect3DDevice();
    CopyChosenDescription(s);
    // A machine without any 3D device: the video mode fails softly and the game says so.
    if (s.deviceCount == 0) {
        shell::LogDxErrorString("No 3D device was found on this display.", __LINE__, "d3_func");
        ReleaseDirect3DNotDDOrImages();
        return 0;
    }
    // Mode 0 counts as success: it returns 1 with no 3D device up, and D3DDevice stays null. The
    // tables and the chosen description remain readable.
    if (s.direct3DMode == 0) {
        ReleaseDirect3DNotDDOrImages();
        return 1;
    }
    // The z-buffer is attached to the back buffer before the device is created on that surface.
    if (s.zBufferMode != 2 && !CreateZBuffer()) return 0;
    const SurfaceHandle back = lpDDSBack();
    // A missing back buffer is turned into InvalidParams, so it is recorded and fails like any
    // refused creation.
    const int32_t created = Record(
        detail::D3dResult(back ? device3d->Create(s.Direct3DDeviceTable[s.chosenDevice].PlatformIndex, back->id)
                               : platform::DisplayResult::InvalidParams,
                          DDERR_GENERIC),
        __LINE__);
    if (created != DD_OK) return 0;
    // From here on a failure returns 0 with the device still up; the release functions take down
    // whatever was made.
    s.lpD3DDevice = true;
    AwSetD3DDevice(device3d);
    // Formats are ranked against a target of 8 bits from here, whatever option was set before.
    s.textureDepthOption = 1;
    s.formatCount = 0;
    s.chosenFormat = -1;
    for (const platform::TextureFormatInfo& format : device3d->TextureFormats(s.Direct3DDeviceTable[s.chosenDevice].PlatformIndex)) {
        RecordTextureFormatCallback(format);
    }
    if (s.chosenFormat >= 0) AwSetTextureFormat(s.TextureFormatTable[s.chosenFormat].Description);
    s.lpD3DViewport = true;
    const platform::Viewport viewport{0, 0, ScreenWidth(), ScreenHeight()};
    if (Record(detail::D3dResult(device3d->SetViewport(viewport), shell::D3DERR_SETVIEWPORTDATA_FAILED), __LINE__) != DD_OK) {
        return 0;
    }
    if (Record(detail::D3dResult(device3d->CreateExecuteBuffer(kExecuteBufferSize, s.lpD3DExecuteBuffer),
                                 shell::D3DERR_EXECUTE_CREATE_FAILED),
               __LINE__) != DD_OK) {
        return 0;
    }
    if (s.direct3DMode != 0 && !InitialiseRenderStates()) return 0;
    return 1;
}

void ReleaseDirect3DNotDDOrImages() {
    ReleaseD3D(State(), false);
}

void ReleaseDirect3DNotDD() {
    shell::LogServiceCall("ReleaseDirect3DNotDD");
    ReleaseD3D(State(), true);
}

void ReleaseAllDirectXObjects() {
    shell::LogServiceCall("ReleaseAllDirectXObjects");
    // The images, the execute buffer and the 3D objects, then the display's surfaces and object.
    ReleaseD3D(State(), true);
    detail::ReleaseDisplayObjects();
    GetRenderImports().releaseInputDevices();
}

int32_t Direct3DMode() {
    return State().direct3DMode;
}
void SetDirect3DMode(int32_t mode) {
    State().direct3DMode = mode;
}
// Reads the same field as Direct3DMode, so setting either the kind or the mode changes both.
int32_t Direct3DDeviceKind() {
    return State().direct3DMode;
}
void SetDirect3DDeviceKind(int32_t kind) {
    State().direct3DMode = kind;
}
int32_t ZBufferMode() {
    return State().zBufferMode;
}
int32_t ZBufferOption() {
    return State().zBufferOption;
}
void SetZBufferOption(int32_t option) {
    State().zBufferOption = option;
}
int32_t RendererKind() {
    return State().rendererKind;
}
void SetRendererKind(int32_t kind) {
    State().rendererKind = kind;
}
int32_t TextureDepthOption() {
    return State().textureDepthOption;
}
void SetTextureDepthOption(int32_t option) {
    State().textureDepthOption = option;
}
int32_t HardwareDeviceExists() {
    return State().hardwareExists;
}
// Tells what enumeration found, not what was chosen: it is true even when a software device is in
// use.
bool Hardware3D() {
    return State().hardwareExists != 0;
}
int32_t LastD3DResult() {
    return State().lastResult;
}
void SetLastD3DResult(int32_t result) {
    State().lastResult = result;
}

int32_t NumDirect3DDevices() {
    return State().deviceCount;
}

// An index out of range gives record 0, which is blank when the table is empty. The reference
// points into the table, so the next enumeration changes what it shows.
const Direct3DDevice& Direct3DDeviceRecord(int32_t index) {
    const Direct3DState& s = State();
    if (index < 0 || index >= s.deviceCount) index = 0;
    return s.Direct3DDeviceTable[index];
}

int32_t ChosenDirect3DDevice() {
    return State().chosenDevice;
}

const platform::Device3DInfo& ChosenDeviceDescription() {
    return State().chosenDescription;
}

std::string ChosenDeviceName() {
    return State().chosenDescription.name;
}

int32_t NumTextureFormats() {
    return State().formatCount;
}

const TextureFormat& TextureFormatRecord(int32_t index) {
    const Direct3DState& s = State();
    if (index < 0 || index >= s.formatCount) index = 0;
    return s.TextureFormatTable[index];
}

int32_t ChosenTextureFormat() {
    return State().chosenFormat;
}

// The platform's interface may exist without a device created on it, so the flag decides; callers
// must expect null.
platform::Device3D* D3DDevice() {
    return State().lpD3DDevice ? Device3DInterface() : nullptr;
}

platform::ExecuteBufferId D3DExecuteBuffer() {
    return State().lpD3DExecuteBuffer;
}

bool D3DViewportExists() {
    return State().lpD3DViewport;
}

// Returns 0 for a missing device, a missing surface or a refused creation.
// ReloadTextureFromSurface and ReleaseDeviceTexture ignore handles of 0 or less, so a failed
// result can be passed on to them.
int32_t CreateTextureFromSurface(SurfaceHandle surface) {
    platform::Device3D* device = D3DDevice();
    if (!device || !surface) return 0;
    platform::TextureId id = 0;
    if (Record(detail::D3dResult(device->CreateTexture(surface->id, id), shell::D3DERR_TEXTURE_CREATE_FAILED), __LINE__) != DD_OK)
        return 0;
    return static_cast<int32_t>(id);
}

// Loads the surface into the existing texture, so the handle stays valid for whoever holds it;
// returns 1 on success, otherwise 0.
int32_t ReloadTextureFromSurface(int32_t handle, SurfaceHandle surface) {
    platform::Device3D* device = D3DDevice();
    if (!device || !surface || handle <= 0) return 0;
    return Record(detail::D3dResult(device->LoadTexture(static_cast<platform::TextureId>(handle), surface->id),
                                    shell::D3DERR_TEXTURE_LOAD_FAILED),
                  __LINE__) == DD_OK;
}

void ReleaseDeviceTexture(int32_t handle) {
    if (platform::Device3D* device = D3DDevice(); device && handle > 0) {
        device->ReleaseTexture(static_cast<platform::TextureId>(handle));
    }
}

// Released before the state is overwritten, because the flags and the execute buffer's id are the
// only record of what there is to free. Images are left alone, while settings such as the renderer
// kind and the z-buffer option return to their defaults.
void ResetDirect3D() {
    Direct3DState& s = State();
    ReleaseD3D(s, false);
    s = Direct3DState{};
}

}  // namespace kov::render
