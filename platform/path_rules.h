// Name rules the backends share: how a component of a game path finds its name in a folder, and the
// case-blind order of settings keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kov::platform {

// ASCII letters compare without case; every other byte must be equal.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Byte order with ASCII letters folded to lower case; orders settings keys, which ignore case.
bool LessIgnoreCase(std::string_view a, std::string_view b);
struct LessIgnoreCaseOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return LessIgnoreCase(a, b); }
};

// The name a component resolves to among a folder's names: the exact spelling, else the first
// case-insensitive match in byte order, so a folder holding "Data" and "data" always gives the same
// answer. Returns the index into names, or -1 when none matches. names need not be sorted.
std::ptrdiff_t PickName(const std::vector<std::string>& names, std::string_view wanted);

// Components joined with "/", the form the backends log and form temporary names from.
std::string JoinGamePath(const std::vector<std::string>& components);

}  // namespace kov::platform
