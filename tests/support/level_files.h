// Level files for tests that start the game: the least a level loads from (environment data with its
// header and the level's name), laid where the game looks for a level ("KOV_RIFS\<name>.RIF").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/headless/memory_files.h"

namespace kov::test {

// The plain file image of an empty level named `name`.
std::vector<uint8_t> EmptyLevelImage(std::string_view name);
// The empty level under "KOV_RIFS/<name>.RIF".
void AddEmptyLevelFile(platform::MemoryFileSystem& files, std::string_view name);
// Empty model files "kov_huds\<name>.rif": a level cannot load without the model files it needs.
void AddEmptyModelFiles(platform::MemoryFileSystem& files, std::initializer_list<const char*> names);
// Those of the thrown weapons every level of a marine or Zharkrin player needs (mdisk, disk).
void AddEmptyPlayerModelFiles(platform::MemoryFileSystem& files);

}  // namespace kov::test
