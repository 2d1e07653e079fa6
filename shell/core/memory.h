// Memory for game records: the counted heap, the per-level pool, and the whole-file and path helpers.
//
// Records are allocated one by one from the heap (AllocateMem, DeallocateMem). Everything that lives
// exactly as long as a level comes from the level memory pool: up to 40 blocks of 1 MB filled by bumping
// a pointer and released all at once by ClearMemoryPool. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::shell {

constexpr size_t kPoolBlockSize = 1048576;
constexpr int kPoolMaxBlocks = 40;

// A heap allocation, or null when the heap is exhausted. A request of 0 bytes still gives a distinct block.
void* AllocateMem(size_t size);

// Releases a block from AllocateMem. A null pointer releases nothing and is written to the debug log, so
// the fault can be found without stopping the game.
void DeallocateMem(void* pointer);

// Blocks from AllocateMem not yet released, and the null releases seen; for leak checks in tests.
int64_t OutstandingAllocations();
int64_t NullDeallocations();

// Makes the next `count` calls of AllocateMem fail, to test the callers' out-of-memory paths.
void FailNextAllocations(int count);

// `size` bytes from the level pool, unaligned, or null when the request is larger than a block, would
// need a 41st block, or its new block cannot be allocated; a null result changes nothing.
void* PoolAllocateMem(size_t size);

// Releases every pool block; the next request starts a new block at index 0.
void ClearMemoryPool();

// The pool as its users see it, for tests and diagnostics.
struct MemoryPoolState {
    int currentBlock = -1;  // -1 when the pool is empty
    size_t bytesRemaining = 0;
    const void* block[kPoolMaxBlocks] = {};
};
MemoryPoolState GetMemoryPoolState();

// Empties the pool and cancels pending allocation failures; the allocation counters keep counting.
void ResetMemory();

// Appends `name` to the path held in `path` (a buffer of `capacity` bytes): a "\" first when the path is
// not empty, does not end in '\' or '/', and the name does not start with '.'; then the name and a second
// NUL after the terminating one. When the result would not fit the path is left unchanged and false is
// returned.
bool AppendToPath(char* path, size_t capacity, const char* name);

template <size_t N>
bool AppendToPath(char (&path)[N], const char* name) {
    return AppendToPath(path, N, name);
}

// The whole file at a game path in one AllocateMem block, followed by one zero byte that `size` does not
// count (so text can be scanned safely). Null when the file cannot be opened, is empty, cannot be
// allocated or reads short.
void* LoadWholeFile(const char* fileName, size_t* size = nullptr);

// Releases a block from LoadWholeFile; the name is not used.
void UnloadWholeFile(const char* fileName, void* block);

}  // namespace kov::shell
