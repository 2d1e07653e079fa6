#include <sys/mman.h>

#include <cstdint>

#include "platform/large_pages.h"

namespace kov::platform {

void AdviseLargePages(void* data, size_t size) {
    if (data == nullptr || size < kLargePageBufferSize) return;
    // Only whole 2 MB pages inside the buffer, so the advice never reaches memory the buffer does not own.
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end <= begin) return;
#ifdef MADV_HUGEPAGE
    // Refusal (no large pages configured) leaves ordinary pages, which work as well, only slower.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void AssignZeroed(std::vector<uint8_t>& buffer, size_t size) {
    if (buffer.capacity() < size) {
        // Reserving takes the memory without writing it, so the advice comes before the first fault.
        std::vector<uint8_t> fresh;
        fresh.reserve(size);
        AdviseLargePages(fresh.data(), size);
        buffer.swap(fresh);
    }
    buffer.assign(size, 0);
}

}  // namespace kov::platform
