// Saving and loading marines: one 640-byte type-2 block per marine (then its model's blocks and its two
// sounds) and the squad's 80-byte type-11 block.
#pragma once

#include <cstdint>
#include <span>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::npc {

inline constexpr int32_t kMarineSaveSize = 640;
inline constexpr int32_t kMarineSquadSaveSize = 80;

void SaveMarineBehaviour(world::StrategyBlock* block);
void LoadMarineBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block is a marine block the load can use, else why not.
const char* CheckMarineSave(std::span<const uint8_t> saveBlock);
// The squad's 80-byte type-11 block, and back.
void SaveMarineSquadState();
void LoadMarineSquadState(std::span<const uint8_t> block);
const char* CheckMarineSquadSave(std::span<const uint8_t> saveBlock);

}  // namespace kov::npc
