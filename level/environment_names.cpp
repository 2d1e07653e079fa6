/*
 * Builds level file paths from environment numbers. A constant table holds the built-in names; a
 * mutable copy, made at the first call to Names(), is what every lookup reads. Entry 0 of the copy
 * can be redirected, and the constant table is kept to restore it.
 */
#include "level/environment_names.h"

#include <array>
#include <cstring>

#include "render/images.h"
#include "shell/core/memory.h"

namespace kov::level {
namespace {

constexpr std::array<const char*, world::kEnvironmentCount> kEnvironmentNames = {
    "GEN1",    "GEN2",    "GEN3", "GEN4", "MEDLAB",  "CMC1",     "CMC2",    "CMC3",   "CMC4",
    "CMC5",    "CMC6",    "SP1",  "SP2",  "SP3",     "RND1",     "RND2",    "RND3",   "RND4",
    "MPS01",   "MPS02",   "MPS3", "MPS4", "SURFACE", "ENTRANCE", "VERTIGO", "TOWERS", "INVASION",
    "SHAFTED", "RANCOUR", "DM6",  "DM7",  "DM8",     "DM9",      "DM10"};

std::array<const char*, world::kEnvironmentCount>& Names() {
    static std::array<const char*, world::kEnvironmentCount> names = kEnvironmentNames;
    return names;
}

}  // namespace

std::span<const char* const, world::kEnvironmentCount> EnvironmentNameTable() {
    return Names();
}

void SetFirstEnvironmentName(const char* name) {
    Names()[0] = name ? name : kEnvironmentNames[0];
}

std::string LevelFilePath(int32_t environment) {
    const std::array<const char*, world::kEnvironmentCount>& names = Names();
    // The range is tested before the cast, as a negative number would become a huge index.
    const char* name = environment >= 0 && environment < world::kEnvironmentCount ? names[static_cast<size_t>(environment)]
                                                                           : "";
    char path[render::kImagePathBufferSize] = "KOV_RIFS";
    // A name too long for the path leaves the folder alone: that path names no level and fails to load.
    if (!shell::AppendToPath(path, name ? name : "") || std::strlen(path) + 4 >= sizeof path) return path;
    // The test above left room for these four characters and the terminating zero.
    std::strcat(path, ".RIF");
    return path;
}

}  // namespace kov::level
