// Saturating narrowing: a wide intermediate result brought back to 32 bits without wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace kov::shell {

// The value held to the signed 32-bit range.
constexpr int32_t Clamp32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The same for a product or sum that may pass even 64 bits.
constexpr int32_t Clamp32(__int128 v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace kov::shell
