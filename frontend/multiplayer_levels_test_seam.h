// Test-only: the custom levels a machine has, in place of a scan of the custom level folder.
#pragma once

#include <string>
#include <vector>

namespace kov::frontend {

// Sets the custom levels and builds both lists from them.
void SetCustomLevelsForTesting(std::vector<std::string> names);
// Forgets the lists, so the next BuildMultiplayerLevelLists scans again.
void ResetMultiplayerLevelLists();

}  // namespace kov::frontend
