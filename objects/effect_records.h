// What the effects' save blocks share: vectors as three words, and the check of a block's header
// {type, size, count} against its fixed record size and what the bytes hold.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace kov::objects {

inline void WriteVector(shell::ByteWriter& out, const shell::Vector3& v) {
    out.I32(v.x), out.I32(v.y), out.I32(v.z);
}

inline shell::Vector3 ReadVector(shell::ByteReader& in) {
    shell::Vector3 v;
    v.x = in.I32(), v.y = in.I32(), v.z = in.I32();
    return v;
}

// Reads {type, size, count} and `extraWords` more words; the count when it is 1..maxCount, the size is
// headerSize + recordSize x count and the block holds that many bytes, else 0 (the block is ignored).
inline int32_t ReadRecordCount(shell::ByteReader& in, std::span<const uint8_t> block, int32_t headerSize,
                               int32_t recordSize, int32_t maxCount, int32_t extraWords = 0) {
    in.I32();
    const int32_t size = in.I32();
    const int32_t n = in.I32();
    for (int32_t i = 0; i < extraWords; ++i) in.I32();
    if (!in.Ok() || n <= 0 || n > maxCount) return 0;
    const int64_t expected = int64_t{headerSize} + int64_t{recordSize} * n;
    if (size != expected || static_cast<uint64_t>(expected) > block.size()) return 0;
    return n;
}

}  // namespace kov::objects
