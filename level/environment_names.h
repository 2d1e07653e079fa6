// The names of the game's environments, each the name of its level file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "world/module.h"

namespace kov::level {

// The environment names by GameState Environment. Entry 0 names the menus' current level once start-up
// has pointed it there; the others are reached by lift level changes.
std::span<const char* const, world::kEnvironmentCount> EnvironmentNameTable();
// Points entry 0 at a name that lives for the program (the current level name, world/game_options.h);
// null gives it back its own name.
void SetFirstEnvironmentName(const char* name);
// The game path of an environment's level file: "KOV_RIFS\<name>.RIF".
std::string LevelFilePath(int32_t environment);

}  // namespace kov::level
