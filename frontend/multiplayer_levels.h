// The multiplayer and co-operative level lists the set-up pages choose from: the built-in entries, then
// one entry per custom level found in "kov_rifs\custom" ("<name> (Custom)"), and the custom levels by
// name and index as the network layer needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov::frontend {

// Built-in levels: indexes below these are the lists' own, custom levels follow.
inline constexpr int32_t kMultiplayerLevelCount = 14;
inline constexpr int32_t kCoopLevelCount = 13;
inline constexpr int32_t kCoopGameType = 4;
inline constexpr const char* kCustomLevelPattern = "kov_rifs\\custom\\*.rif";

// Start-up: scans the custom level files and builds both lists; nothing when they are built already.
void BuildMultiplayerLevelLists();
// The shown entries of the game type's list (the co-operative list for game type 4).
const std::vector<std::string>& MultiplayerLevelList(int32_t gameType);

// The custom level's file name for a level index of the game type's list; empty for a built-in index.
std::string GetCustomLevelName(int32_t index, int32_t gameType);
// The index of the custom level of that name (letter case aside) in the game type's list, or -1.
int32_t FindCustomLevelIndex(const std::string& name, int32_t gameType);
// For a non-empty name its custom level's index; else the index when it is a built-in one; else -1.
int32_t ResolveMultiplayerLevelIndex(int32_t index, const std::string& name, int32_t gameType);

}  // namespace kov::frontend
