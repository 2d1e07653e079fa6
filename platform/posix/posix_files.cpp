// POSIX files: unbuffered descriptors with 64-bit offsets, and case-insensitive resolution of game paths.
#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/path_rules.h"

namespace kov::platform {

namespace {

// Serves the game's case-insensitive paths from a folder tree on the host. SplitGamePath cuts a
// game path into components, ResolveComponents walks them down from root_, and the host path it
// builds goes to the system call that does the work. Game and host opens both end in
// OpenDescriptor, which hands the descriptor to a PosixFile that owns it. Failures come back as
// FileError values made from errno, which has to be read before another call can overwrite it. No
// lookup is kept between operations, so changes made on disk are seen by the next one.
static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

bool WantsWrite(OpenMode mode) {
    return mode != OpenMode::Read;
}

// Read-only as the game's own system sees it: no write bit for the owner (which also holds when the
// tests run as root, where access() would always allow), or a volume or folder that refuses writes.
bool HostReadOnly(const std::string& hostPath) {
    struct stat st;
    // A path that cannot be examined, such as a file still to be created, counts as writable, so
    // OpenDescriptor can go on and create it.
    if (::stat(hostPath.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IWUSR) == 0) return true;
    return ::access(hostPath.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

// Makes a finished rename survive a crash; a folder that cannot be synced is not an error.
void SyncFolderOf(const std::string& hostPath) {
    size_t slash = hostPath.rfind('/');
    // A rename is recorded in the folder, not in the file, so the folder is what gets synced:
    // "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Every name in a host folder except "." and ".."; false when the folder cannot be read.
bool ReadFolder(const std::string& hostFolder, std::vector<std::string>& names, int* error) {
    // Emptied first because ResolveComponents reuses one vector for each level it lists.
    names.clear();
    DIR* dir = ::opendir(hostFolder.c_str());
    if (!dir) {
        if (error) *error = errno;
        return false;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

// Owns its descriptor; a copy would close the same number twice, hence the deleted copies. The
// failed state is sticky: Fail sets it and nothing clears it, so a caller may do a run of reads
// and writes and ask Failed() once at the end.
class PosixFile final : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // The system may deliver less than asked, so this loops: a request for 10 bytes may arrive as
    // 4 and then 6. A short count therefore means end of file or an error, and Failed() tells the
    // two apart.
    size_t Read(void* buffer, size_t bytes) override {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < bytes) {
            ssize_t got = ::read(fd_, out + done, std::min<size_t>(bytes - done, SSIZE_MAX));
            if (got < 0) {
                if (errno == EINTR) continue;
                Fail(errno);
                break;
            }
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    size_t Write(const void* buffer, size_t bytes) override {
        const uint8_t* in = static_cast<const uint8_t*>(buffer);
        size_t done = 0;
        while (done < bytes) {
            ssize_t put = ::write(fd_, in + done, std::min<size_t>(bytes - done, SSIZE_MAX));
            if (put < 0) {
                if (errno == EINTR) continue;
                Fail(errno);
                break;
            }
            // No progress without an error would make this loop spin forever, so it is reported as
            // an I/O failure.
            if (put == 0) {
                Fail(EIO);
                break;
            }
            done += static_cast<size_t>(put);
        }
        return done;
    }

    // A failed seek is told only by the result; it does not mark the file as failed. Positions
    // past the end are accepted, and a later write there leaves a gap that reads as zeros.
    bool Seek(int64_t offset, SeekOrigin origin) override {
        int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
        return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
    }

    int64_t Tell() const override { return static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR)); }

    // Asks the descriptor, not the path, so the answer stays right if the file is renamed while
    // open, and the read position does not move.
    int64_t Size() const override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return -1;
        return static_cast<int64_t>(st.st_size);
    }

    bool Flush() override {
        if (::fsync(fd_) == 0) return true;
        // Pipes, terminals and some special files have nothing to sync.
        if (errno == EINVAL || errno == EROFS) return true;
        Fail(errno);
        return false;
    }

    bool Failed() const override { return failed_; }
    FileError LastError() const override { return error_; }

private:
    void Fail(int error) {
        failed_ = true;
        error_ = FileErrorFromErrno(error);
    }

    int fd_;
    bool failed_ = false;
    FileError error_ = FileError::None;
};

// With regularOnly, used for game paths, anything but a plain file is refused; host paths may also
// name terminals, pipes or devices. Folders are refused either way. The type is checked on the
// open descriptor, so what was checked is what will be read.
std::unique_ptr<File> OpenDescriptor(const std::string& hostPath, OpenMode mode, bool regularOnly,
                                     FileError* error) {
    auto fail = [&](FileError e) -> std::unique_ptr<File> {
        if (error) *error = e;
        return nullptr;
    };
    // A zero byte would end the C string early and open another file: "save", zero, ".txt" would
    // open "save".
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos) return fail(FileError::InvalidPath);
    // Must come before the open, since O_TRUNC would already have emptied the file.
    if (WantsWrite(mode) && HostReadOnly(hostPath)) return fail(FileError::AccessDenied);

    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::Write:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case OpenMode::ReadWrite:
            // Unlike Write and Append, this neither creates nor empties: a missing file ends as
            // NotFound.
            flags |= O_RDWR;
            break;
        case OpenMode::Append:
            // O_APPEND puts each write at the current end, wherever Seek left the position.
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
    }
    // Non-blocking only while opening, so a stray pipe in the tree cannot hang the game.
    int fd = ::open(hostPath.c_str(), flags | (regularOnly ? O_NONBLOCK : 0), 0666);
    if (fd < 0) return fail(FileErrorFromErrno(errno));

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // close() may change errno, so it is saved first.
        int saved = errno;
        ::close(fd);
        return fail(FileErrorFromErrno(saved));
    }
    if (S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return fail(FileError::AccessDenied);
    }
    // The present flags are read back and only O_NONBLOCK is taken out, which keeps O_APPEND in
    // force.
    if (regularOnly) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (error) *error = FileError::None;
    return std::make_unique<PosixFile>(fd);
}

}  // namespace

