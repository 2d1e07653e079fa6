#include "net/online_launcher.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "platform/programs.h"

namespace kov::net {
namespace {

// A folder fit to look for the launcher in: absolute, printable, without "." or ".." parts, so the
// settings value cannot point the launcher path anywhere but below it.
bool IsUsableFolder(std::string_view folder) {
    if (folder.empty() || folder[0] != '/') return false;
    for (const char c : folder) {
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) return false;
    }
    size_t start = 1;
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view part = folder.substr(start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

int32_t ReadOnlinePlayServiceFolder(char* folder) {
    folder[0] = 0;
    const std::optional<std::string> value = platform::GetSettings().GetString(kOnlinePlayServiceKey);
    if (!value || value->size() >= kOnlinePlayPathSize || !IsUsableFolder(*value)) return 0;
    std::memcpy(folder, value->c_str(), value->size() + 1);
    return 1;
}

int32_t RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
    return platform::GetPrograms().Run(path, arguments) ? 1 : 0;
}

int32_t FileExists(const std::string& path) {
    return platform::GetPrograms().IsProgram(path) ? 1 : 0;
}

int32_t LaunchOnlinePlayService() {
    char folder[kOnlinePlayPathSize];
    if (ReadOnlinePlayServiceFolder(folder)) {
        std::string_view base(folder);
        // A folder given with its closing separator names the same place.
        while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
        const size_t length = base.size() + std::strlen(kOnlinePlayLauncherPath);
        if (length < kOnlinePlayPathSize) {
            const std::string launcher = std::string(base) + kOnlinePlayLauncherPath;
            if (FileExists(launcher) && RunProgram(launcher, {kOnlinePlaySessionFile})) return 1;
        }
    }
    platform::GetPrograms().OpenAddress(kOnlinePlayServiceAddress);
    return 0;
}

}  // namespace kov::net
