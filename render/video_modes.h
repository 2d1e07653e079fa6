// Display devices and video modes: the devices with 3D hardware and the modes each can render in,
// listed once at start-up from the platform's display, the player's choice among them (stepped by the
// video options menu and kept in "Kov_Video.cfg", render/video_config.h), and the switch into the chosen
// mode before each game, which fills the screen descriptor the rest of the program reads.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/display.h"

namespace kov::render {

inline constexpr int32_t kMaxDisplayDevices = 4;
inline constexpr int32_t kMaxDeviceModes = 100;
// The smallest mode offered.
inline constexpr int32_t kMinModeWidth = 512;
inline constexpr int32_t kMinModeHeight = 384;
// What the device-name and mode texts are cut to.
inline constexpr size_t kDeviceNameLength = 24;

struct VideoModeEntry {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Bits = 0;
    bool operator==(const VideoModeEntry&) const = default;
};

// One display device with 3D hardware.
struct DisplayDevice {
    std::array<uint8_t, 16> GUID = {};
    int32_t HasGUID = 0;  // 0 for the primary display (a null identity)
    std::string DriverIdentifier;  // the description the menu names it by
    std::string HostIdentifier;
    int32_t PlatformIndex = -1;  // the platform display's number of the device
    int32_t Hardware3D = 0;
    uint32_t RenderBits = 0;  // platform::kRenderBits* the 3D device renders in
    std::array<VideoModeEntry, kMaxDeviceModes> Modes = {};
    int32_t ModeCount = 0;
};

// ---- Start-up ----

// Lists the devices and their modes and loads the saved choice (LoadVideoConfig); -1 when no device got
// listed (the selection then stays -1), else 0.
int32_t EnumerateDisplayDevices();
// One device of the platform's display: records it in the next table slot when it has 3D hardware.
// False when the enumeration is to stop (the table is full).
bool RecordDisplayDeviceCallback(int32_t platformIndex, const platform::DisplayDeviceInfo& info);
// Marks the device as having hardware 3D from the platform's description of it; false: stop asking.
bool RecordHardware3DDeviceCallback(const platform::DisplayDeviceInfo& info, DisplayDevice& device);
// One mode of a device: counted when the device can render in it; false once the device's list is full.
bool RecordDeviceModeCallback(const platform::DisplayMode& mode, DisplayDevice& device);

int32_t DisplayDeviceCount();
// The device of a table index, or null.
const DisplayDevice* DisplayDeviceTable(int32_t index);

// ---- The selection ----

// Indices into the table; -1 while nothing is selected.
int32_t SelectedDisplayDevice();
int32_t SelectedVideoMode();
// The selected mode, or null when nothing is selected.
const VideoModeEntry* SelectedVideoModeEntry();
// 640 x 480 x 16 on the last device offering it; else mode 0 of device 0.
void SelectDefaultVideoMode();
// The saved device and mode; the default when the device or its mode is gone.
void SelectSavedVideoConfig();
void SelectPreviousVideoMode();
void SelectNextVideoMode();
// The selected device's description cut to 24 characters, and the mode as "%dx%dx%d"; both share one
// buffer, so each call replaces what the last returned.
const char* GetSelectedDeviceName();
const char* GetSelectedVideoModeText();

// ---- Each game ----

// Makes the display object on the selected device, then probes its 3D devices; the probe's result.
int32_t ApplySelectedDisplayDevice();
// Switches to the selected mode, fills the screen descriptor and sets up the surfaces and Direct3D;
// false when setting up Direct3D failed (the menus report it).
bool SetGameVideoMode();
// The video-mode options: defaults from the 3D devices probed at start-up, then "KOVVMOPT.BIN".
void InitialiseVideoModeOptions();
// The mode state SetGameVideoMode leaves: 0 palettised 8-bit, 1 16-bit, 2 24- or 32-bit; RenderState is
// 2 while Direct3D renders.
int32_t DisplayState();
int32_t RenderState();

// Back to no devices and no selection, for tests.
void ResetVideoModes();

}  // namespace kov::render
