// The debug displays the console switches and the frame loop and the renderer show. Main thread only.
#pragma once

#include <cstdint>

namespace kov::shell {

// Bits of DebugDisplayFlags.
inline constexpr uint32_t kDebugShowFrameRate = 1u << 0;
inline constexpr uint32_t kDebugShowPolyCount = 1u << 9;

// Debug displays of the frame loop: bit 0 the frame rate, bit 9 the polygon counts.
uint32_t DebugDisplayFlags();
void SetDebugDisplayFlags(uint32_t flags);

}  // namespace kov::shell
