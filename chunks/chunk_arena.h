// Where the chunks of a file being read, and the tables and bytes they read, come from.
//
// A level holds tens of thousands of chunks, each with a few tables. Taking them one after another
// from large blocks, in file order, spares a heap allocation each, lays the tree out in memory as the
// file lays it out (so every walk over it streams through memory instead of jumping through the heap)
// and lets the whole tree go at once. The file chunk owns the arena of its tree, and memory taken from
// it while the file is read lives until the file goes: an arena's memory is never freed on its own, so
// a table that grows or shrinks later simply moves to the heap. Outside a read everything comes from the
// heap. (Sanitizer builds take everything from the heap, so that they watch each allocation.)
//
// ChunkVector is the vector the chunk records keep their tables in: a std::vector whose memory comes
// from the arena of the file being read, else from the heap. It is a type of its own, so a table cannot
// be moved out of its tree into a std::vector that would outlive the file's arena.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kov::chunks {

class ChunkArena {
public:
    ChunkArena() = default;
    ~ChunkArena();
    ChunkArena(const ChunkArena&) = delete;
    ChunkArena& operator=(const ChunkArena&) = delete;

    // `bytes` bytes aligned for any object.
    void* Allocate(size_t bytes);
    // Memory taken while the scope lives comes from `arena` (none: from the heap).
    class Scope {
    public:
        explicit Scope(ChunkArena* arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ChunkArena* previous_;
    };
    static ChunkArena* Current();
    static constexpr bool kEnabled =
#if defined(__SANITIZE_ADDRESS__)
        false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        false;
#else
        true;
#endif
#else
        true;
#endif

private:
    std::vector<uint8_t*> blocks_;
    uint8_t* next_ = nullptr;
    size_t left_ = 0;
    size_t blockSize_ = 0;
};

// `size` bytes aligned for any object: from the current arena when `arenaAllowed` and there is one,
// else from the heap. FreeChunkMemory gives heap memory back and leaves arena memory to its arena.
void* AllocateChunkMemory(size_t size, bool arenaAllowed = true);
void FreeChunkMemory(void* memory);

template <class T>
class ChunkAllocator {
public:
    using value_type = T;

    ChunkAllocator() = default;
    template <class U>
    ChunkAllocator(const ChunkAllocator<U>&) {}

    T* allocate(size_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateChunkMemory(count * sizeof(T)));
    }
    void deallocate(T* memory, size_t) { FreeChunkMemory(memory); }

    friend bool operator==(const ChunkAllocator&, const ChunkAllocator&) { return true; }
};

template <class T>
using ChunkVector = std::vector<T, ChunkAllocator<T>>;

// A table equals a std::vector holding the same values (the tools and tests build theirs in those).
template <class T>
bool operator==(const ChunkVector<T>& table, const std::vector<T>& values) {
    return std::equal(table.begin(), table.end(), values.begin(), values.end());
}

}  // namespace kov::chunks
