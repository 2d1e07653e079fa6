// Memory for what the loader makes of a file.
//
// Every file keeps what its conversion made (engine shapes and all that hangs on them) in an arena of
// its own, released with the file, so that a file kept across levels (the HUD and model files) never
// points at memory a level teardown has freed. What belongs to the level as a whole (modules, AI modules,
// visibility lists, paths) comes from the level memory pool and goes at once at level end. A failed
// allocation of either kind during a conversion sets OutOfLevelMemory, and the conversion then reports
// failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace kov::level {

// Set whenever a loader allocation fails; the conversion that sees it returns 0.
int32_t OutOfLevelMemory();
void SetOutOfLevelMemory(int32_t value);

// `count` value-initialised records of a trivially destructible type from `allocate(bytes, alignment)`,
// or null; a count whose size overflows is refused like a failed allocation.
template <class T, class Allocate>
T* NewRecords(size_t count, Allocate&& allocate) {
    static_assert(std::is_trivially_destructible_v<T>, "loader records are never destroyed one by one");
    if (count > SIZE_MAX / sizeof(T)) {
        SetOutOfLevelMemory(1);
        return nullptr;
    }
    void* memory = allocate(sizeof(T) * (count == 0 ? 1 : count), alignof(T));
    if (!memory) return nullptr;
    T* first = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i) new (first + i) T();
    return first;
}

// Bump allocation over blocks of the counted heap; everything is released at once.
class LoadArena {
public:
    static constexpr size_t kBlockBytes = 256 * 1024;

    LoadArena() = default;
    ~LoadArena() { Release(); }
    LoadArena(const LoadArena&) = delete;
    LoadArena& operator=(const LoadArena&) = delete;

    // Zeroed bytes at the alignment, or null (with OutOfLevelMemory set) when the heap refuses.
    void* Allocate(size_t bytes, size_t alignment = alignof(std::max_align_t));
    // `count` value-initialised records of a trivially destructible type, or null; a count whose size
    // overflows is refused like a failed allocation.
    template <class T>
    T* New(size_t count = 1) {
        return NewRecords<T>(count, [this](size_t bytes, size_t alignment) { return Allocate(bytes, alignment); });
    }
    // As Allocate and New, but not cleared nor constructed: for arrays of plain records the caller
    // writes whole before anything reads them.
    void* AllocateUncleared(size_t bytes, size_t alignment = alignof(std::max_align_t));
    template <class T>
    T* NewUncleared(size_t count) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                      "only plain records are left to the caller to fill");
        if (count > SIZE_MAX / sizeof(T)) {
            SetOutOfLevelMemory(1);
            return nullptr;
        }
        return static_cast<T*>(AllocateUncleared(sizeof(T) * (count == 0 ? 1 : count), alignof(T)));
    }
    // A NUL-terminated copy of `length` bytes of text, or null.
    char* CopyText(const char* text, size_t length);

    void Release();
    size_t BytesUsed() const { return used_; }

private:
    struct Block {
        uint8_t* data = nullptr;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Block> blocks_;
    size_t used_ = 0;
};

// Zeroed, aligned bytes from the level memory pool, or null (with OutOfLevelMemory set).
void* PoolAllocateAligned(size_t bytes, size_t alignment = alignof(std::max_align_t));
template <class T>
T* PoolNew(size_t count = 1) {
    return NewRecords<T>(count, [](size_t bytes, size_t alignment) { return PoolAllocateAligned(bytes, alignment); });
}

}  // namespace kov::level
