// Test-only: the custom levels a machine has, in place of a scan of the custom level folder.
#pragma once

#include <string>
#include <vector>

namespace kov::frontend {

void SetCustomLevelsForTesting(std::vector<std::string> names);

}  // namespace kov::frontend
