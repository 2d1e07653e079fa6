// What the sound and music interfaces share across backends.
#include "platform/sound.h"

#include <cmath>
#include <cstdio>

#include "platform/music.h"

namespace kov::platform {

float GainFromAttenuation(int32_t hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= kSilentAttenuation) return 0.0f;
    return std::pow(10.0f, static_cast<float>(hundredthsOfDecibel) / 2000.0f);
}

const char* MusicTrackBaseName(int32_t track, char (&buffer)[16]) {
    std::snprintf(buffer, sizeof buffer, "track%02d", static_cast<int>(track));
    return buffer;
}

}  // namespace kov::platform
