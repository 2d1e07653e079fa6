// What tests use to register the game's console variables as a "-debug" game or a normal one would.
#pragma once

namespace kov::shell {

// RegisterGameConsoleVariables with the debug option given rather than the command line's.
void RegisterGameConsoleVariablesForTesting(bool debugOption);

}  // namespace kov::shell
