/*
 * Walks a chunk tree depth first and appends a line per chunk to one string, indented two spaces
 * per level. The sizes are computed once from the root before the walk, because the lines print
 * stored sizes.
 */
#include "tools/chunkkit/chunk_dump.h"

#include <cstdio>
#include <vector>

namespace kov::chunks {
namespace {

void Describe(Chunk& chunk, int depth, bool withPayloads, std::string& out) {
    char line[64];
    std::snprintf(line, sizeof line, "%-8.8s %d%s", chunk.Identifier(), static_cast<int>(chunk.StoredSize()),
                  chunk.IsRawChunk() ? " raw" : "");
    out.append(static_cast<size_t>(depth) * 2, ' ').append(line);
    // A parent returns after its children, so bytes appear as hex only on leaf lines.
    if (auto* parent = dynamic_cast<ParentChunk*>(&chunk)) {
        out += '\n';
        for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) Describe(*c, depth + 1, withPayloads, out);
        return;
    }
    if (withPayloads) {
        const ByteBlock block = chunk.MakeDataBlock();
        out += " :";
        // Skips the header, whose identifier and size are already on the line.
        for (size_t i = kChunkHeaderSize; i < block.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", block[i]);
            out += hex;
        }
    }
    out += '\n';
}

}  // namespace

std::string DescribeChunkTree(Chunk& root, bool withPayloads) {
    root.ComputeSize();
    std::string out;
    Describe(root, 0, withPayloads, out);
    return out;
}

}  // namespace kov::chunks
