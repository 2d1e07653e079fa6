// The multiplayer and co-operative level lists as the network layer needs them: custom levels by name
// and index. The custom levels are not scanned yet, so the list of them is empty until tests fill it.
#pragma once

#include <cstdint>
#include <string>

namespace kov::frontend {

// Built-in levels: indexes below these are the lists' own, custom levels follow.
inline constexpr int32_t kMultiplayerLevelCount = 14;
inline constexpr int32_t kCoopLevelCount = 13;
inline constexpr int32_t kCoopGameType = 4;

// The custom level's file name for a level index of the game type's list; empty for a built-in index.
std::string GetCustomLevelName(int32_t index, int32_t gameType);
// The index of the custom level of that name in the game type's list, or -1.
int32_t FindCustomLevelIndex(const std::string& name, int32_t gameType);
// For a non-empty name its custom level's index; else the index when it is a built-in one; else -1.
int32_t ResolveMultiplayerLevelIndex(int32_t index, const std::string& name, int32_t gameType);

}  // namespace kov::frontend
