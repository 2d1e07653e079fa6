// Advice to the system on how to back large buffers with memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kov::platform {

// Buffers at least this large are worth the advice.
inline constexpr size_t kLargePageBufferSize = size_t{4} << 20;

// Asks the system to back the buffer with large pages before it is first written: a buffer of tens of
// megabytes written once (a decompressed level) otherwise takes a page fault every 4 KB, which costs as
// much as the decoding. Only advice: smaller buffers, or a system without large pages, are left as they
// are, and the contents and lifetime of the buffer do not change.
void AdviseLargePages(void* data, size_t size);

// Makes `buffer` hold `size` zero bytes; memory newly taken for it gets the advice first.
void AssignZeroed(std::vector<uint8_t>& buffer, size_t size);

}  // namespace kov::platform
