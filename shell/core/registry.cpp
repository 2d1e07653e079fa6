/*
 * Finds the installed data through the platform's settings and answers from one process-wide
 * record. The three path getters return null until GetPathsFromRegistry has run, and
 * ResetRegistrySettings takes them back to null. The CD drive value is not kept: it is read from
 * the settings again on each call.
 */
#include "shell/core/registry.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "shell/core/text.h"

namespace kov::shell {
namespace {

struct RegistryState {
    std::optional<std::string> sourcePath;
    std::optional<std::string> graphicsRoot;
    std::optional<std::string> soundRoot;
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

// The pointer leads into the stored string, so it dies when that string is reset or replaced.
const char* OrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace

void GetPathsFromRegistry() {
    State().sourcePath.reset();
    std::optional<std::string> value = platform::GetSettings().GetString(kSourcePathKey);
    if (value && !value->empty() && value->size() < kSourcePathCapacity)
        State().sourcePath = std::move(value);
    const std::string prefix = State().sourcePath.value_or("");
    if (!State().graphicsRoot)
        State().graphicsRoot = State().sourcePath ? prefix + "Graphics" : kDefaultGraphicsRoot;
    if (!State().soundRoot) State().soundRoot = State().sourcePath ? prefix + "sound\\" : kDefaultSoundRoot;
}

const char* SourcePath() {
    return OrNull(State().sourcePath);
}
const char* GraphicsRoot() {
    return OrNull(State().graphicsRoot);
}
const char* SoundRoot() {
    return OrNull(State().soundRoot);
}

char GetCDDriveFromRegistry() {
    const std::optional<std::string> value = platform::GetSettings().GetString(kAudioCDDriveKey);
    if (!value) return 0;
    for (const char c : *value) {
        if (IsWhiteSpace(c)) continue;
        if (c == 0) return 0;
        return UpperCase(c);
    }
    return 0;
}

bool MakeEditionFolderPath(char* buffer, size_t capacity, const char* name) {
    if (!buffer || capacity == 0) return false;
    const int length = std::snprintf(buffer, capacity, "%s\\%s", kEditionFolder, name ? name : "");
    // snprintf returns the length the whole path needs, so a result equal to capacity already
    // means the last character was cut.
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

void ResetRegistrySettings() {
    State() = {};
}

}  // namespace kov::shell
