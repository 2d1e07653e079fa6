/*
 * Hands out chunk memory from blocks that are freed together when the arena is destroyed, or from
 * the heap behind a tagged prefix. Scope and Teardown each put an arena in a slot and restore the
 * previous one, so they nest.
 */
#include "chunks/chunk_arena.h"

#include <algorithm>
#include <cstring>

namespace kov::chunks {
namespace {

constexpr size_t kFirstArenaBlock = 64 * 1024;
constexpr size_t kLargestArenaBlock = 1024 * 1024;

}  // namespace

ChunkArena::~ChunkArena() {
    for (const Block& block : blocks_) delete[] block.start;
}

// Abandons what is left of the pool's old block; a request above blockSize_ gets a block of
// exactly its size.
void* ChunkArena::AllocateFromNewBlock(size_t bytes, Pool& pool) {
    // Blocks double up to a limit; new[] of bytes is aligned for max_align_t.
    blockSize_ = blocks_.empty() ? kFirstArenaBlock : std::min(kLargestArenaBlock, 2 * blockSize_);
    const size_t size = std::max(blockSize_, bytes);
    // Reserved first, so push_back cannot throw and leak the new block.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back({new uint8_t[size], size});
    uint8_t* start = blocks_.back().start;
    pool.next = start + bytes;
    pool.end = start + size;
    return start;
}

// Clearing the other's list keeps its destructor from deleting blocks now owned here.
void ChunkArena::Adopt(ChunkArena& other) {
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    other.blocks_.clear();
    other.pools_[0] = other.pools_[1] = Pool{};
    other.last_[0] = other.last_[1] = Range{};
    other.blockSize_ = 0;
}

bool ChunkArena::HoldsInAnotherBlock(uintptr_t at) {
    for (const Block& block : blocks_) {
        const auto start = reinterpret_cast<uintptr_t>(block.start);
        // Unsigned: an address below start wraps to a huge value, so one compare checks both ends.
        if (at - start < block.size) {
            last_[1] = last_[0];
            last_[0] = {start, block.size};
            return true;
        }
    }
    return false;
}

ChunkArena::Teardown::Teardown(ChunkArena* arena) : previous_(TeardownSlot()) {
    TeardownSlot() = ChunkArena::kEnabled ? arena : nullptr;
}

ChunkArena::Teardown::~Teardown() {
    TeardownSlot() = previous_;
}

ChunkArena::Scope::Scope(ChunkArena* arena) : previous_(CurrentSlot()) {
    CurrentSlot() = ChunkArena::kEnabled ? arena : nullptr;
}

ChunkArena::Scope::~Scope() {
    CurrentSlot() = previous_;
}

namespace chunk_memory {

void* AllocateFromHeap(size_t size) {
    // Keeps the sum below from wrapping to a tiny allocation.
    if (size > SIZE_MAX - kPrefix) throw std::bad_alloc();
    auto* memory = static_cast<uint8_t*>(::operator new(size + kPrefix));
    std::memcpy(memory, &kFromHeap, sizeof kFromHeap);
    return memory + kPrefix;
}

// Needs the address operator new returned, kPrefix bytes before the one AllocateFromHeap handed
// out.
void FreeToHeap(uint8_t* start) {
    ::operator delete(start);
}

}  // namespace chunk_memory
}  // namespace kov::chunks
