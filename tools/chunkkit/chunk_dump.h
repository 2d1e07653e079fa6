// A readable outline of a chunk tree: one line per chunk (identifier, total size, "raw" for raw chunks)
// and, for leaves, the payload in hex. Tests compare trees through it; tools print files with it.
#pragma once

#include <string>

#include "chunks/chunk.h"

namespace kov::chunks {

// Computes the sizes of the tree first. With withPayloads false, leaves show only their sizes.
std::string DescribeChunkTree(Chunk& root, bool withPayloads = true);

}  // namespace kov::chunks
