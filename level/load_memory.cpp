/*
 * Supplies the loader's memory from two sources: arenas that carve requests out of large heap
 * blocks, and aligned requests to the level pool. Both report failure by returning null and
 * setting one shared flag. The flag is never cleared here, so whoever starts a conversion has to
 * reset it through SetOutOfLevelMemory.
 */
#include "level/load_memory.h"

#include <cstring>

#include "shell/core/memory.h"

namespace kov::level {
namespace {

struct LoadMemoryState {
    int32_t outOfLevelMemory = 0;
};

LoadMemoryState& State() {
    static LoadMemoryState state;
    return state;
}

size_t AlignUp(size_t value, size_t alignment) {
    // Right only for powers of two, which is why callers check the alignment first. For example 13
    // at alignment 8 gives 20 with its low three bits cleared, 16.
    return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

int32_t OutOfLevelMemory() {
    return State().outOfLevelMemory;
}
void SetOutOfLevelMemory(int32_t value) {
    State().outOfLevelMemory = value;
}

void* LoadArena::Allocate(size_t bytes, size_t alignment) {
    void* result = AllocateUncleared(bytes, alignment);
    if (result) std::memset(result, 0, bytes);
    return result;
}

void* LoadArena::AllocateUncleared(size_t bytes, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = alignof(std::max_align_t);
    // Keeps the sums of bytes and alignment below from wrapping round to a small size.
    if (bytes > SIZE_MAX - alignment) {
        SetOutOfLevelMemory(1);
        return nullptr;
    }
    // Only the newest block is tried; space left at the end of older blocks is not used again.
    if (!blocks_.empty()) {
        Block& last = blocks_.back();
        // The address is aligned, not the offset, because the block's own start may be less
        // strictly aligned than the request.
        const size_t start = AlignUp(reinterpret_cast<uintptr_t>(last.data) + last.used, alignment) -
                             reinterpret_cast<uintptr_t>(last.data);
        // The start is compared first, since padding can push it past the end and the subtraction
        // would then wrap.
        if (start <= last.size && bytes <= last.size - start) {
            last.used = start + bytes;
            // Counts the bytes asked for, without alignment padding.
            used_ += bytes;
            return last.data + start;
        }
    }
    // A request larger than a block gets a block of its own.
    const size_t size = bytes + alignment > kBlockBytes ? bytes + alignment : kBlockBytes;
    auto* data = static_cast<uint8_t*>(shell::AllocateMem(size));
    if (!data) {
        SetOutOfLevelMemory(1);
        return nullptr;
    }
    blocks_.push_back(Block{data, size, 0});
    Block& block = blocks_.back();
    const size_t start = AlignUp(reinterpret_cast<uintptr_t>(data), alignment) - reinterpret_cast<uintptr_t>(data);
    block.used = start + bytes;
    used_ += bytes;
    return data + start;
}

char* LoadArena::CopyText(const char* text, size_t length) {
    // Adding the terminator would wrap this length to 0.
    if (length == SIZE_MAX) {
        SetOutOfLevelMemory(1);
        return nullptr;
    }
    auto* copy = static_cast<char*>(AllocateUncleared(length + 1, 1));
    if (!copy) return nullptr;
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void LoadArena::Release() {
    for (Block& block : blocks_) shell::DeallocateMem(block.data);
    blocks_.clear();
    used_ = 0;
}

void* PoolAllocateAligned(size_t bytes, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = alignof(std::max_align_t);
    if (bytes > SIZE_MAX - alignment) {
        SetOutOfLevelMemory(1);
        return nullptr;
    }
    // The spare bytes leave room to move forward: at alignment 16, an address ending in 5 moves up
    // 11 bytes, within the 15 added.
    auto* raw = static_cast<uint8_t*>(shell::PoolAllocateMem(bytes + alignment - 1));
    if (!raw) {
        SetOutOfLevelMemory(1);
        return nullptr;
    }
    auto* aligned = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(raw), alignment));
    std::memset(aligned, 0, bytes);
    return aligned;
}

}  // namespace kov::level
