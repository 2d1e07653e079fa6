// The non-player characters' services that the shell and the game flow call at start-up, level start
// and every frame. Until the NPCs exist each writes its name to the service call log.
#pragma once

#include <cstdint>

#include "npc/npc_generators.h"

namespace kov::npc {

// Start-up: a constant of the Sentinel code.
void SetStartUpConstant();

// The per-module scent arrays: set up at level start, updated every frame, freed at level end.
void InitialisePheromoneSystem();
void UpdatePheromoneSystem();
void CleanUpPheromoneSystem();

// Level start: the standing points of every module for far NPCs.
void InitialiseFarModuleLocs();
// Level teardown: frees them and the AI modules' entry points.
void KillFarModuleLocs();


void InitialiseMarineSquad();
void UpdateMarineSquad();

// Every frame: the Vrask and marine NPCs in every AI module.
void CountNPCsPerModule();

}  // namespace kov::npc
