/*
 * Decides which Programs object is in force and screens web addresses. An installed pointer, kept
 * in one atomic, wins; without one the current backend is asked at each call.
 */
#include "platform/programs.h"

#include <atomic>

#include "platform/headless/recording_programs.h"
#include "platform/platform.h"
#include "platform/posix/posix_programs.h"

namespace kov::platform {
namespace {

std::atomic<Programs*>& Installed() {
    static std::atomic<Programs*> installed{nullptr};
    return installed;
}

}  // namespace

Programs& GetPrograms() {
    if (Programs* programs = Installed().load()) return *programs;
    // Never destroyed: a call during static destruction still finds them.
    static Programs* recording = new RecordingPrograms;
    static Programs* system = new PosixPrograms;
    return CurrentBackend() == Backend::Sdl ? *system : *recording;
}

Programs* InstallPrograms(Programs* programs) {
    // Never null: with nothing installed this is the default itself, and handing it back later
    // installs it explicitly.
    Programs* previous = &GetPrograms();
    Installed().store(programs);
    return previous;
}

bool IsWebAddress(std::string_view address) {
    size_t start = 0;
    if (address.starts_with("https://")) {
        start = 8;
    } else if (address.starts_with("http://")) {
        start = 7;
    } else {
        return false;
    }
    if (address.size() == start) return false;
    for (size_t i = start; i < address.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        // Bytes from 0x7F up are refused too, so text outside ASCII has to come percent-encoded.
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '\\') return false;
    }
    return true;
}

}  // namespace kov::platform
