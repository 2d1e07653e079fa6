// What tests may change in the chunk library that the game never does.
#pragma once

#include <cstddef>

namespace kov::chunks {

// Files are read and written on at most `most` threads (0: the normal rule), one for every `bytesEach`
// bytes (0: the normal share), so that small test files take the paths large files do.
void SetChunkFileThreadsForTests(unsigned most, size_t bytesEach);

}  // namespace kov::chunks
