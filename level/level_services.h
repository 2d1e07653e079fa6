// Level set-up, restart, change and teardown, the loading screen, the NPC model files, the level's
// decals and strategy blocks, as the shell and the game flow call them.
//
// Until the level loader exists a level start builds an empty world: the services write their names to
// the service call log, the player is set up alive, and nothing is read from the level file.
#pragma once

#include <cstdint>
#include <span>

#include "level/engine_shape.h"

namespace kov::level {

// ---- Environments ----

inline constexpr int kEnvironmentCount = 34;
// The environment names by GameState Environment. Entry 0 names the menus' current level once start-up
// has pointed it there; the others are reached by lift level changes.
std::span<const char* const, kEnvironmentCount> EnvironmentNameTable();
// Points entry 0 at a name that lives for the program (the menus' level-name buffer).
void SetFirstEnvironmentName(const char* name);

// ---- Start-up and each game ----

// Before the command line's display options: the display's start-up defaults (windowed off).
void SetStartupDefaults();
// The HUD model files of the player's species (per game, after the video mode is set).
void LoadHUDRifs();
// Every loaded HUD file unloaded; harmless when none is loaded.
void UnloadHUDRifs();
// The level named by EnvironmentNameTable[GameState Environment].
void LoadCurrentLevelRif();
// After the level's set-up: the loading bar shrinks and the player is asked for a key.
void WaitForKeyAfterLoading();

// ---- Level start, restart and teardown ----

// The built-in objects and the player's blocks.
void InitialiseLevelObjects();
// The level's objects become strategy blocks, filtered by difficulty and network game.
void CreateLevelStrategyBlocks();
// The level's decals are given the modules that contain them.
void AssignDecalsToModules();
// From the frame loop when a restart was asked for.
void RestartCurrentLevel();
// Every strategy block, set-up record, module and image of the level, and the level file; 0.
int32_t Destroy_CurrentEnvironment();
// End of every game: the NPC model files.
void EndNPCs();

// Forgets the state above, for tests.
void ResetLevelServices();

}  // namespace kov::level
