// The non-player characters' services that the save stream and the console reach: the marine squad's
// save block and the commands that create bots in front of the player (the generators' and the Vrask
// bots' are in their own headers).
#pragma once

#include <cstdint>
#include <span>

#include "npc/npc_generators.h"
#include "npc/vrask_npc.h"

namespace kov::npc {

// The 80-byte type-11 block of the marine squad, and back.
void SaveMarineSquadState();
void LoadMarineSquadState(std::span<const uint8_t> block);

// Console commands: each creates its NPC 2000 units in front of the player (marines and Zharkrin with
// the weapon of that id) and prints whether it was made.
void MARINEBOT(int32_t weapon);
void ZHAROBOT(int32_t weapon);

}  // namespace kov::npc
