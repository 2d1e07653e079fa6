// Fuzzes the readers of "Kov_Video.cfg" and "KOVVMOPT.BIN": any bytes decode or are refused, what
// decodes encodes back to the same bytes, and the options decoded hold only 0 or 1 in their flags.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "render/video_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kov::render;
    const std::span<const uint8_t> bytes(data, size);
    VideoConfig config;
    if (DecodeVideoConfig(bytes, config) == VideoFileError::None) {
        const auto again = EncodeVideoConfig(config);
        kov::fuzz::Check(size == again.size() && std::equal(again.begin(), again.end(), data));
    }
    VideoModeOptionsFile file;
    if (DecodeVideoModeOptions(bytes, VideoModeOptions{}, file) == VideoFileError::None) {
        const VideoModeOptions& o = file.options;
        for (int32_t flag : {o.DriverIndex, o.HardwarePresent, o.ZBufferOn[0], o.ZBufferOn[1], o.BilinearFilterOn,
                             o.MipMapOn[0], o.MipMapOn[1], o.FurtherFlags[0], o.FurtherFlags[1]})
            kov::fuzz::Check(flag == 0 || flag == 1);
        kov::fuzz::Check(o.TextureDepthOption == 1);
    }
    return 0;
}