// Folds many system errors into the few the game knows. ENOTDIR joins NotFound because nothing can
// exist below a plain file; removing a folder that still has entries gives ENOTEMPTY and so
// AccessDenied.
FileError FileErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return FileError::None;
        case ENOENT:
        case ENOTDIR:
            return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
        case ENOTEMPTY:
            return FileError::AccessDenied;
        case EEXIST:
            return FileError::AlreadyExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::NoSpace;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
        case ELOOP:
            return FileError::InvalidPath;
        default:
            return FileError::Io;
    }
}

std::unique_ptr<File> OpenPosixFile(const std::string& hostPath, OpenMode mode, FileError* error) {
    return OpenDescriptor(hostPath, mode, false, error);
}

// Trailing slashes go, so "/data/game//" becomes "/data/game", while "/" alone stays.
// ResolveComponents and SpellingOnDisk rely on this when they add their own slash.
PosixFileSystem::PosixFileSystem(std::string rootFolder) : root_(std::move(rootFolder)) {
    if (root_.empty()) root_ = std::string(".");
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// A missing last component is still success: hostPath is then where it would be created, and
// exists is false. A missing folder before it is NotFound. With root "/g" and "Data/A.txt" asked
// for, where the disk has "data/a.txt", the stat of "/g/Data" fails, the listing supplies "data",
// and the next round ends at "/g/data/a.txt". On an error hostPath is left untouched.
FileError PosixFileSystem::ResolveComponents(const std::vector<std::string>& components,
                                             std::string& hostPath, bool* exists) const {
    // An empty start for "/" keeps the joined path from beginning with two slashes.
    std::string host = root_ == "/" ? "" : root_;
    bool found = true;
    std::vector<std::string> names;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        bool last = i + 1 == components.size();
        std::string candidate = host + "/" + component;
        struct stat st;
        // The exact spelling wins and saves reading the folder, which also settles the choice
        // where names differ only in case.
        if (::stat(candidate.c_str(), &st) == 0) {
            host = std::move(candidate);
            continue;
        }
        int statError = errno;
        if (statError != ENOENT) {
            // A file standing where a folder is expected hides everything below it.
            if (statError == ENOTDIR) return FileError::NotFound;
            return FileErrorFromErrno(statError);
        }
        int folderError = 0;
        std::string folder = host.empty() ? "/" : host;
        if (!ReadFolder(folder, names, &folderError)) {
            return folderError == ENOTDIR ? FileError::NotFound : FileErrorFromErrno(folderError);
        }
        std::ptrdiff_t pick = PickName(names, component);
        if (pick >= 0) {
            host += "/" + names[static_cast<size_t>(pick)];
        } else if (last) {
            // A new file keeps the spelling the caller gave, inside folders spelled as on disk.
            host = std::move(candidate);
            found = false;
        } else {
            return FileError::NotFound;
        }
    }
    hostPath = host.empty() ? "/" : host;
    if (exists) {
        // A name picked from a listing may still be a dangling link.
        struct stat st;
        *exists = found && ::stat(hostPath.c_str(), &st) == 0;
    }
    return FileError::None;
}

