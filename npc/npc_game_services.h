// The non-player characters' services that the save stream and the console reach: the generators' and
// the marine squad's save blocks, and the commands that create bots in front of the player. Least forms
// until the NPCs exist: each writes its name to the service call log, the savers write no block and the
// bot commands create nothing.
#pragma once

#include <cstdint>
#include <span>

namespace kov::npc {

// The 24-byte type-4 block of the generators' global state, and back.
void SaveGlobalGeneratorState();
void LoadGlobalGeneratorState(std::span<const uint8_t> block);
// The 80-byte type-11 block of the marine squad, and back.
void SaveMarineSquadState();
void LoadMarineSquadState(std::span<const uint8_t> block);

// Console commands: each creates its NPC 2000 units in front of the player (marines and Zharkrin with
// the weapon of that id) and prints whether it was made.
void VRASKBOT();
void MARINEBOT(int32_t weapon);
void ZHAROBOT(int32_t weapon);
void ZHARVRASKBOT();
void SOTHRELBOT();
void KURVANTH();

}  // namespace kov::npc
