#include "frontend/multiplayer_levels.h"

#include <vector>

#include "frontend/multiplayer_levels_test_seam.h"
#include "shell/core/call_log.h"

namespace kov::frontend {

namespace {

struct CustomLevels {
    std::vector<std::string> names;
};

CustomLevels& State() {
    static CustomLevels state;
    return state;
}

int32_t BuiltInCount(int32_t gameType) {
    return gameType == kCoopGameType ? kCoopLevelCount : kMultiplayerLevelCount;
}

}  // namespace

std::string GetCustomLevelName(int32_t index, int32_t gameType) {
    const int64_t custom = int64_t{index} - BuiltInCount(gameType);
    if (custom < 0 || custom >= static_cast<int64_t>(State().names.size())) return {};
    return State().names[static_cast<size_t>(custom)];
}

int32_t FindCustomLevelIndex(const std::string& name, int32_t gameType) {
    const std::vector<std::string>& names = State().names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return BuiltInCount(gameType) + static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ResolveMultiplayerLevelIndex(int32_t index, const std::string& name, int32_t gameType) {
    shell::LogServiceCall("ResolveMultiplayerLevelIndex");
    if (!name.empty()) return FindCustomLevelIndex(name, gameType);
    return index >= 0 && index < BuiltInCount(gameType) ? index : -1;
}

void SetCustomLevelsForTesting(std::vector<std::string> names) {
    State().names = std::move(names);
}

}  // namespace kov::frontend
