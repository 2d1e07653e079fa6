/*
 * Builds archive images and index text in memory and returns them; nothing is written to disk
 * here. The archive takes two passes over the subfiles, first the directory and then the data,
 * since the header in front needs both sizes. Failure is reported as an empty result.
 */
#include "shell/core/fastfile_writer.h"

#include <limits>

#include "shell/core/bytes.h"
#include "shell/core/text.h"

namespace kov::shell {
namespace {

bool HasLineBreakOrNul(const std::string& text) {
    // The explicit length 3 keeps the NUL in the search set, where a plain literal would end
    // before it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

std::vector<uint8_t> WriteFastFile(std::span<const FastFileSubfile> subfiles) {
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    ByteWriter directory;
    uint64_t dataSize = 0;
    for (const FastFileSubfile& subfile : subfiles) {
        if (subfile.name.empty() || subfile.name.find('\0') != std::string::npos) return {};
        if (dataSize > kLimit || subfile.bytes.size() > kLimit - dataSize) return {};
        // The offset is the total before this subfile: lengths 5 and 3 give offsets 0 and 5.
        directory.U32(static_cast<uint32_t>(dataSize));
        directory.U32(static_cast<uint32_t>(subfile.bytes.size()));
        directory.PaddedString(subfile.name, 4);
        dataSize += subfile.bytes.size();
    }
    if (subfiles.size() > kLimit || directory.Size() > kLimit) return {};

    ByteWriter out;
    out.Bytes(kFastFileMagic, sizeof kFastFileMagic);
    out.U32(kFastFileVersion);
    out.U32(static_cast<uint32_t>(subfiles.size()));
    out.U32(static_cast<uint32_t>(directory.Size()));
    out.U32(static_cast<uint32_t>(dataSize));
    out.Bytes(directory.Buffer().data(), directory.Size());
    // Same order as the directory and no padding, or the stored offsets would point at the wrong
    // bytes.
    for (const FastFileSubfile& subfile : subfiles) out.Bytes(subfile.bytes.data(), subfile.bytes.size());
    return out.Take();
}

std::string WriteFastFileIndex(std::span<const FastFileIndexLine> lines, const std::string& comment) {
    std::string text;
    if (!comment.empty()) {
        // A comment line must not begin with a letter, or the reader would take it for an archive.
        if (HasLineBreakOrNul(comment)) return {};
        text += "; " + comment + "\r\n";
    }
    for (const FastFileIndexLine& line : lines) {
        // Two fields of 255 plus the ';' make 511, just the line limit, so the whole line needs no
        // check.
        if (line.prefix.empty() || !IsAsciiLetter(line.prefix.front()) ||
            line.prefix.find(';') != std::string::npos || HasLineBreakOrNul(line.prefix) ||
            HasLineBreakOrNul(line.fileName) || line.prefix.size() > kFastFileIndexFieldLimit ||
            line.fileName.size() > kFastFileIndexFieldLimit) {
            return {};
        }
        text += line.prefix + ";" + line.fileName + "\r\n";
    }
    return text;
}

}  // namespace kov::shell
