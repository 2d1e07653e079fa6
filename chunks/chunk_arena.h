// Where the chunks of a file being read, and the tables and bytes they read, come from.
//
// A level holds tens of thousands of chunks, each with a few tables. Taking them one after another
// from large blocks, in file order, spares a heap allocation each, lays the tree out in memory as the
// file lays it out (so every walk over it streams through memory instead of jumping through the heap)
// and lets the whole tree go at once. The chunk objects and the tables are two streams, each in file
// order: a walk that touches only the chunks (destroying the tree) finds them packed together. The
// file chunk owns the arena of its tree, and memory taken from it while the file is read lives until
// the file goes: an arena's memory is never freed on its own, so a table that grows or shrinks later
// simply moves to the heap. Outside a read everything comes from the heap. (AddressSanitizer builds
// take everything from the heap, so that they watch each allocation.) The arena being read into is the
// reading thread's own: a file read on several threads gives each thread an arena of its own and adopts
// them when the reads are done.
//
// ChunkVector is the vector the chunk records keep their tables in: a std::vector whose memory comes
// from the arena of the file being read, else from the heap. It is a type of its own, so a table cannot
// be moved out of its tree into a std::vector that would outlive the file's arena; one moved or swapped
// into another ChunkVector still lies in the file's memory and must go before the file does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace kov::chunks {

class ChunkArena {
public:
    ChunkArena() = default;
    ~ChunkArena();
    ChunkArena(const ChunkArena&) = delete;
    ChunkArena& operator=(const ChunkArena&) = delete;

    // Where in the arena memory is taken from (see above).
    enum class Stream : uint8_t { Chunks, Tables };

    // `bytes` bytes aligned for any object.
    void* Allocate(size_t bytes, Stream stream = Stream::Tables) {
        if (bytes > SIZE_MAX - (kAlignment - 1)) throw std::bad_alloc();
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        Pool& pool = pools_[static_cast<size_t>(stream)];
        if (bytes > static_cast<size_t>(pool.end - pool.next)) return AllocateFromNewBlock(bytes, pool);
        void* memory = pool.next;
        pool.next += bytes;
        return memory;
    }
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
    static ChunkArena* Current() { return CurrentSlot(); }

    // While it lives, the tree whose memory `arena` holds is being destroyed whole: memory given back
    // is known to be the arena's by its address, without reading the word before it (a table's first
    // bytes are not otherwise touched as its tree goes).
    class Teardown {
    public:
        explicit Teardown(ChunkArena* arena);
        ~Teardown();
        Teardown(const Teardown&) = delete;
        Teardown& operator=(const Teardown&) = delete;

    private:
        ChunkArena* previous_;
    };
    static ChunkArena* GoingWhole() { return TeardownSlot(); }
    // Takes over every block of `other`, which is left empty: what was taken from it lives as long as
    // this arena.
    void Adopt(ChunkArena& other);
    // Whether the memory lies in one of the arena's blocks; the two blocks found last (the chunks' and
    // the tables' stream, as a tree goes) are tried first.
    bool Holds(const void* memory) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
        return at - last_[0].start < last_[0].size || at - last_[1].start < last_[1].size ||
               HoldsInAnotherBlock(at);
    }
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
    static constexpr size_t kAlignment = alignof(std::max_align_t);

    // The arena memory comes from while a file is read on this thread (set only by Scope). It is asked
    // for at every allocation of a read, so it is reached without a call.
    static ChunkArena*& CurrentSlot() {
        static thread_local ChunkArena* current = nullptr;
        return current;
    }
    static ChunkArena*& TeardownSlot() {
        static thread_local ChunkArena* going = nullptr;
        return going;
    }
    // Starts a new block (the current one has less than `bytes` left) and takes `bytes` from it.
    struct Pool {
        uint8_t* next = nullptr;
        uint8_t* end = nullptr;
    };
    void* AllocateFromNewBlock(size_t bytes, Pool& pool);
    bool HoldsInAnotherBlock(uintptr_t at);

    struct Block {
        uint8_t* start;
        size_t size;
    };
    std::vector<Block> blocks_;
    struct Range {
        uintptr_t start = 0;
        size_t size = 0;
    };
    Range last_[2];
    Pool pools_[2];
    size_t blockSize_ = 0;
};

namespace chunk_memory {
// Every allocation starts with this word: whether it came from an arena (and must not be freed).
inline constexpr size_t kPrefix = alignof(std::max_align_t);
inline constexpr uint64_t kFromHeap = 0;
inline constexpr uint64_t kFromArena = 1;
void* AllocateFromHeap(size_t size);
void FreeToHeap(uint8_t* start);
}  // namespace chunk_memory

// `size` bytes aligned for any object: from the current arena when `arenaAllowed` and there is one,
// else from the heap. FreeChunkMemory gives heap memory back and leaves arena memory to its arena.
inline void* AllocateChunkMemory(size_t size, bool arenaAllowed = true,
                                 ChunkArena::Stream stream = ChunkArena::Stream::Tables) {
    ChunkArena* arena = ChunkArena::Current();
    if (!arena || !arenaAllowed) return chunk_memory::AllocateFromHeap(size);
    if (size > SIZE_MAX - chunk_memory::kPrefix) throw std::bad_alloc();
    auto* memory = static_cast<uint8_t*>(arena->Allocate(size + chunk_memory::kPrefix, stream));
    std::memcpy(memory, &chunk_memory::kFromArena, sizeof chunk_memory::kFromArena);
    return memory + chunk_memory::kPrefix;
}

inline void FreeChunkMemory(void* memory) {
    if (!memory) return;
    if (ChunkArena* going = ChunkArena::GoingWhole(); going && going->Holds(memory)) return;
    uint8_t* start = static_cast<uint8_t*>(memory) - chunk_memory::kPrefix;
    uint64_t source;
    std::memcpy(&source, start, sizeof source);
    if (source == chunk_memory::kFromHeap) chunk_memory::FreeToHeap(start);
}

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
