// What tests use to reach inside the core services. The game does not include this header.
#pragma once

#include <string>

namespace kov::shell {

// Puts one language text in the table, for tests of the texts' users; ids outside 1..1416 are ignored.
void SetTextStringForTesting(int id, std::string text);

}  // namespace kov::shell
