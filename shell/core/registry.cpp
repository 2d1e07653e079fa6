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

RegistryState registry;

const char* OrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace

void GetPathsFromRegistry() {
    registry.sourcePath.reset();
    std::optional<std::string> value = platform::GetSettings().GetString(kSourcePathKey);
    if (value && !value->empty() && value->size() < kSourcePathCapacity)
        registry.sourcePath = std::move(value);
    const std::string prefix = registry.sourcePath.value_or("");
    if (!registry.graphicsRoot)
        registry.graphicsRoot = registry.sourcePath ? prefix + "Graphics" : kDefaultGraphicsRoot;
    if (!registry.soundRoot)
        registry.soundRoot = registry.sourcePath ? prefix + "sound\\" : kDefaultSoundRoot;
}

const char* SourcePath() {
    return OrNull(registry.sourcePath);
}
const char* GraphicsRoot() {
    return OrNull(registry.graphicsRoot);
}
const char* SoundRoot() {
    return OrNull(registry.soundRoot);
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
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

void ResetRegistrySettings() {
    registry = {};
}

}  // namespace kov::shell
