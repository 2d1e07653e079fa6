// Fast files: "RFFL" archives of many small data files, loaded whole on the first request below their folder.
//
// The index "fastfile\ffinfo.txt" says which archive serves which folder prefix. Files inside archives
// (subfiles) are found by name (ffFindSubfile) or read through a small stdio-like interface (ffopen, ffread,
// ffseek, ffclose); a caller that finds nothing falls back to the ordinary files. Archives are released at
// level boundaries and reload on demand; those whose prefix begins with an upper-case letter survive the
// partial release. Main thread only.
//
// "RFFL" layout (all numbers 32-bit little-endian):
//   0   magic "RFFL"        4   version, 0
//   8   entry count         12  directory size D     16  data size
//   20  directory: per entry its offset in the data block, its length, its NUL-terminated name, then
//       padding so that the next entry starts at a multiple of 4 from the directory's start
//   20 + D  the data block
// Every entry is checked before the archive is used: offset and length inside the data block, the name
// terminated inside the directory. A damaged archive is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/list.h"

namespace kov::shell {

inline constexpr char kFastFileMagic[4] = {'R', 'F', 'F', 'L'};
inline constexpr uint32_t kFastFileVersion = 0;
inline constexpr size_t kFastFileHeaderSize = 20;
inline constexpr int kFastFileBucketCount = 256;
// Index lines longer than this (terminator not counted) are ignored whole; so are lines whose prefix or
// archive name is longer than kFastFileIndexFieldLimit.
inline constexpr size_t kFastFileIndexLineLimit = 511;
inline constexpr size_t kFastFileIndexFieldLimit = 255;

inline constexpr const char* kFastFileIndexPath = "fastfile\\ffinfo.txt";
inline constexpr const char* kFastFileFolder = "fastfile\\";

// Bits of SubfileHandle::flags.
inline constexpr uint32_t kSubfileEndOfFile = 1;
inline constexpr uint32_t kSubfileError = 2;
inline constexpr uint32_t kSubfileOwnsData = 4;

// The bucket of a name: the sum of its characters in upper case, modulo 256. '/' counts as '\', since game
// paths may use either separator and names compare the same way.
uint32_t HashFastFileName(const char* name);

// Name comparison of the fast files: ASCII letters without case, '/' equal to '\'.
bool FastFileNamesEqual(std::string_view a, std::string_view b);

// Why an archive was refused. The texts are the program's own fatal messages.
enum class FastFileError : uint8_t {
    None,
    ShortRead,     // "Could not write the correct number of bytes"
    BadMagic,      // "Incorrect file type"
    BadVersion,    // "Version not supported"
    BadDirectory,  // "Damaged fast file directory"
};
const char* FastFileErrorText(FastFileError error);

struct FastFileHeader {
    uint32_t version = 0;
    uint32_t entryCount = 0;
    uint32_t directorySize = 0;
    uint32_t dataSize = 0;
};

// The five header words from the first 20 bytes of `bytes`.
FastFileError ReadFastFileHeader(std::span<const uint8_t> bytes, FastFileHeader& header);

// One directory entry as stored.
struct FastFileDirectoryEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t length = 0;
    bool operator==(const FastFileDirectoryEntry&) const = default;
};

// The `entryCount` entries of a directory, each checked against the directory's bounds and a data block of
// `dataSize` bytes. BadDirectory (and no entries) when any entry is damaged.
FastFileError ParseFastFileDirectory(std::span<const uint8_t> directory, uint32_t entryCount,
                                     uint32_t dataSize, std::vector<FastFileDirectoryEntry>& entries);

// One subfile of a loaded archive.
struct FastFileEntry {
    std::string name;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// One loaded archive.
class FastFile {
public:
    explicit FastFile(std::string path = {});
    ~FastFile();
    FastFile(const FastFile&) = delete;
    FastFile& operator=(const FastFile&) = delete;

    // Reads the archive at the path (a new path first replaces the stored one). A file that cannot be
    // opened, or that is short, of another type or version, or damaged, ends the program.
    void Load(const char* newPath = nullptr);

