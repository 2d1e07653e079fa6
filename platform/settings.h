// Settings: the few values the game keeps in the system registry, as named string values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kov::platform {

class Settings {
public:
    virtual ~Settings() = default;
    // key is the registry path and value name joined by "\", e.g. "Software\Wyr Interactive\Veltrane\AudioCDDrive".
    virtual std::optional<std::string> GetString(std::string_view key) = 0;
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    virtual bool Remove(std::string_view key) = 0;
};

}  // namespace kov::platform
