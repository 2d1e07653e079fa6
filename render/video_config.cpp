/*
 * Keeps the stored video choice and the video-mode options in one static state and moves them
 * between files, memory and the device table. Loading decodes into a local copy first, so refused
 * bytes do not reach the state, and then has the selection functions match the record against the
 * listed devices. Saving goes the other way: the selected device and mode are copied into the
 * record, encoded and written. The devices must therefore be enumerated before LoadVideoConfig, or
 * no stored choice can be matched.
 */
#include "render/video_config.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "render/video_modes.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"

namespace kov::render {
namespace {

// Sizes no display reaches; a stored mode beyond them is damage, not a choice.
constexpr int32_t kLargestModeSide = 16384;

constexpr uint8_t kOptionsMagic[4] = {'V', 'M', 'O', 'P'};

struct ConfigState {
    VideoConfig config;
    VideoModeOptions options;
};

ConfigState& State() {
    static ConfigState state;
    return state;
}

int32_t Flag(int32_t value) {
    return value != 0 ? 1 : 0;
}

// Checks bounds only: 640x480x16 passes and 640x480x8 does not. Whether a listed device offers the
// mode is settled later by SelectSavedVideoConfig.
bool PlausibleMode(int32_t width, int32_t height, int32_t bits) {
    return width > 0 && width <= kLargestModeSide && height > 0 && height <= kLargestModeSide && bits > 8 &&
           bits <= 32;
}

// The line number logged is this helper's own, the same for both callers, so the file name in the
// text tells them apart.
void LogRefusal(const char* file, VideoFileError error) {
    shell::LogDxFileLine(__LINE__, __FILE__);
    shell::LogDxFormatted("%s refused: %s", file, VideoFileErrorText(error));
}

}  // namespace

const char* VideoFileErrorText(VideoFileError error) {
    switch (error) {
        case VideoFileError::None: return "no error";
        case VideoFileError::Missing: return "the file is missing";
        case VideoFileError::WrongSize: return "the file has the wrong size";
        case VideoFileError::BadMagic: return "the file does not start with its magic";
        case VideoFileError::BadField: return "a field holds a value no device or mode can have";
    }
    return "unknown error";
}

std::array<uint8_t, kVideoConfigSize> EncodeVideoConfig(const VideoConfig& config) {
    shell::ByteWriter w;
    w.Bytes(config.GUID.data(), config.GUID.size());
    w.I32(config.HasGUID);
    w.I32(config.Width);
    w.I32(config.Height);
    w.I32(config.Bits);
    std::array<uint8_t, kVideoConfigSize> out = {};
    // Sixteen identity bytes and four 32-bit fields fill the 32 exactly; the minimum keeps the
    // copy inside the array should the field list change.
    std::copy_n(w.Buffer().begin(), std::min(w.Buffer().size(), out.size()), out.begin());
    return out;
}

VideoFileError DecodeVideoConfig(std::span<const uint8_t> bytes, VideoConfig& out) {
    if (bytes.size() != kVideoConfigSize) return VideoFileError::WrongSize;
    shell::ByteReader r(bytes);
    VideoConfig config;
    r.Bytes(config.GUID.data(), config.GUID.size());
    config.HasGUID = r.I32();
    config.Width = r.I32();
    config.Height = r.I32();
    config.Bits = r.I32();
    if (!r.Ok()) return VideoFileError::WrongSize;
    // The primary display is stored with a null identity; any other device has one.
    const bool nullGuid = std::all_of(config.GUID.begin(), config.GUID.end(), [](uint8_t b) { return b == 0; });
    // A record that claims no identity but carries identity bytes contradicts itself and is
    // refused. The caller's record is assigned only past this check.
    if ((config.HasGUID != 0 && config.HasGUID != 1) || (config.HasGUID == 0 && !nullGuid) ||
        !PlausibleMode(config.Width, config.Height, config.Bits))
        return VideoFileError::BadField;
    out = config;
    return VideoFileError::None;
}

VideoConfig& GetVideoConfig() {
    return State().config;
}

void StoreSelectedVideoConfig() {
    const DisplayDevice* device = DisplayDeviceTable(SelectedDisplayDevice());
    const VideoModeEntry* mode = SelectedVideoModeEntry();
    // SelectDefaultVideoMode calls this even when the device table is empty; the record then keeps
    // its old values.
    if (!device || !mode) return;
    VideoConfig& config = State().config;
    config.GUID = device->GUID;
    config.HasGUID = device->HasGUID;
    config.Width = mode->Width;
    config.Height = mode->Height;
    config.Bits = mode->Bits;
}

VideoFileError SaveVideoConfig() {
    // Without a selection there is nothing worth keeping; the file stays as it is.
    if (!SelectedVideoModeEntry()) return VideoFileError::None;
    StoreSelectedVideoConfig();
    const std::array<uint8_t, kVideoConfigSize> bytes = EncodeVideoConfig(State().config);
    const platform::FileError error =
        platform::WriteFileAtomically(platform::Files(), kVideoConfigFile, bytes.data(), bytes.size());
    if (error != platform::FileError::None) {
        // The menu has no way to show it; the log keeps it, and the old file stays whole.
        shell::LogDxFileLine(__LINE__, __FILE__);
        shell::LogDxFormatted("%s not written: %s", kVideoConfigFile, platform::FileErrorText(error));
        // Stands for any write failure; the log line alone tells which one.
        return VideoFileError::Missing;
    }
    return VideoFileError::None;
}

VideoFileError LoadVideoConfig() {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(platform::Files(), kVideoConfigFile, bytes)) {
        SelectDefaultVideoMode();
        return VideoFileError::Missing;
    }
    VideoConfig config;
    const VideoFileError error = DecodeVideoConfig(bytes, config);
    if (error != VideoFileError::None) {
        LogRefusal(kVideoConfigFile, error);
        SelectDefaultVideoMode();
        return error;
    }
    // The record has to be in place first, because SelectSavedVideoConfig reads it through
    // GetVideoConfig. A result of None reports a valid file only: if the device or mode is no
    // longer listed, the default selection is taken instead.
    State().config = config;
    SelectSavedVideoConfig();
    return VideoFileError::None;
}

