// What every fuzz target shares: the in-memory files it installs, and the check that stops at a broken
// promise.
#pragma once

#include "platform/headless/memory_files.h"

namespace kov::fuzz {

inline platform::MemoryFileSystem& Files() {
    static platform::MemoryFileSystem files;
    return files;
}

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace kov::fuzz
