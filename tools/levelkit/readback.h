// Reading back what the tools wrote, with the game's own readers: a chunk file is read by the file
// chunk of the chunk library from its bytes, and must come back whole (no error), with every chunk
// made by a registered class (none raw), the same chunks as were written, every placed object linked to
// its shape, every shape record usable, and every strategy-block name it refers to given to something
// in the file. Images are decoded as the game's loaders decode them and compared with their pictures.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/rif_file.h"
#include "tools/levelkit/images.h"

namespace kov::levelkit {

// Identifier (and for raw chunks a "raw " prefix) to the number of such chunks in the tree.
std::map<std::string, int> CountChunks(const chunks::Chunk& root);

// The raw chunks of a tree, as "PARENT/ID" paths.
std::vector<std::string> ListRawChunks(const chunks::Chunk& root);

struct ReadBackOptions {
    bool expectCompressed = true;
    // Strategy-block names referred to (switch targets, lift stations) must name something in the file.
    bool checkReferences = true;
};

// The problems found reading `image` back against the tree it was made from; empty when it is sound.
std::vector<std::string> CheckChunkFileImage(std::span<const uint8_t> image, const chunks::RifFileChunk& written,
                                             const ReadBackOptions& options);

// The problems found decoding an image file against the picture it shows; `exact` for true-colour
// formats, else within the palette's nearest colours.
std::vector<std::string> CheckImageFile(std::span<const uint8_t> file, const Picture& picture, bool exact,
                                        int colourLimit = 0);

}  // namespace kov::levelkit
