#include "chunks/chunk_arena.h"

#include <algorithm>
#include <cstring>

namespace kov::chunks {
namespace {

// Every allocation starts with this word: whether it came from an arena (and must not be freed).
constexpr size_t kAllocationPrefix = alignof(std::max_align_t);
constexpr uint64_t kFromHeap = 0;
constexpr uint64_t kFromArena = 1;
constexpr size_t kFirstArenaBlock = 64 * 1024;
constexpr size_t kLargestArenaBlock = 1024 * 1024;

ChunkArena*& CurrentArena() {
    static ChunkArena* current = nullptr;
    return current;
}

}  // namespace

ChunkArena::~ChunkArena() {
    for (uint8_t* block : blocks_) delete[] block;
}

void* ChunkArena::Allocate(size_t bytes) {
    bytes = (bytes + kAllocationPrefix - 1) & ~(kAllocationPrefix - 1);
    if (bytes > left_) {
        // Blocks double up to a limit; new[] of bytes is aligned for max_align_t.
        blockSize_ = blocks_.empty() ? kFirstArenaBlock : std::min(kLargestArenaBlock, 2 * blockSize_);
        const size_t size = std::max(blockSize_, bytes);
        blocks_.push_back(new uint8_t[size]);
        next_ = blocks_.back();
        left_ = size;
    }
    void* memory = next_;
    next_ += bytes;
    left_ -= bytes;
    return memory;
}

ChunkArena::Scope::Scope(ChunkArena* arena) : previous_(CurrentArena()) {
    CurrentArena() = ChunkArena::kEnabled ? arena : nullptr;
}

ChunkArena::Scope::~Scope() {
    CurrentArena() = previous_;
}

ChunkArena* ChunkArena::Current() {
    return CurrentArena();
}

void* AllocateChunkMemory(size_t size, bool arenaAllowed) {
    if (size > SIZE_MAX - kAllocationPrefix) throw std::bad_alloc();
    uint8_t* memory = nullptr;
    uint64_t source = kFromHeap;
    if (ChunkArena* arena = arenaAllowed ? CurrentArena() : nullptr) {
        memory = static_cast<uint8_t*>(arena->Allocate(size + kAllocationPrefix));
        source = kFromArena;
    } else {
        memory = static_cast<uint8_t*>(::operator new(size + kAllocationPrefix));
    }
    std::memcpy(memory, &source, sizeof source);
    return memory + kAllocationPrefix;
}

void FreeChunkMemory(void* memory) {
    if (!memory) return;
    uint8_t* start = static_cast<uint8_t*>(memory) - kAllocationPrefix;
    uint64_t source = kFromHeap;
    std::memcpy(&source, start, sizeof source);
    if (source == kFromHeap) ::operator delete(start);
}

}  // namespace kov::chunks
