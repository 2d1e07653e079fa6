/*
 * Keeps settings in a map and logs each requested change before deciding whether it takes effect,
 * so the log also holds refused writes and removals of absent keys. One mutex guards the map, the
 * log and the pending failure. The getters return copies made under it, so a caller's snapshot
 * does not change with later writes.
 */
#include "platform/headless/memory_settings.h"

namespace kov::platform {

std::optional<std::string> MemorySettings::GetString(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool MemorySettings::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    writes_.push_back(SettingsWrite{std::string(key), std::string(value)});
    // An empty key is refused and also uses up a pending FailNextWrite, so the proper write after
    // it goes through.
    if (key.empty() || failNext_) {
        failNext_ = false;
        return false;
    }
    auto it = values_.find(key);
    if (it != values_.end()) {
        it->second = std::string(value);
    } else {
        values_.emplace(std::string(key), std::string(value));
    }
    return true;
}

bool MemorySettings::Remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    writes_.push_back(SettingsWrite{std::string(key), std::nullopt});
    if (failNext_) {
        failNext_ = false;
        return false;
    }
    auto it = values_.find(key);
    // False here means the key was absent, the same answer as a refused removal.
    if (it == values_.end()) return false;
    values_.erase(it);
    return true;
}

void MemorySettings::FailNextWrite() {
    std::lock_guard lock(mutex_);
    failNext_ = true;
}

std::vector<SettingsWrite> MemorySettings::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::map<std::string, std::string, LessIgnoreCaseOrder> MemorySettings::Values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void MemorySettings::Clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
    writes_.clear();
    failNext_ = false;
}

}  // namespace kov::platform
