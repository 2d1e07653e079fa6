// The level's decals between its file ("KOVDECAL" under "SPECLOBJ") and the decal table. A decal's
// module word is one convention throughout: the module's number, its place in the module pointer list
// (the loader's module index + 1); saving maps it back to the module's object by that index.
#pragma once

#include <cstdint>

#include "shell/core/list.h"

namespace kov::chunks {
class ObjectChunk;
class RifFileChunk;
}

namespace kov::level {

struct RifHandle;

// The level file's decal records into the table; records naming no module, and those past the
// table's size, are left out.
void LoadLevelDecals(RifHandle* handle);
// Each decal's module word becomes the number of the module holding its first corner, when one does.
void AssignDecalsToModules();
// Writes the table into the level file's "KOVDECAL" (after a backup); the outcome goes to the HUD.
void SaveDecalsToRif();
// The same for a given level handle, whose chunk tree must still be there.
void SaveDecalsToRifFile(RifHandle* handle);
// Keeps ten rotating copies of the level file, "kov_rifs\Backup\<name>B0.rif" (oldest) to B9 (newest);
// none while the disc has less than 40,000,000 bytes free.
void BackupRifFile(chunks::RifFileChunk* file);
// Forgets that the low-space warning was given, for tests.
void ResetDecalSaving();
// The object index of the object whose loader module index is `moduleIndex`, or -1.
int32_t FindObjectIndexOfModule(const shell::List<chunks::ObjectChunk*>& objects, int32_t moduleIndex);

}  // namespace kov::level
