// The small hash tables of the image library (the IFF live-object table, the restore registries): 64
// buckets of singly linked entries added at the head, keyed by an address or an identifier.
#pragma once

#include <cstdint>

namespace kov::render {

inline constexpr int kImageHashBuckets = 64;

inline int ImageHashBucket(uint64_t key) {
    return static_cast<int>((key ^ key >> 4 ^ key >> 9 ^ key >> 15 ^ key >> 22) & (kImageHashBuckets - 1));
}

inline int ImageHashBucket(const void* key) {
    return ImageHashBucket(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)));
}

}  // namespace kov::render
