// Animated models a level places as scenery ("PLACHIER" under its special objects): each names one of
// three built-in models, whose file is loaded as a hierarchy library on first use in the level.
#pragma once

#include <cstdint>

namespace kov::level {

struct RifHandle;
struct PlacedHierarchyLibrary;

inline constexpr int32_t kPlacedHierarchyModelCount = 3;

// Loads the models the level's "PLACHIER" chunks name and makes their set-up records.
void SetUpPlacedHierarchies(RifHandle* handle);
// Every placed model's file goes; at module teardown.
void UnloadPlacedHierarchyRifs();
// Forgets the handles without unloading (the loader's reset unloads every handle), for tests.
void ResetPlacedHierarchies();
// Model 0 to 2, or null.
const PlacedHierarchyLibrary* PlacedHierarchyRecord(int32_t model);

}  // namespace kov::level