FileError PosixFileSystem::Resolve(std::string_view path, std::string& hostPath, bool* exists) const {
    std::vector<std::string> components;
    if (FileError e = SplitGamePath(path, components); e != FileError::None) return e;
    return ResolveComponents(components, hostPath, exists);
}

std::string PosixFileSystem::SpellingOnDisk(std::string_view path) {
    std::string host;
    const std::string prefix = root_ == "/" ? "/" : root_ + "/";
    // The root folder itself, "/g" against the prefix "/g/", fails this test and is left to the
    // base class.
    if (Resolve(path, host) != FileError::None || host.compare(0, prefix.size(), prefix) != 0)
        return FileSystem::SpellingOnDisk(path);
    return host.substr(prefix.size());
}

std::unique_ptr<File> PosixFileSystem::Open(std::string_view path, OpenMode mode, FileError* error) {
    std::string host;
    // Existence is not asked for: a missing file passes through, and the open mode decides whether
    // it is created or reported as NotFound.
    if (FileError e = Resolve(path, host); e != FileError::None) {
        if (error) *error = e;
        return nullptr;
    }
    return OpenDescriptor(host, mode, true, error);
}

bool PosixFileSystem::Exists(std::string_view path) {
    std::string host;
    bool exists = false;
    return Resolve(path, host, &exists) == FileError::None && exists;
}

