// Files: game paths ("\" or "/" separators, any letter case) resolved against a real tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kov::platform {

enum class FileError {
    None,
    NotFound,
    OutsideRoot,  // "..", an absolute path or a drive letter: refused, never resolved
    InvalidPath,  // empty, or a component the host cannot hold
    AccessDenied,
    AlreadyExists,
    NoSpace,
    Io,
};

const char* FileErrorText(FileError error);

// What FreeSpace answers when the query fails, so callers can tell "unknown" from "full".
inline constexpr uint64_t kUnknownFreeSpace = UINT64_MAX;

enum class OpenMode {
    Read,       // existing file, read only
    Write,      // create or truncate, write only
    ReadWrite,  // existing file, read and write
    Append,     // create if missing, writes go to the end
};

enum class SeekOrigin { Begin, Current, End };

class File {
public:
    virtual ~File() = default;
    // Short counts mean end of file or an error; Failed() tells which.
    virtual size_t Read(void* buffer, size_t bytes) = 0;
    virtual size_t Write(const void* buffer, size_t bytes) = 0;
    virtual bool Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
    // Pushes written bytes to the disk itself, so a rename that follows cannot expose a short file.
    virtual bool Flush() = 0;
    virtual bool Failed() const = 0;
    // Why the handle failed (for example NoSpace); None while it has not.
    virtual FileError LastError() const { return Failed() ? FileError::Io : FileError::None; }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Game paths, relative to the game folder.
    virtual std::unique_ptr<File> Open(std::string_view path, OpenMode mode, FileError* error = nullptr) = 0;
    virtual bool Exists(std::string_view path) = 0;
    virtual bool IsDirectory(std::string_view path) = 0;
    // A read-only file cannot be opened for writing, removed or replaced, as on the game's own system.
    virtual bool IsReadOnly(std::string_view path) = 0;
    virtual FileError Remove(std::string_view path) = 0;
    // Renames from over to, replacing to when it exists; the step that makes a write atomic.
    virtual FileError Replace(std::string_view from, std::string_view to) = 0;
    virtual FileError MakeDirectory(std::string_view path) = 0;
    // Bytes free to the user on the volume holding path; kUnknownFreeSpace when the system cannot tell.
    virtual uint64_t FreeSpace(std::string_view path) = 0;
    // Names (not paths) in the folder of pattern whose last component matches the wildcard
    // ('*' and '?', case-insensitive), sorted.
    virtual std::vector<std::string> List(std::string_view pattern) = 0;
    // When the file was last written, in milliseconds since 1970-01-01 UTC; false for a missing file
    // or a folder (and on a system that cannot tell).
    virtual bool LastWriteTime(std::string_view path, int64_t& unixMilliseconds) {
        (void)path;
        unixMilliseconds = 0;
        return false;
    }

    // How a game path is spelt where it is kept, relative to the game folder, for messages: "/" between
    // components and, where the folder has it, the file's own spelling ("kov_rifs/demo.rif").
    virtual std::string SpellingOnDisk(std::string_view path);

    // Host paths the program forms itself (temporary folder, config folder); never outside input.
    virtual std::unique_ptr<File> OpenHost(const std::string& hostPath, OpenMode mode,
                                           FileError* error = nullptr) = 0;
};

// Splits a game path into its components, refusing anything that climbs out of the game folder.
// "." components are dropped; both separators are accepted.
FileError SplitGamePath(std::string_view path, std::vector<std::string>& components);

// Case-insensitive wildcard match of one name ('*' any run, '?' one character).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Writes the whole block to an open file, going on after short writes; false when a write makes no
// progress or the file reports a failure. Flushing is the caller's.
bool WriteAll(File& file, const void* data, size_t size);

// Whole-file helpers over any FileSystem.
bool ReadWholeFile(FileSystem& fs, std::string_view path, std::vector<uint8_t>& out,
                   FileError* error = nullptr);
// Writes a temporary file beside path and renames it over path; on failure the old file stays whole.
FileError WriteFileAtomically(FileSystem& fs, std::string_view path, const void* data, size_t size);

}  // namespace kov::platform
