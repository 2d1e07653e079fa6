// The set-up record of a model placed in a level: its sequences, their sound cues and its sounds.
#pragma once

namespace kov::chunks {
class PlacedHierarchyChunk;
}

namespace kov::level {

// Sequence and sound numbers from the file above this are refused (logged), so a damaged number
// cannot size the tables.
inline constexpr int kMaxPlacedModelNumber = 1024;

// Builds the record and adds it as a kind-59 set-up record. Called by the placed-hierarchy loader for
// each placed model it accepts; the names are the model's file and hierarchy names.
void SetUpPlacedHierarchyObjects(const chunks::PlacedHierarchyChunk& placed, const char* rifName,
                                 const char* hierarchyName);

}  // namespace kov::level
