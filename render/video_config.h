// The stored video choices: "Kov_Video.cfg" (the chosen device and mode, written by the video options
// menu) and the older "KOVVMOPT.BIN" (driver and z-buffer options, only read), with the video-mode
// options they feed. Both files come from outside: they are decoded field by field, checked, and a
// file that fails is refused with the choices in force kept. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kov::render {

inline constexpr const char* kVideoConfigFile = "Kov_Video.cfg";
inline constexpr const char* kVideoModeOptionsFile = "KOVVMOPT.BIN";
inline constexpr size_t kVideoConfigSize = 32;
inline constexpr size_t kVideoModeOptionsSize = 68;

// The selection as stored: device identity, whether it has one, and the mode.
struct VideoConfig {
    std::array<uint8_t, 16> GUID = {};
    int32_t HasGUID = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Bits = 0;
    bool operator==(const VideoConfig&) const = default;
};

// Why a stored file was refused.
enum class VideoFileError : uint8_t {
    None,
    Missing,
    WrongSize,    // not exactly the record's bytes
    BadMagic,
    BadField,     // a value no device or mode can have
};
const char* VideoFileErrorText(VideoFileError error);

// The 32 bytes of the file: GUID at 0, HasGUID at 16, width, height and bits at 20, 24 and 28.
std::array<uint8_t, kVideoConfigSize> EncodeVideoConfig(const VideoConfig& config);
// Decodes and checks the bytes; a short, long or damaged record is refused.
VideoFileError DecodeVideoConfig(std::span<const uint8_t> bytes, VideoConfig& out);

// The record in force (zero at start-up).
VideoConfig& GetVideoConfig();
// Copies the selected device and mode into the record.
void StoreSelectedVideoConfig();
// Stores the selection and writes the file through a temporary file and a rename; what the write met.
VideoFileError SaveVideoConfig();
// Reads the file and selects what it names; a missing or refused file gives the default selection.
VideoFileError LoadVideoConfig();

// ---- The video-mode options ----

// Until InitialiseVideoModeOptions probes the devices, the options are those of a machine with a
// hardware 3D device.
struct VideoModeOptions {
    int32_t DriverIndex = 1;  // 0: the primary display without the 3D card; 1: the 3D card
    int32_t HardwarePresent = 1;
    std::array<int32_t, 2> ZBufferAvailable = {1, 1};
    std::array<int32_t, 2> ZBufferOn = {0, 1};
    std::array<int32_t, 2> MipMapAvailable = {1, 1};
    std::array<int32_t, 2> MipMapOn = {1, 0};
    int32_t BilinearFilterOn = 1;
    int32_t TextureDepthOption = 1;
    std::array<int32_t, 2> FurtherFlags = {1, 1};
    // The mode each driver last used, as the options file holds it.
    std::array<std::array<int32_t, 3>, 2> SavedMode = {};
    bool operator==(const VideoModeOptions&) const = default;
};
VideoModeOptions& GetVideoModeOptions();

// What the options file holds beside the options: the HardwarePresent it was written with.
struct VideoModeOptionsFile {
    VideoModeOptions options;
    int32_t writtenHardwarePresent = 0;
};
// Decodes "KOVVMOPT.BIN" over `defaults`, normalising its flags to 0 or 1.
VideoFileError DecodeVideoModeOptions(std::span<const uint8_t> bytes, const VideoModeOptions& defaults,
                                      VideoModeOptionsFile& out);
// Reads the options file into the options in force; they stay when it is missing or refused. The
// HardwarePresent the file was written with goes to `writtenHardwarePresent` when it is read.
VideoFileError LoadVideoModeOptionsFile(int32_t* writtenHardwarePresent = nullptr);

// Back to the start-up record and options, for tests.
void ResetVideoConfig();

}  // namespace kov::render
