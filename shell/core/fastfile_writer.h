// Writing fast files: "RFFL" archives and the index that names them, for the tools that make the data set.
// The reader in shell/fastfile.h reads what these write.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/core/fastfile.h"

namespace kov::shell {

// One file to pack: its name inside the archive (a game path such as "Common\readme.txt") and its bytes.
struct FastFileSubfile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The archive image: header, directory in the given order (each name NUL-terminated and padded to a
// multiple of 4), then the subfiles' bytes one after another. Empty when the archive cannot be written:
// a name that is empty or holds a NUL, or sizes beyond the 32-bit fields.
std::vector<uint8_t> WriteFastFile(std::span<const FastFileSubfile> subfiles);

// Index text: a leading comment line, then "prefix;file name" for each line, every line ending in CR LF
// as the game's own tools wrote it. Empty when a line cannot be read back as written (a prefix that does
// not begin with a letter or holds ';', a field over the length limits, a line break or NUL in a field).
std::string WriteFastFileIndex(std::span<const FastFileIndexLine> lines, const std::string& comment = {});

}  // namespace kov::shell
