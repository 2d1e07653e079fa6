// The OpenAL Soft backend as the rest of the platform layer starts it: the sound device and the music
// player on one output device, without an OpenAL header, so that platform.cpp and tests reach OpenAL
// only through here.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/music.h"
#include "platform/sound.h"

namespace kov::platform {

class OpenAlAudio {
public:
    // Opens the default output (OpenAL Soft's configuration and ALSOFT_DRIVERS choose it); null, with
    // the reason in error, when no output can be opened. Music tracks are read through files.
    static std::unique_ptr<OpenAlAudio> Start(FileSystem& files, std::string& error);
    // Stops the music, releases every voice, buffer and effect, then the output.
    ~OpenAlAudio();
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    SoundDevice& SoundService();
    MusicPlayer& MusicService();
    // The name OpenAL gives the output device.
    const std::string& DeviceName() const;

    struct Parts;

private:
    explicit OpenAlAudio(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace kov::platform