bool PosixFileSystem::IsDirectory(std::string_view path) {
    std::string host;
    bool exists = false;
    if (Resolve(path, host, &exists) != FileError::None || !exists) return false;
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::IsReadOnly(std::string_view path) {
    std::string host;
    bool exists = false;
    if (Resolve(path, host, &exists) != FileError::None || !exists) return false;
    return HostReadOnly(host);
}

FileError PosixFileSystem::Remove(std::string_view path) {
    std::vector<std::string> components;
    if (FileError e = SplitGamePath(path, components); e != FileError::None) return e;
    // The game folder itself is never removed.
    if (components.empty()) return FileError::AccessDenied;
    std::string host;
    bool exists = false;
    if (FileError e = ResolveComponents(components, host, &exists); e != FileError::None) return e;
    if (!exists) return FileError::NotFound;
    // POSIX lets a read-only file be unlinked if its folder is writable, so the refusal has to be
    // made here.
    if (HostReadOnly(host)) return FileError::AccessDenied;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return FileErrorFromErrno(errno);
    int result = S_ISDIR(st.st_mode) ? ::rmdir(host.c_str()) : ::unlink(host.c_str());
    return result == 0 ? FileError::None : FileErrorFromErrno(errno);
}

FileError PosixFileSystem::Replace(std::string_view from, std::string_view to) {
    std::vector<std::string> fromComponents, toComponents;
    if (FileError e = SplitGamePath(from, fromComponents); e != FileError::None) return e;
    if (FileError e = SplitGamePath(to, toComponents); e != FileError::None) return e;
    std::string hostFrom, hostTo;
    bool fromExists = false, toExists = false;
    if (FileError e = ResolveComponents(fromComponents, hostFrom, &fromExists); e != FileError::None)
        return e;
    if (FileError e = ResolveComponents(toComponents, hostTo, &toExists); e != FileError::None) return e;
    if (!fromExists) return FileError::NotFound;
    // The game folder neither moves nor is moved over.
    if (fromComponents.empty() || toComponents.empty()) return FileError::AccessDenied;
    if (toExists && HostReadOnly(hostTo)) return FileError::AccessDenied;
    struct stat fromStat, toStat;
    if (toExists && ::stat(hostFrom.c_str(), &fromStat) == 0 && ::stat(hostTo.c_str(), &toStat) == 0) {
        // Both names lead to one file, for instance when they differ only in case and resolve to
        // the same entry. Nothing is renamed, and the spelling on disk stays.
        if (fromStat.st_dev == toStat.st_dev && fromStat.st_ino == toStat.st_ino) return FileError::None;
        // Files and folders only replace their own kind, and a folder only an empty one.
        if (S_ISDIR(fromStat.st_mode) != S_ISDIR(toStat.st_mode)) return FileError::AccessDenied;
    }
    // rename() swaps the target in one step, so another reader finds either the old file or the
    // new one.
    if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return FileErrorFromErrno(errno);
    SyncFolderOf(hostTo);
    return FileError::None;
}

FileError PosixFileSystem::MakeDirectory(std::string_view path) {
    std::string host;
    bool exists = false;
    // Makes one level only: a missing parent already comes back from here as NotFound.
    if (FileError e = Resolve(path, host, &exists); e != FileError::None) return e;
    if (exists) return FileError::AlreadyExists;
    return ::mkdir(host.c_str(), 0777) == 0 ? FileError::None : FileErrorFromErrno(errno);
}

uint64_t PosixFileSystem::FreeSpace(std::string_view path) {
    std::string host = root_;
    if (!path.empty()) {
        bool exists = false;
        if (Resolve(path, host, &exists) != FileError::None) return kUnknownFreeSpace;
        if (!exists) {
            // A file still to be made: its folder holds the space.
            size_t slash = host.rfind('/');
            host = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
        }
    }
    struct statvfs vfs;
    if (::statvfs(host.c_str(), &vfs) != 0) return kUnknownFreeSpace;
    // f_bavail counts in f_frsize units; f_bsize stands in where that is zero. 1000 blocks of 4096
    // give 4096000 bytes.
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t blocks = vfs.f_bavail;
    // Saturate just below the "unknown" value rather than wrap.
    if (unit != 0 && blocks > (kUnknownFreeSpace - 1) / unit) return kUnknownFreeSpace - 1;
    return blocks * unit;
}

bool PosixFileSystem::LastWriteTime(std::string_view path, int64_t& unixMilliseconds) {
    unixMilliseconds = 0;
    std::string host;
    bool exists = false;
    if (Resolve(path, host, &exists) != FileError::None || !exists) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The nanoseconds are never negative, so times before 1970 round down too: -1 s and 250000000
    // ns give -750.
    unixMilliseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

std::vector<std::string> PosixFileSystem::List(std::string_view pattern) {
    std::vector<std::string> components;
    if (SplitGamePath(pattern, components) != FileError::None || components.empty()) return {};
    // Only the last component is a pattern; those before it must name an existing folder.
    std::string wildcard = std::move(components.back());
    components.pop_back();
    std::string folder;
    bool exists = false;
    if (ResolveComponents(components, folder, &exists) != FileError::None || !exists) return {};

    std::vector<std::string> names, matches;
    if (!ReadFolder(folder, names, nullptr)) return {};
    for (std::string& name : names) {
        if (WildcardMatch(wildcard, name)) matches.push_back(std::move(name));
    }
    // Folders are read in no fixed order. Sorting makes the result repeatable, by byte value, so
    // "B" comes before "a".
    std::sort(matches.begin(), matches.end());
    return matches;
}

// Host paths skip the resolution: case matters, and a relative path starts at the working
// directory, not at root_.
std::unique_ptr<File> PosixFileSystem::OpenHost(const std::string& hostPath, OpenMode mode,
                                                FileError* error) {
    return OpenDescriptor(hostPath, mode, false, error);
}

}  // namespace kov::platform
