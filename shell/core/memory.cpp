/*
 * Hands out memory from a counted heap and builds a bump-pointer pool and a file loader on top of
 * it. The pool's blocks and the loaded files come from AllocateMem and go back through
 * DeallocateMem, so the outstanding count and the simulated failures cover them too. A pool block
 * counts as one allocation however many requests it serves. All of it shares one state object, and
 * clearing the pool invalidates every pointer it gave out.
 */
#include "shell/core/memory.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "shell/core/dx_log.h"

namespace kov::shell {
namespace {

struct MemoryState {
    // The counted heap. Main thread only, so plain counters.
    int64_t outstanding = 0;
    int64_t nullReleases = 0;
    int failuresPending = 0;

    // The level pool.
    uint8_t* block[kPoolMaxBlocks] = {};
    // Blocks 0 to currentBlock are allocated and the later entries are null; next and remaining
    // describe the block at this index.
    int currentBlock = -1;
    uint8_t* next = nullptr;
    size_t remaining = 0;
};

MemoryState& State() {
    static MemoryState state;
    return state;
}

}  // namespace

void* AllocateMem(size_t size) {
    // Simulated failures are used up before the heap is asked, so pool growth and file loading
    // consume them as well.
    if (State().failuresPending > 0) {
        --State().failuresPending;
        return nullptr;
    }
    // malloc(0) may return null, which callers would take for a failure, so one byte is requested
    // instead.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) ++State().outstanding;
    return p;
}

void DeallocateMem(void* pointer) {
    if (!pointer) {
        ++State().nullReleases;
        LogDxErrorString("DeallocateMem called with a null pointer", __LINE__, __FILE_NAME__);
        return;
    }
    --State().outstanding;
    std::free(pointer);
}

int64_t OutstandingAllocations() {
    return State().outstanding;
}
int64_t NullDeallocations() {
    return State().nullReleases;
}

// The count replaces what was still pending rather than adding to it, and a negative count cancels
// it.
void FailNextAllocations(int count) {
    State().failuresPending = count < 0 ? 0 : count;
}

// Requests are not split across blocks. With 48,576 bytes remaining, a request for 50,000 starts a
// new block, and the old remainder stays unused until the pool is cleared.
void* PoolAllocateMem(size_t size) {
    if (size > kPoolBlockSize) return nullptr;
    // An empty pool always starts a block, so even a 0-byte request gets a real address.
    if (size > State().remaining || State().currentBlock < 0) {
        if (State().currentBlock + 1 >= kPoolMaxBlocks) return nullptr;
        auto* fresh = static_cast<uint8_t*>(AllocateMem(kPoolBlockSize));
        if (!fresh) return nullptr;
        // The index moves only after the allocation succeeded, so a failure leaves the current
        // block usable for smaller requests.
        ++State().currentBlock;
        State().block[State().currentBlock] = fresh;
        State().next = fresh;
        State().remaining = kPoolBlockSize;
    }
    uint8_t* result = State().next;
    State().next += size;
    State().remaining -= size;
    return result;
}

void ClearMemoryPool() {
    for (int i = 0; i <= State().currentBlock; ++i) {
        DeallocateMem(State().block[i]);
        State().block[i] = nullptr;
    }
    State().currentBlock = -1;
    State().next = nullptr;
    State().remaining = 0;
}

MemoryPoolState GetMemoryPoolState() {
    MemoryPoolState state;
    state.currentBlock = State().currentBlock;
    state.bytesRemaining = State().remaining;
    for (int i = 0; i < kPoolMaxBlocks; ++i) state.block[i] = State().block[i];
    return state;
}

void ResetMemory() {
    ClearMemoryPool();
    State().failuresPending = 0;
}

bool AppendToPath(char* path, size_t capacity, const char* name) {
    if (!path || !name || capacity == 0) return false;
    const size_t pathLength = strnlen(path, capacity);
    if (pathLength == capacity) return false;  // not terminated inside its buffer
    const size_t nameLength = std::strlen(name);
    // An empty name does not start with '.', so it still adds a separator: "data" becomes "data\".
    const bool separator =
        pathLength > 0 && path[pathLength - 1] != '\\' && path[pathLength - 1] != '/' && name[0] != '.';
    // Path, separator, name, the terminating NUL and the second NUL.
    const size_t needed = pathLength + (separator ? 1 : 0) + nameLength + 2;
    // "levels" and "a.txt" need 6 + 1 + 5 + 2 = 14 bytes. The check comes before the first write,
    // so a refusal leaves the path intact.
    if (needed > capacity) return false;
    char* end = path + pathLength;
    if (separator) *end++ = '\\';
    std::memcpy(end, name, nameLength);
    end += nameLength;
    end[0] = '\0';
    end[1] = '\0';
    return true;
}

void* LoadWholeFile(const char* fileName, size_t* size) {
    if (size) *size = 0;
    if (!fileName) return nullptr;
    std::unique_ptr<platform::File> file = platform::Files().Open(fileName, platform::OpenMode::Read);
    if (!file) return nullptr;
    const int64_t length = file->Size();
    // Excluding the largest size_t value keeps bytes + 1 below from wrapping to 0.
    if (length <= 0 || static_cast<uint64_t>(length) >= std::numeric_limits<size_t>::max()) return nullptr;
    const size_t bytes = static_cast<size_t>(length);
    auto* block = static_cast<uint8_t*>(AllocateMem(bytes + 1));
    if (!block) return nullptr;
    size_t got = 0;
    // A read may deliver less than was asked for, so the loop continues until the block is full or
    // a read returns 0.
    while (got < bytes) {
        const size_t n = file->Read(block + got, bytes - got);
        if (n == 0) break;
        got += n;
    }
    // A file that changed size under us is not the file we measured.
    if (got != bytes) {
        DeallocateMem(block);
        return nullptr;
    }
    block[bytes] = 0;
    if (size) *size = bytes;
    return block;
}

// The null test keeps the release of a failed load out of the null-release count and the log.
void UnloadWholeFile(const char* /*fileName*/, void* block) {
    if (block) DeallocateMem(block);
}

}  // namespace kov::shell
