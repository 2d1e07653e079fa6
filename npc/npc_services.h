// The non-player characters' services that the shell and the game flow call at start-up, level start
// and every frame. Until the NPCs exist each writes its name to the service call log.
#pragma once

#include <cstdint>

#include "npc/npc_generators.h"

namespace kov::npc {

// Start-up: a constant of the Sentinel code.
void SetStartUpConstant();

void InitialiseMarineSquad();
void UpdateMarineSquad();

}  // namespace kov::npc
