// The current level as the shell and the game flow drive it: its file loaded by environment name, its
// built-in objects, the restart, the change of level by lift, the fixed teardown order of the current
// environment and what the last load made.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct MapBlock;
}  // namespace kov::world

namespace kov::level {

struct RifHandle;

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

// Forgets every state of the level subsystem (handles still open are unloaded), for tests.
void ResetLevelSubsystem();

}  // namespace kov::level
