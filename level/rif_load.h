// Level and model files into the engine.
//
// A file ("rif" file) is read by the chunk library into a tree (chunks/rif_file.h), held in a RifHandle
// (level/rif_handle.h), and converted in a fixed order into engine data: images and palette, modules
// and AI modules, shapes and objects, special objects, sprites, fragment types, lights, generators and
// the NPC model files the level needs. The same conversion serves the level itself, the HUD and player
// model files, the NPC model files and the library files of placed hierarchies, chosen by the flags.
// Files holding object hierarchies become a hierarchy library instead. All of it is undone when a level
// ends. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chunks/data_types.h"
#include "chunks/rif_file.h"
#include "level/rif_handle.h"
#include "shell/core/maths.h"

namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::level {

// Conversion flags (the second argument of CopyRifToEngine).
inline constexpr int32_t kConvertLevel = 1 << 0;
inline constexpr int32_t kConvertLibrary = 1 << 2;
inline constexpr int32_t kConvertKeepFastFiles = 1 << 3;
// The sign bit: morph frames are not converted.
inline constexpr int32_t kConvertNoMorphs = INT32_MIN;

// A file that cannot be loaded ends the program after "Error loading %s" with this code.
inline constexpr int kExitRifLoadFailed = 273;
inline constexpr const char* kRifLoadErrorCaption = "KOV";

// ---- The loader's globals ----

// Every position, extent, radius and range taken from a file is multiplied by it, truncated toward zero.
double LevelScaleFactor();
void SetLevelScaleFactor(double factor);
// trunc(value x LevelScaleFactor), held within the 32-bit range.
int32_t ScaleFileValue(double value);
// The same at a scale given.
int32_t ScaleFileValueBy(double value, double scale);
chunks::ChunkIntVector ScaleFileVector(const chunks::ChunkIntVector& v);
// a - b held within the 32-bit range: positions from a file may lie anywhere in it.
int32_t FileDifference(int64_t a, int64_t b);
shell::Vector3 FileDifference(const shell::Vector3& a, const shell::Vector3& b, int32_t less = 0);
// The file chunk that image-name resolution consults, or null.
chunks::RifFileChunk* CurrentRifFile();
void SetCurrentRifFile(chunks::RifFileChunk* file);
// The environment data of the current file: the one its handle found when it was loaded.
chunks::EnvironmentDataChunk* CurrentEnvironmentData();
// The folder of the sound files while a file is converted ("SOUNDDIR"), else none.
const std::optional<std::string>& LevelSoundDirectory();
void SetLevelSoundDirectory(std::optional<std::string> directory);
// The random-texture lists of the marine and civilian NPC models, filled while a level converts.
const shell::List<int32_t>& MarineRandomTextures();
const shell::List<int32_t>& CivilianRandomTextures();

// ---- Opening and closing ----

// The file at a game path in a new handle, made the CurrentRifFile. A file that cannot be loaded ends
// the program: every DirectX object released, "Error loading %s" shown, exit code 273.
RifHandle* LoadRifFile(const char* path);
// The same, leaving CurrentRifFile alone (model and HUD files).
RifHandle* LoadSecondaryRifFile(const char* path);
// LoadRifFile of the path, or of the install source path followed by it when the path cannot be opened
// and a source path is set.
RifHandle* OpenRifFile(const char* path);
RifHandle* OpenSecondaryRifFile(const char* path);
// As OpenRifFile (primary) or OpenSecondaryRifFile, but a file that cannot be loaded gives null (after
// writing the game's message to the debug log) instead of ending the program: for the files the game
// can do without.
RifHandle* TryOpenRifFile(const char* path, bool primary);
// The end of a load that cannot go on: every DirectX object released, "Error loading %s" shown, exit 273.
[[noreturn]] void ReportRifLoadFailure(const char* path);
// Whether a path taken from a file's contents may reach the file system: not empty, shorter than 260
// characters, relative, no drive letter and no ".." component.
bool IsSafeGamePath(const std::string& path);

// ReleaseRifShapes, DeleteRifChunkTree, DeleteRifHandle.
void UnloadRifFile(RifHandle* handle);
// FreeRifLibrary, then UnloadRifFile.
void kov_undo_rif_load(RifHandle* handle);
// Frees the main shape list slots made for the file and their registry entries.
void ReleaseRifShapes(RifHandle* handle);
// The chunk tree goes; the engine data made from it stays.
void DeleteRifChunkTree(RifHandle* handle);
void DeleteRifHandle(RifHandle* handle);

// ---- Converting ----

// 1 on success; 0 when the handle or its file chunk is missing, when level memory ran out, or when the
// file's contents cannot be converted (a damaged shape, a bad path). Progress goes to UpdateLoadingBar.
int32_t CopyRifToEngine(RifHandle* handle, int32_t flags, int32_t progressStart, int32_t progressRange);
// Model files with object hierarchies: their shapes, levels of detail and a hierarchy library.
int32_t BuildRifLibrary(RifHandle* handle, int32_t flags, int32_t progressStart, int32_t progressRange);
// LevelScaleFactor = 1.0 times the file's "ENVSDSCL".
void ApplyEnvironmentScale(RifHandle* handle);
// Why the last conversion failed, for the debug log and tests; empty after a success.
const std::string& LastConversionFault();
// The file the last level conversion failed on when it was not the level's own (a model file it
// needs), else empty; the loader's "Error loading %s" names it.
const std::string& LastConversionFailedFile();
// Records the failure on that file and gives 0, for the conversion to return.
int32_t ConversionFailedOnFile(const std::string& path, const std::string& why);

// ---- Images and sounds a file's engine data holds ----

// The image was loaded or found for the file being converted: a file other than the level's own holds
// it until it is unloaded, so that its image numbers outlive the level's end.
void HoldImageForConversion(int32_t number);


// Notes that the owner's engine data holds a sound at `where`, loaded by `path`. The sound cache is
// emptied at every level end; a file kept for the next level (a HUD or model file) then has its
// pointers cleared and, once the next level is converted, found again by path.
void HoldFileSound(const RifHandle* owner, sound::SoundCacheEntry** where, const std::string& path);
// The same for a keyframe sound record's untyped pointer to its cache entry.
void HoldFileSound(const RifHandle* owner, void** where, const std::string& path);
// Level end: every held pointer cleared, before the cache goes.
void ForgetFileSounds();
// After a level's conversion: the cleared pointers of the files kept from the level before, found again.
void FindKeptFileSounds();

// ---- Level teardown ----

void ReleaseLevelLoadData();
// Level teardown: destroys every shape-registry entry made for the level (and those of no file). Entries
// of the files kept across levels (HUD and model files) stay until their file is unloaded, so those
// files' shapes can still be found by name in the next level.
void DeleteAllLoadedShapeEntries();
void DeallocateModules();

// ---- Placed hierarchies' library files ----

struct PlacedHierarchyLibrary {
    std::string name;
    int32_t word = 0;
    RifHandle* handle = nullptr;
};
// Loads "kov_huds\<name>.rif" into the record when it has no handle yet; the level's scale, sound folder
// and image-resolution file are the same afterwards as before.
void LoadPlacedHierarchyRif(PlacedHierarchyLibrary& record);
void UnloadPlacedHierarchyRif(PlacedHierarchyLibrary& record);

// Every open handle, oldest first, for leak checks and the run report.
int32_t OpenRifHandleCount();

// Forgets the loader's globals (handles still open are unloaded), for tests.
void ResetRifLoading();

}  // namespace kov::level
