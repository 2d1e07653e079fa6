/*
 * Lists the display devices that have hardware 3D with their usable modes, keeps one device and
 * mode selected, and turns that selection and the options into renderer settings and screen
 * geometry. Enumeration clears the table, fills it and then loads the stored choice, which calls
 * back into the selection functions here. Stepping through the modes changes only the two selected
 * indices; the stored record follows when the choice is saved. SetGameVideoMode reads the
 * selection and the options together, so both should be settled before it runs.
 */
#include "render/video_modes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/display_internal.h"
#include "render/render_api.h"
#include "render/render_test_seam.h"
#include "render/video_config.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"

namespace kov::render {
namespace {

// The mode a fresh install starts in when a device offers it.
constexpr VideoModeEntry kDefaultMode{640, 480, 16};
constexpr size_t kTextBufferSize = 64;

// The selection is a pair of indices into devices, with -1 for none. Only the first deviceCount
// entries are valid; the slot after them may hold a device that was turned down.
struct ModesState {
    std::array<DisplayDevice, kMaxDisplayDevices> devices;
    int32_t deviceCount = 0;
    int32_t selectedDevice = -1;
    int32_t selectedMode = -1;
    int32_t displayState = 1;
    int32_t renderState = 2;
    bool videoModeFails = false;
    char text[kTextBufferSize] = {};
};

ModesState& State() {
    static ModesState state;
    return state;
}

// A depth is matched to the next class up, so a 15-bit mode needs the 16-bit render flag.
bool RendersIn(uint32_t renderBits, int32_t bits) {
    if (bits <= 16) return (renderBits & platform::kRenderBits16) != 0;
    if (bits <= 24) return (renderBits & platform::kRenderBits24) != 0;
    if (bits <= 32) return (renderBits & platform::kRenderBits32) != 0;
    return false;
}

// Stores the pair unchecked; SelectedVideoModeEntry tests both indices again when they are read.
void Select(int32_t device, int32_t mode) {
    ModesState& s = State();
    s.selectedDevice = device;
    s.selectedMode = mode;
}

// The width, height and the values that follow from them.
void FillScreenGeometry(ScreenDescriptor& screen, int32_t width, int32_t height) {
    screen.Width = width;
    screen.Height = height;
    screen.Size = width * height;
    const double w = width, h = height;
    // Adding 0.5 before the cast rounds to the nearest whole number. 640x480 gives a diagonal of
    // 800, a size of 307200 and a centre of 320, 240.
    screen.Diagonal = static_cast<int32_t>(std::sqrt(w * w + h * h) + 0.5);
    screen.CentreX = screen.ProjectionCentreX = width / 2;
    screen.CentreY = screen.ProjectionCentreY = height / 2;
    screen.ClipLeft = 0;
    screen.ClipRight = width;
    screen.ClipTop = 0;
    screen.ClipBottom = height;
}

}  // namespace

// ---- Start-up ----

bool RecordHardware3DDeviceCallback(const platform::DisplayDeviceInfo& info, DisplayDevice& device) {
    // A device that reports 3D but no render depth is treated as having none, and is then left out
    // of the table.
    if (info.has3D && info.renderBits != 0) {
        device.Hardware3D = 1;
        device.RenderBits = info.renderBits;
    }
    return false;
}

bool RecordDeviceModeCallback(const platform::DisplayMode& mode, DisplayDevice& device) {
    if (device.ModeCount >= kMaxDeviceModes) return false;
    VideoModeEntry& slot = device.Modes[static_cast<size_t>(device.ModeCount)];
    // The mode is written into the next free slot first and counted only if it passes, so a
    // rejected one is overwritten by its successor. RenderBits must be set already, which is why
    // the hardware check runs before the modes are listed.
    slot = VideoModeEntry{mode.width, mode.height, mode.bits};
    if (mode.bits > 8 && mode.width >= kMinModeWidth && mode.height >= kMinModeHeight &&
        RendersIn(device.RenderBits, mode.bits))
        ++device.ModeCount;
    return device.ModeCount < kMaxDeviceModes;
}

bool RecordDisplayDeviceCallback(int32_t platformIndex, const platform::DisplayDeviceInfo& info) {
    ModesState& s = State();
    if (s.deviceCount >= kMaxDisplayDevices) return false;
    // Built in place in the next free slot; without 3D the count stays put and the following
    // device reuses the slot. Table indices can therefore differ from the platform's own, which
    // PlatformIndex keeps.
    DisplayDevice& device = s.devices[static_cast<size_t>(s.deviceCount)];
    device = DisplayDevice{};
    std::memcpy(device.GUID.data(), info.identity, device.GUID.size());
    device.HasGUID = info.primary ? 0 : 1;
    // The primary display is named by a null identity, whatever the platform calls it.
    if (info.primary) device.GUID = {};
    device.DriverIdentifier = info.description;
    device.HostIdentifier = info.name;
    device.PlatformIndex = platformIndex;
    RecordHardware3DDeviceCallback(info, device);
    if (!device.Hardware3D) return true;
    for (const platform::DisplayMode& mode : platform::GetDisplay().Modes(platformIndex)) {
        if (!RecordDeviceModeCallback(mode, device)) break;
    }
    // Counted even if no mode passed, so code that walks the table has to expect a ModeCount of 0.
    ++s.deviceCount;
    return s.deviceCount < kMaxDisplayDevices;
}

int32_t EnumerateDisplayDevices() {
    shell::LogServiceCall("EnumerateDisplayDevices");
    ModesState& s = State();
    // Count and selection are cleared before the table is refilled, as old indices would point at
    // other devices. With no device found, the stored choice is not loaded and the selection stays
    // at -1.
    s.deviceCount = 0;
    Select(-1, -1);
    platform::Display& display = platform::GetDisplay();
    for (int i = 0; i < display.DeviceCount(); ++i) {
        if (!RecordDisplayDeviceCallback(i, display.Device(i))) break;
    }
    if (s.deviceCount == 0) return -1;
    LoadVideoConfig();
    return 0;
}

int32_t DisplayDeviceCount() {
    return State().deviceCount;
}

const DisplayDevice* DisplayDeviceTable(int32_t index) {
    const ModesState& s = State();
    if (index < 0 || index >= s.deviceCount) return nullptr;
    return &s.devices[static_cast<size_t>(index)];
}

// ---- The selection ----

int32_t SelectedDisplayDevice() {
    return State().selectedDevice;
}

int32_t SelectedVideoMode() {
    return State().selectedMode;
}

const VideoModeEntry* SelectedVideoModeEntry() {
    const ModesState& s = State();
    const DisplayDevice* device = DisplayDeviceTable(s.selectedDevice);
    if (!device || s.selectedMode < 0 || s.selectedMode >= device->ModeCount) return nullptr;
    return &device->Modes[static_cast<size_t>(s.selectedMode)];
}

void SelectDefaultVideoMode() {
    ModesState& s = State();
    // Falls back to the first mode of the first device, unless the loops below find the default
    // mode.
    Select(s.deviceCount > 0 ? 0 : -1, -1);
    if (s.deviceCount > 0 && s.devices[0].ModeCount > 0) s.selectedMode = 0;
    for (int32_t d = 0; d < s.deviceCount; ++d) {
        const DisplayDevice& device = s.devices[static_cast<size_t>(d)];
        for (int32_t m = 0; m < device.ModeCount; ++m) {
            if (device.Modes[static_cast<size_t>(m)] == kDefaultMode) {
                Select(d, m);
                // Leaves only the inner loop, so when several devices offer the default mode the
                // last of them is selected.
                break;
            }
        }
    }
    StoreSelectedVideoConfig();
}

void SelectSavedVideoConfig() {
    ModesState& s = State();
    const VideoConfig& config = GetVideoConfig();
    const VideoModeEntry wanted{config.Width, config.Height, config.Bits};
    for (int32_t d = 0; d < s.deviceCount; ++d) {
        const DisplayDevice& device = s.devices[static_cast<size_t>(d)];
        if (device.GUID != config.GUID) continue;
        for (int32_t m = 0; m < device.ModeCount; ++m) {
            if (device.Modes[static_cast<size_t>(m)] == wanted) {
                Select(d, m);
                StoreSelectedVideoConfig();
                return;
            }
        }
        // Only the first device with the stored identity is searched. If it lacks the exact size
        // and depth, the default selection takes over and replaces the stored record.
        break;
    }
    SelectDefaultVideoMode();
}

void SelectPreviousVideoMode() {
    ModesState& s = State();
    if (s.deviceCount == 0 || s.selectedDevice < 0) return;
    int32_t device = s.selectedDevice;
    int32_t mode = s.selectedMode - 1;
    // Devices without modes are passed over; a full turn finds the start again.
    for (int32_t tries = 0; mode < 0 && tries <= s.deviceCount; ++tries) {
        // Stepping below mode 0 goes to the last mode of the device before, the first device
        // wrapping to the last. With devices of 3 and 2 modes, device 0 mode 0 leads to device 1
        // mode 1. A device without modes gives -1 and the loop moves on.
        device = device == 0 ? s.deviceCount - 1 : device - 1;
        mode = s.devices[static_cast<size_t>(device)].ModeCount - 1;
    }
    if (mode >= 0) Select(device, mode);
}

void SelectNextVideoMode() {
    ModesState& s = State();
    if (s.deviceCount == 0 || s.selectedDevice < 0) return;
    int32_t device = s.selectedDevice;
    int32_t mode = s.selectedMode + 1;
    for (int32_t tries = 0; mode >= s.devices[static_cast<size_t>(device)].ModeCount && tries <= s.deviceCount;
         ++tries) {
        device = device + 1 >= s.deviceCount ? 0 : device + 1;
        mode = 0;
    }
    // Fails only when the turn found no device with a mode; the selection then stays as it was.
    if (mode < s.devices[static_cast<size_t>(device)].ModeCount) Select(device, mode);
}

const char* GetSelectedDeviceName() {
    ModesState& s = State();
    const DisplayDevice* device = DisplayDeviceTable(s.selectedDevice);
    // The text lives in the buffer that GetSelectedVideoModeText also fills, so the result must be
    // used or copied before either function is called again. Without a selection it is empty.
    std::snprintf(s.text, sizeof s.text, "%.*s", static_cast<int>(kDeviceNameLength),
                  device ? device->DriverIdentifier.c_str() : "");
    return s.text;
}

const char* GetSelectedVideoModeText() {
    ModesState& s = State();
    const VideoModeEntry* mode = SelectedVideoModeEntry();
    if (mode) {
        std::snprintf(s.text, sizeof s.text, "%dx%dx%d", mode->Width, mode->Height, mode->Bits);
    } else {
        s.text[0] = '\0';
    }
    return s.text;
}

// ---- Each game ----

int32_t ApplySelectedDisplayDevice() {
    shell::LogServiceCall("ApplySelectedDisplayDevice");
    // The old display objects are released before one is created for the selected device, and the
    // probe comes last so that it meets the new object.
    finiObjectsExceptDD();
    ReleaseDirectDrawObject();
    const DisplayDevice* device = DisplayDeviceTable(SelectedDisplayDevice());
    // The primary display has no identity: the display layer takes -1 for it.
    CreateDirectDrawObjectForDevice(device && device->HasGUID ? device->PlatformIndex : -1);
    return ProbeDirect3DDevice();
}

bool SetGameVideoMode() {
    shell::LogServiceCall("SetGameVideoMode");
    ModesState& s = State();
    shell::LogDxErrorString("SetGameVideoMode", __LINE__, __FILE__);
    if (s.videoModeFails) return false;
    ScreenDescriptor& screen = GetScreenDescriptor();
    // The bit is cleared here and set again below only when mip-maps are both on and available for
    // the chosen driver.
    screen.Flags &= ~4;
    const VideoModeOptions& options = GetVideoModeOptions();
    // Reduced to 0 or 1 because it indexes the two-element option arrays below.
    const int32_t driver = options.DriverIndex != 0 ? 1 : 0;
    if (driver == 0) {
        SetUse3DCardDriver(0);
        SetRendererKind(0);
        SetVideoMemoryBackBufferOption(0);
    } else {
        SetUse3DCardDriver(1);
        SetRendererKind(options.HardwarePresent ? 3 : 1);
        SetVideoMemoryBackBufferOption(options.HardwarePresent ? 1 : 0);
    }
    DecideVideoMemoryBackBuffer();
    ChangeDirectDrawObject();
    if (options.MipMapOn[static_cast<size_t>(driver)] && options.MipMapAvailable[static_cast<size_t>(driver)])
        screen.Flags |= 4;
    SetZBufferOption(options.ZBufferAvailable[static_cast<size_t>(driver)] ? options.ZBufferOn[static_cast<size_t>(driver)]
                                                                           : 0);
    // Without a listed mode the screen descriptor in force is used.
    if (const VideoModeEntry* mode = SelectedVideoModeEntry()) {
        if (mode->Bits <= 8) {
            screen.Flags &= ~0x20;
            screen.DepthClass = s.displayState = 0;
        } else if (mode->Bits <= 16) {
            screen.DepthClass = s.displayState = 1;
            screen.Use32Bit = false;
        } else {
            screen.DepthClass = s.displayState = 2;
            // 24-bit and 32-bit modes share depth class 2; this flag is what separates them.
            screen.Use32Bit = mode->Bits > 24;
        }
        FillScreenGeometry(screen, mode->Width, mode->Height);
    } else {
        // Width and height stay the same; the call renews the size, centre and clip values that
        // follow from them.
        FillScreenGeometry(screen, screen.Width, screen.Height);
    }
    shell::LogDxErrorString("Testing", __LINE__, __FILE__);
    // A failure returns with the descriptor and display state already changed, while the render
    // state keeps its former value.
    if (!detail::SetUpDisplay()) return false;
    if (Direct3DMode() != 0) {
        // With Direct3D in use the render class is 2 whatever the display depth, so a 16-bit mode
        // has display state 1 and render state 2.
        screen.RenderDepthClass = s.renderState = 2;
    } else {
        screen.RenderDepthClass = screen.DepthClass;
        s.renderState = s.displayState;
    }
    shell::LogDxErrorString("leaving SetGameVideoMode", __LINE__, __FILE__);
    return true;
}

void InitialiseVideoModeOptions() {
    shell::LogServiceCall("InitialiseVideoModeOptions");
    if (NumDirect3DDevices() == 0) ProbeDirect3DDevice();
    // The first hardware device, else the last RGB software device, gives the defaults.
    int32_t chosen = -1;
    for (int32_t i = 0; i < NumDirect3DDevices() && chosen < 0; ++i) {
        if (Direct3DDeviceRecord(i).Hardware) chosen = i;
    }
    // Runs only when no hardware device was found, and ends at the first RGB device because the
    // condition tests chosen.
    for (int32_t i = 0; i < NumDirect3DDevices() && chosen < 0; ++i) {
        if (Direct3DDeviceRecord(i).Description.colourModel == platform::ColourModel::Rgb) chosen = i;
    }
    const bool found = chosen >= 0;
    const Direct3DDevice* device = found ? &Direct3DDeviceRecord(chosen) : nullptr;
    const int32_t hardware = device && device->Hardware ? 1 : 0;
    // The platform's devices filter linearly and make mip-maps whenever they have hardware.
    const int32_t filters = hardware;
    VideoModeOptions& o = GetVideoModeOptions();
    // The probed values must be in place before the file is loaded: it is decoded over them, and
    // the availability fields it lacks are kept from here.
    o = VideoModeOptions{};
    o.DriverIndex = o.HardwarePresent = hardware;
    o.ZBufferAvailable = {1, device && device->ZBuffer ? 1 : 0};
    o.ZBufferOn = {0, hardware};
    o.MipMapAvailable = {1, filters};
    o.MipMapOn = {1, 0};
    o.BilinearFilterOn = hardware && filters ? 1 : 0;
    int32_t written = hardware;
    if (LoadVideoModeOptionsFile(&written) != VideoFileError::None) written = hardware;
    // Overrides what the file said about mip-maps: on for driver 0 where available, off for driver
    // 1.
    o.MipMapOn = {o.MipMapAvailable[0], 0};
    // The file was written on a machine whose hardware differs, so its driver choice does not
    // apply. A file written with hardware 1 and read where none is found gets HardwarePresent,
    // DriverIndex and ZBufferOn[1] set to 0. A failed load leaves both values equal and skips
    // this.
    if (written != hardware) {
        o.HardwarePresent = o.DriverIndex = o.ZBufferOn[1] = hardware;
        o.BilinearFilterOn = hardware && filters ? 1 : 0;
        o.MipMapOn[1] = o.MipMapAvailable[1];
    }
    // The card driver stays off at this point; SetGameVideoMode sets it from DriverIndex.
    SetUse3DCardDriver(0);
}

int32_t DisplayState() {
    return State().displayState;
}

int32_t RenderState() {
    return State().renderState;
}

void SetGameVideoModeFailsForTesting(bool fails) {
    State().videoModeFails = fails;
}

// No part of the game makes a change request yet, so none is ever pending.
void HandleVideoModeChangeRequest() {
    shell::LogServiceCall("HandleVideoModeChangeRequest");
}

void ResetVideoModes() {
    // Pointers from DisplayDeviceTable still point into the state but now see empty entries. The
    // record and options are kept in a separate state, hence the second reset.
    State() = ModesState{};
    ResetVideoConfig();
}

}  // namespace kov::render
