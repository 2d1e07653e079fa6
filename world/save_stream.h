// The save buffer the behaviours' save hooks write their blocks into. Least form until the save-game
// stream is built: a growing buffer of blocks written back to back, with no file behind it.
#pragma once

#include <cstdint>
#include <span>

namespace kov::world {

// The block type of one strategy block's state.
inline constexpr int32_t kSaveBlockStrategyBlock = 2;

// Zeroed room for a block of size bytes at the end of the buffer; null for a size below the 8-byte
// header. The room is valid until the next reservation.
uint8_t* ReserveSaveBlock(int32_t size);
// The blocks written so far.
std::span<const uint8_t> SaveBufferContents();
// Empties the buffer.
void ResetSaveBuffer();

// The stream a load walks: a copy of the blocks, read from the start by ReadNextSaveBlock.
void BeginLoadingSaveBlocks(std::span<const uint8_t> blocks);
// The next block of the loaded stream when it has that type and its size fits in what is left (the
// read moves past it); else null and the read stays where it is.
const uint8_t* ReadNextSaveBlock(int32_t type);

}  // namespace kov::world
