// What the world core asks of the level loader above it: a level restart, and the hierarchy library's
// lookups a restored save needs. The loader fills the table at start-up (level::RegisterWorldImports),
// so the world includes nothing of it; until then a restart does nothing and nothing is found.
// Main thread only.
#pragma once

#include <cstdint>

namespace kov::world {

struct SectionTemplate;

struct LoaderImports {
    // Ends the level and starts it again from its file.
    void (*restartCurrentLevel)() = [] {};
    // The named hierarchy of a loaded file, or null.
    SectionTemplate* (*findNamedHierarchy)(const char* rifName, const char* hierarchyName) =
        [](const char*, const char*) -> SectionTemplate* { return nullptr; };
    // The shape number a file's shape collection gives the named section; false when it gives none.
    bool (*collectionShapeForSection)(const char* rifName, int32_t collectionIndex, const char* sectionName,
                                      int32_t& shape) = [](const char*, int32_t, const char*, int32_t&) {
        return false;
    };
};

// Replaces the whole table; entries left null keep their defaults.
void SetLoaderImports(const LoaderImports& imports);
const LoaderImports& GetLoaderImports();
// Every entry back to its default, for tests.
void ResetLoaderImports();

}  // namespace kov::world