    // The archive from an image of its whole file in memory, with the same checks as Load; on an error the
    // archive is left empty and the error returned.
    FastFileError LoadFromImage(std::span<const uint8_t> image);

    // Frees the data block and empties every bucket.
    void Clear();

    // The bytes of the subfile of that name (ignoring case), its length through `length` when given; null
    // when the archive has none.
    const uint8_t* FindSubfile(const char* name, size_t* length = nullptr) const;

    const std::string& Path() const { return path_; }
    size_t DataSize() const { return dataSize_; }
    int EntryCount() const { return entryCount_; }

    // Set when the index prefix that loaded it begins with an upper-case letter: it survives
    // ffUnloadAlmostAll.
    bool keep = false;

private:
    // Takes over `data` (from AllocateMem) and adds the directory's entries; on an error frees it.
    FastFileError Adopt(uint8_t* data, const FastFileHeader& header, std::span<const uint8_t> directory);

    std::string path_;
    uint8_t* data_ = nullptr;
    size_t dataSize_ = 0;
    int entryCount_ = 0;
    List<FastFileEntry> buckets_[kFastFileBucketCount];
};

// One describing line of the index.
struct FastFileInfo {
    size_t prefixLength = 0;
    std::string prefix;
    std::string path;  // the fast-file folder followed by the archive's file name
};

// A describing line as read: the folder prefix and the archive's file name.
struct FastFileIndexLine {
    std::string prefix;
    std::string fileName;
    bool operator==(const FastFileIndexLine&) const = default;
};

struct FastFileIndex {
    std::vector<FastFileIndexLine> lines;
    int ignoredLongLines = 0;  // lines over the limits, left out whole
};

// The describing lines of an index file's text: lines end at LF (a CR before it is dropped; text after a
// NUL on a line is ignored); a line whose first character is a letter is "prefix;file name", or a prefix
// alone (empty file name) when it has no ';'. Other lines are ignored.
FastFileIndex ParseFastFileIndex(std::string_view text);

// One open subfile.
struct SubfileHandle {
    const uint8_t* data = nullptr;
    const uint8_t* cursor = nullptr;
    size_t size = 0;
    size_t position = 0;
    size_t remaining = 0;
    uint32_t flags = 0;
};

// Empties the index and reads it again: 1, or 0 when the index file cannot be opened. Over-long lines are
// reported to the debug log and ignored.
int ffInit(const char* indexPath, const char* fastFileFolder);

// The bytes of the subfile at that path, from the loaded archives first and then from archives whose
// prefix starts the path (each loaded once); its length through `length` when given. Null when none
// holds it.
const uint8_t* ffFindSubfile(const char* path, size_t* length = nullptr);

// A new handle on the subfile; null for any mode not starting with "rb", and null with errno ENOENT when
// no archive holds the path.
SubfileHandle* ffopen(const char* path, const char* mode);

// Copies at most the bytes remaining; a short read sets the end-of-file flag. Returns the bytes copied.
size_t ffread(void* destination, size_t bytes, SubfileHandle* handle);

// 0, or 1 on an error: a target outside 0..size sets the error flag and errno EDOM, an unknown whence
// (0 start, 1 position, 2 end) sets the error flag and errno EINVAL. Success clears end of file.
int ffseek(SubfileHandle* handle, long offset, int whence);

// Frees the handle (and its data when it owns it). A handle that is not open ends the program.
void ffclose(SubfileHandle* handle);

// Closes every open handle and releases every archive; returns how many handles were still open.
int ffUnloadAll();

// Closes every open handle and releases the archives without the keep flag; returns how many handles were
// still open.
int ffUnloadAlmostAll();

// Loads the archive of an index entry (reported to the debug log) and returns it; the caller owns it.
FastFile* LoadFastFileFor(const FastFileInfo* info);

// Inspection, for tests and diagnostics.
int CountFastFileIndexEntries();
const FastFileInfo* GetFastFileIndexEntry(int index);
std::vector<std::string> LoadedFastFilePaths();
int CountOpenSubfiles();

// Closes every handle, releases every archive and empties the index.
void ResetFastFiles();

}  // namespace kov::shell
