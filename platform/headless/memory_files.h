// Game files in memory: the same path rules as the real tree, with faults to inject and a record
// of every call, so tests can see what the game asked and how it copes with failures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kov::platform {

const char* OpenModeName(OpenMode mode);

// One call the file system was asked, as asked (unresolved spelling).
struct FileCall {
    std::string operation;  // "Open", "Exists", "IsDirectory", "IsReadOnly", "Remove", "Replace",
                            // "MakeDirectory", "FreeSpace", "List", "LastWriteTime", "OpenHost"
    std::string path;
    std::string detail;  // the mode of an open, the target of a replace
    FileError result = FileError::None;
};

class MemoryFileSystem final : public FileSystem {
public:
    // Memory files refuse to grow past this, as a full disk would.
    static constexpr int64_t kMaxFileSize = int64_t{1} << 30;

    MemoryFileSystem();
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    // Set-up for tests, not recorded: the exact spellings given, so a test can lay out names that
    // differ only in case. False when a file stands where a folder must go.
    bool AddFile(std::string_view path, std::string_view contents);
    bool AddFile(std::string_view path, const std::vector<uint8_t>& contents);
    bool AddDirectory(std::string_view path);
    bool SetReadOnly(std::string_view path, bool readOnly = true);
    bool AddHostFile(const std::string& hostPath, std::string_view contents);

    // Inspection, resolved as the game resolves; nullopt for a missing file or a folder.
    std::optional<std::string> Contents(std::string_view path) const;
    std::optional<std::string> HostContents(const std::string& hostPath) const;
    // Every file of the game tree in its stored spelling ("kov_rifs/level.rif"), sorted.
    std::vector<std::string> AllFiles() const;

    // Faults, each used once. A write fault accepts bytesAccepted bytes of the failing write first.
    void FailNextOpen(std::string_view path, FileError error);
    void FailNextWrite(FileError error, size_t bytesAccepted = 0);
    void FailNextRead(FileError error);
    void FailNextFlush(FileError error);
    void FailNextReplace(FileError error);
    void SetFreeSpace(uint64_t bytes);
    // The clock memory files are stamped with when written (milliseconds since 1970 UTC); it moves on one
    // millisecond with every stamp, so later writes are always newer. And one file's time, set outright.
    void SetWriteClock(int64_t unixMilliseconds);
    bool SetLastWriteTime(std::string_view path, int64_t unixMilliseconds);

    std::vector<FileCall> Calls() const;
    size_t CountCalls(std::string_view operation) const;
    void ClearCalls();

    std::unique_ptr<File> Open(std::string_view path, OpenMode mode, FileError* error = nullptr) override;
    bool Exists(std::string_view path) override;
    bool IsDirectory(std::string_view path) override;
    bool IsReadOnly(std::string_view path) override;
    FileError Remove(std::string_view path) override;
    FileError Replace(std::string_view from, std::string_view to) override;
    FileError MakeDirectory(std::string_view path) override;
    uint64_t FreeSpace(std::string_view path) override;
    std::vector<std::string> List(std::string_view pattern) override;
    bool LastWriteTime(std::string_view path, int64_t& unixMilliseconds) override;
    std::unique_ptr<File> OpenHost(const std::string& hostPath, OpenMode mode,
                                   FileError* error = nullptr) override;

    struct Store;

private:
    // Shared with open files, which may outlive the file system.
    std::shared_ptr<Store> store_;
};

}  // namespace kov::platform
