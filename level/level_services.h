// Level set-up, restart, change and teardown as the shell and the game flow call them: the start-up
// defaults, the HUD model files of the player's species, the level file loaded by environment name, the
// level's built-in objects, the restart of the current level, the change of level by lift and the fixed
// teardown order of the current environment.
//
// Also here, as least forms until they are built, the services of the level's other parts that the
// conversion and the set-up call: object set-up records and strategy blocks, placed hierarchies, level
// decals, lights, generators, sprites and the NPC model files. Each writes its name to the service call
// log and does only what the loading around it relies on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "level/loading_screen.h"
#include "world/engine_shape.h"
#include "world/module.h"

namespace kov::chunks {
class ObjectChunk;
class SpriteChunk;
}  // namespace kov::chunks

namespace kov::world {
struct MapBlock;
struct Module;
struct MorphController;
}  // namespace kov::world

namespace kov::level {

struct RifHandle;

// ---- Environments ----

// The environment names by GameState Environment. Entry 0 names the menus' current level once start-up
// has pointed it there; the others are reached by lift level changes.
std::span<const char* const, world::kEnvironmentCount> EnvironmentNameTable();
// Points entry 0 at a name that lives for the program (the current level name, world/game_options.h).
void SetFirstEnvironmentName(const char* name);
// The game path of an environment's level file: "KOV_RIFS\<name>.RIF".
std::string LevelFilePath(int32_t environment);

// ---- Start-up and each game ----

// Before the command line's display options: the display's start-up defaults (windowed off).
void SetStartupDefaults();
// The HUD model files of the player's species (per game, after the video mode is set).
void LoadHUDRifs();
// Every loaded HUD file unloaded; harmless when none is loaded.
void UnloadHUDRifs();
// The HUD file slots: main HUD, shotgun pickup, Vrask HUD, marine weapons, shotgun, Zharkrin HUD.
enum class HUDSlot { Main, ShotgunPickup, VraskHUD, MarineWeapons, Shotgun, ZharkrinHUD, Count };
RifHandle* HUDFile(HUDSlot slot);
// The level named by EnvironmentNameTable[GameState Environment], loaded and converted. A file that
// cannot be loaded or converted ends the program with "Error loading %s".
void LoadCurrentLevelRif();
// The level file's handle, or null.
RifHandle* CurrentLevelFile();

// ---- Level start, restart, change and teardown ----

// The built-in objects, the player's blocks and the module table made current.
void InitialiseLevelObjects();
// For each map block of the list up to one of type 4: a display block and a player strategy block.
void CreatePlayerFromMapBlocks(const world::MapBlock* list);
// From the frame loop when a restart was asked for.
void RestartCurrentLevel();

// Start-up: what the world core asks of the loader, in its import table (world/loader_imports.h).
void RegisterWorldImports();
// The two halves of a level change by lift: the old level down and the new one loaded; then set up.
void ChangeToLevel(int32_t environment);
void InitialiseChangedLevel();
// The level file's chunk tree, keeping its engine data.
void ReleaseLevelChunkTree();
// Every strategy block, set-up record, module and image of the level, and the level file; 0.
int32_t Destroy_CurrentEnvironment();

// What the last level load made, for the run report.
struct LevelLoadReport {
    int32_t modules = 0;
    int32_t aiModules = 0;
    int32_t shapes = 0;
    int32_t images = 0;
    int32_t objects = 0;
    int32_t paths = 0;
    shell::Vector3 start;  // the player's start position
};
const LevelLoadReport& LastLevelLoadReport();

// ---- Object set-up (least forms) ----

// The level's objects become strategy blocks, filtered by difficulty and network game.
void CreateLevelStrategyBlocks();
// A placed object's set-up record; the morph controller of its shape passes to the record.
void SetUpObjectStrategy(chunks::ObjectChunk* object, int32_t shapeIndex, world::MorphController* morph);
// A module's set-up record by its strategy type.
void SetUpObjectStrategyByType(chunks::ObjectChunk* object, int32_t shapeIndex, int32_t textureAnimationShape,
                               int32_t morphShape, world::Module* module);
// The set-up records of the level, and the objects they became.
void DeleteObjectSetupRecords();
int32_t ObjectSetupRecordCount();
// The special objects of the level file.
void SetUpPlacedHierarchies(RifHandle* handle);
void UnloadPlacedHierarchyRifs();
void SetUpCables(RifHandle* handle);
void SetUpParticleGenerators(RifHandle* handle);
void SetUpVirtualObjects(RifHandle* handle);
void SetUpSoundObjects(RifHandle* handle);
void SetUpLevelLights(RifHandle* handle);
void SetUpGenerators(RifHandle* handle);
// The level's decals.
void LoadLevelDecals(RifHandle* handle);
void AssignDecalsToModules();
// Sprites into shapes: LoadSpriteShape (level/sprites.h).

// ---- NPC model files (least forms) ----

// The model files the level needs; the level file's chunk tree goes here. 0 when a model file the
// level needs cannot be loaded (the conversion then fails on that file, LastConversionFailedFile).
int32_t PreloadNPCModels(RifHandle* levelFile);
// End of every game: the NPC model files.
void EndNPCs();

// Forgets every state of the level subsystem (handles still open are unloaded), for tests.
void ResetLevelServices();

}  // namespace kov::level
