/*
 * Keeps one word of display bits, zero at first, which each set replaces whole.
 */
#include "shell/core/debug_display.h"

namespace kov::shell {
namespace {

uint32_t& Flags() {
    static uint32_t flags = 0;
    return flags;
}

}  // namespace

uint32_t DebugDisplayFlags() {
    return Flags();
}
void SetDebugDisplayFlags(uint32_t flags) {
    Flags() = flags;
}

}  // namespace kov::shell
