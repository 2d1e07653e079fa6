// Game files on a real tree: game paths resolved case-insensitively below one root folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kov::platform {

// The FileError an errno value stands for.
FileError FileErrorFromErrno(int error);

// Opens a host path with POSIX calls; shared by the file system and the settings file.
std::unique_ptr<File> OpenPosixFile(const std::string& hostPath, OpenMode mode, FileError* error = nullptr);

class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(std::string rootFolder);

    const std::string& Root() const { return root_; }

    // The host path a game path names. Each component takes the exact spelling when the tree has
    // it, else the case-insensitive match (see PickName); a missing last component keeps the given
    // spelling, so new files land beside their siblings; a missing folder on the way is NotFound.
    FileError Resolve(std::string_view path, std::string& hostPath, bool* exists = nullptr) const;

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
    std::string SpellingOnDisk(std::string_view path) override;
    std::unique_ptr<File> OpenHost(const std::string& hostPath, OpenMode mode,
                                   FileError* error = nullptr) override;

private:
    FileError ResolveComponents(const std::vector<std::string>& components, std::string& hostPath,
                                bool* exists) const;

    std::string root_;
};

}  // namespace kov::platform