VideoModeOptions& GetVideoModeOptions() {
    return State().options;
}

VideoFileError DecodeVideoModeOptions(std::span<const uint8_t> bytes, const VideoModeOptions& defaults,
                                      VideoModeOptionsFile& out) {
    // The length test comes first so that the comparison stays within the bytes; a file under four
    // bytes counts as BadMagic, not WrongSize.
    if (bytes.size() < sizeof kOptionsMagic || !std::equal(bytes.begin(), bytes.begin() + 4, kOptionsMagic))
        return VideoFileError::BadMagic;
    if (bytes.size() != kVideoModeOptionsSize) return VideoFileError::WrongSize;
    shell::ByteReader r(bytes.subspan(4));
    VideoModeOptionsFile file;
    VideoModeOptions& o = file.options;
    // The file has no availability fields, so those come from the defaults. After the magic, 64
    // bytes remain for 16 values of four bytes, and the reads below must keep the file's order.
    o = defaults;
    for (auto& mode : o.SavedMode)
        for (int32_t& value : mode) value = r.I32();
    o.DriverIndex = Flag(r.I32());
    file.writtenHardwarePresent = Flag(r.I32());
    for (int32_t& on : o.ZBufferOn) on = Flag(r.I32());
    r.I32();  // the texture depth option is always 1 after loading
    o.TextureDepthOption = 1;
    for (int32_t& flag : o.FurtherFlags) flag = Flag(r.I32());
    o.BilinearFilterOn = Flag(r.I32());
    for (int32_t& on : o.MipMapOn) on = Flag(r.I32());
    if (!r.Ok()) return VideoFileError::WrongSize;
    o.HardwarePresent = file.writtenHardwarePresent;
    out = file;
    return VideoFileError::None;
}

VideoFileError LoadVideoModeOptionsFile(int32_t* writtenHardwarePresent) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(platform::Files(), kVideoModeOptionsFile, bytes)) return VideoFileError::Missing;
    VideoModeOptionsFile file;
    const VideoFileError error = DecodeVideoModeOptions(bytes, State().options, file);
    if (error != VideoFileError::None) {
        LogRefusal(kVideoModeOptionsFile, error);
        return error;
    }
    State().options = file.options;
    // Written only on success, so the value InitialiseVideoModeOptions puts there beforehand
    // survives a missing or refused file.
    if (writtenHardwarePresent) *writtenHardwarePresent = file.writtenHardwarePresent;
    return VideoFileError::None;
}

void ResetVideoConfig() {
    // Assigned in place, so references handed out by GetVideoConfig and GetVideoModeOptions stay
    // valid and see the start-up values.
    State() = ConfigState{};
}

}  // namespace kov::render
