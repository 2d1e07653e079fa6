// Settings in a map, recording every change, so tests never touch the user's config folder.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_rules.h"
#include "platform/settings.h"

namespace kov::platform {

// One change asked of the settings; value is empty for a removal.
struct SettingsWrite {
    std::string key;
    std::optional<std::string> value;
    bool operator==(const SettingsWrite&) const = default;
};

// Keys ignore ASCII case, like the text file and the registry it stands for.
class MemorySettings final : public Settings {
public:
    std::optional<std::string> GetString(std::string_view key) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool Remove(std::string_view key) override;

    // The next change is refused (returns false, changes nothing) but still recorded.
    void FailNextWrite();
    std::vector<SettingsWrite> Writes() const;
    std::map<std::string, std::string, LessIgnoreCaseOrder> Values() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, LessIgnoreCaseOrder> values_;
    std::vector<SettingsWrite> writes_;
    bool failNext_ = false;
};

}  // namespace kov::platform
