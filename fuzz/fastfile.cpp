// The fast-file readers on outside bytes: the index text, the archive image, and the archive loaded through
// the game's lookup and stdio-like calls.
#include "shell/core/fastfile.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "shell/core/dx_log.h"

using namespace kov;

namespace {

// Reads every byte of the subfile so the sanitizers see any read outside the data block.
uint32_t Touch(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += data[i];
    return sum;
}

// Loads the archive from a file as the game does, then looks up, opens, reads and seeks every subfile
// whose name can be listed under a prefix. Only archives that parsed clean get here, since a damaged
// listed archive ends the program by design.
void ExerciseThroughTheGame(const uint8_t* data, size_t size,
                            const std::vector<shell::FastFileDirectoryEntry>& entries) {
    platform::MemoryFileSystem files;
    const platform::Services previous =
        platform::Install(platform::Services{&files, nullptr, nullptr, nullptr});
    files.AddFile("fastfile\\fuzz.ffl", std::vector<uint8_t>(data, data + size));
    std::string index;
    std::set<char> prefixes;
    for (const auto& entry : entries) {
        const char first = entry.name.empty() ? '\0' : entry.name[0];
        if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) &&
            prefixes.insert(first).second) {
            index += std::string(1, first) + ";fuzz.ffl\r\n";
        }
    }
    files.AddFile(shell::kFastFileIndexPath, index);
    shell::ffInit(shell::kFastFileIndexPath, shell::kFastFileFolder);
    size_t step = 0;
    for (const auto& entry : entries) {
        if (!prefixes.count(entry.name.empty() ? '\0' : entry.name[0])) continue;
        size_t length = 0;
        if (const uint8_t* bytes = shell::ffFindSubfile(entry.name.c_str(), &length)) Touch(bytes, length);
        shell::SubfileHandle* handle = shell::ffopen(entry.name.c_str(), "rb");
        if (!handle) continue;
        uint8_t buffer[64];
        const long offset = static_cast<long>(entry.offset % 97) - 48;
        shell::ffseek(handle, offset, static_cast<int>(step % 4));
        while (shell::ffread(buffer, 1 + step % sizeof buffer, handle) > 0) {
        }
        shell::ffseek(handle, -static_cast<long>(entry.length), 2);
        shell::ffread(buffer, sizeof buffer, handle);
        if (++step % 2) shell::ffclose(handle);
    }
    if (step % 2) {
        shell::ffUnloadAlmostAll();
    }
    shell::ffUnloadAll();
    shell::ResetFastFiles();
    kov::shell::ResetDxLog();
    platform::Install(previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const shell::FastFileIndex index =
        shell::ParseFastFileIndex(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& line : index.lines) {
        if (line.prefix.empty() || line.prefix.size() > shell::kFastFileIndexFieldLimit) __builtin_trap();
    }

    shell::FastFile archive;
    if (archive.LoadFromImage({data, size}) != shell::FastFileError::None) return 0;
    shell::FastFileHeader header;
    shell::ReadFastFileHeader({data, size}, header);
    std::vector<shell::FastFileDirectoryEntry> entries;
    shell::ParseFastFileDirectory({data + shell::kFastFileHeaderSize, header.directorySize},
                                  header.entryCount, header.dataSize, entries);
    for (const auto& entry : entries) {
        size_t length = 0;
        if (const uint8_t* bytes = archive.FindSubfile(entry.name.c_str(), &length)) Touch(bytes, length);
    }
    ExerciseThroughTheGame(data, size, entries);
    return 0;
}
