/*
 * Serves named subfiles out of archives that are held whole in memory. ffInit reads a text index
 * that ties path prefixes to archive files; ffopen searches the loaded archives first, then loads
 * those whose prefix matches, on demand. A handle is a cursor into its archive's memory, so reads
 * copy from there and touch no disk. The index, archives and open handles live in one shared
 * state, and handles must be closed before their archives are deleted. A load failure on the
 * on-demand path ends the program through the fatal error functions.
 */
#include "shell/core/fastfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "shell/core/fail.h"
#include "shell/core/memory.h"
#include "shell/core/text.h"

namespace kov::shell {
namespace {

// Both the hash and the comparison go through this fold, so "data/a" and "data\a" count as one
// name. If only one of them folded, equal names could land in different buckets and not be found.
char FoldFastFileChar(char c) {
    return c == '/' ? '\\' : UpperCase(c);
}

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// The index, the entries whose archive is loaded, the archives in load order and the open subfiles.
struct FastFileState {
    // Owns its entries; loadedEntries only borrows pointers from it.
    List<FastFileInfo*> index;
    List<FastFileInfo*> loadedEntries;
    // Owns the archives. ffFindSubfile searches them in this order, so the one loaded earliest
    // wins when two hold the same name.
    List<FastFile*> archives;
    List<SubfileHandle*> openHandles;

    // At exit, releases what is still loaded so leak checks see only real leaks.
    ~FastFileState() {
        for (SubfileHandle* handle : openHandles) {
            if (handle->flags & kSubfileOwnsData) DeallocateMem(const_cast<uint8_t*>(handle->data));
            delete handle;
        }
        for (FastFile* archive : archives) delete archive;
        for (FastFileInfo* info : index) delete info;
    }
};

FastFileState& State() {
    static FastFileState state;
    return state;
}

void EmptyIndex(FastFileState& s) {
    // Must come first: these pointers refer to the entries deleted below and would be left
    // dangling.
    s.loadedEntries.Clear();
    while (s.index.Count() > 0) {
        FastFileInfo* info = s.index.GetLastEntry();
        s.index.DeleteLastEntry();
        delete info;
    }
}

// ffclose takes the handle off the list, so the count falls with each pass and the loop ends.
void CloseAllHandles(FastFileState& s) {
    while (s.openHandles.Count() > 0) ffclose(s.openHandles.GetFirstEntry());
}

void DeleteArchives(FastFileState& s, bool keepMarked) {
    for (List<FastFile*>::Iterator it(s.archives); !it.Done();) {
        FastFile* archive = it.Current();
        if (keepMarked && archive->keep) {
            it.Next();
            continue;
        }
        // There is no Next after this, as the loop relies on DeleteCurrent to move the iterator to
        // the following entry.
        it.DeleteCurrent();
        delete archive;
    }
}

bool PrefixMatches(const std::string& prefix, const char* path) {
    const size_t length = std::strlen(path);
    if (length < prefix.size()) return false;
    return FastFileNamesEqual(prefix, std::string_view(path, prefix.size()));
}

// Compares archive paths and not entry pointers, because several prefixes may name the same
// archive, which should be loaded once.
bool ArchiveAlreadyLoaded(const FastFileState& s, const FastFileInfo* info) {
    for (const FastFileInfo* loaded : s.loadedEntries) {
        if (FastFileNamesEqual(loaded->path, info->path)) return true;
    }
    return false;
}

// Reads exactly `bytes` bytes, looping over short reads of the platform file.
bool ReadExactly(platform::File& file, void* destination, size_t bytes) {
    auto* out = static_cast<uint8_t*>(destination);
    size_t got = 0;
    while (got < bytes) {
        const size_t n = file.Read(out + got, bytes - got);
        // A read of 0 bytes means no more is coming; without this exit the loop would not end on a
        // truncated file.
        if (n == 0) return false;
        got += n;
    }
    return true;
}

// The directory and data of a header fit in the bytes after the header.
bool BodyFits(const FastFileHeader& header, uint64_t bodySize) {
    // Widened to 64 bits before adding: in 32 bits, 0xFFFFFFFF + 1 would wrap to 0 and pass the
    // test.
    return uint64_t{header.directorySize} + uint64_t{header.dataSize} <= bodySize;
}

}  // namespace

// Adds up the folded bytes and takes the remainder, so "AB" sums to 65 + 66 = 131 before the
// modulo. The uint8_t cast keeps characters above 127 from being added as negative numbers.
uint32_t HashFastFileName(const char* name) {
    uint32_t sum = 0;
    for (const char* c = name; *c; ++c) sum += static_cast<uint8_t>(FoldFastFileChar(*c));
    return sum % kFastFileBucketCount;
}

bool FastFileNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldFastFileChar(a[i]) != FoldFastFileChar(b[i])) return false;
    }
    return true;
}

const char* FastFileErrorText(FastFileError error) {
    switch (error) {
        case FastFileError::None:
            return "No error";
        case FastFileError::ShortRead:
            return "Could not write the correct number of bytes";
        case FastFileError::BadMagic:
            return "Incorrect file type";
        case FastFileError::BadVersion:
            return "Version not supported";
        case FastFileError::BadDirectory:
            return "Damaged fast file directory";
    }
    return "Unknown fast file error";
}

FastFileError ReadFastFileHeader(std::span<const uint8_t> bytes, FastFileHeader& header) {
    ByteReader reader(bytes);
    char magic[4];
    reader.Bytes(magic, sizeof magic);
    header.version = reader.U32();
    header.entryCount = reader.U32();
    header.directorySize = reader.U32();
    header.dataSize = reader.U32();
    // Tested before the magic is compared, since a short input may leave those bytes unfilled.
    if (!reader.Ok()) return FastFileError::ShortRead;
    if (std::memcmp(magic, kFastFileMagic, sizeof magic) != 0) return FastFileError::BadMagic;
    if (header.version != kFastFileVersion) return FastFileError::BadVersion;
    return FastFileError::None;
}

FastFileError ParseFastFileDirectory(std::span<const uint8_t> directory, uint32_t entryCount,
                                     uint32_t dataSize, std::vector<FastFileDirectoryEntry>& entries) {
    entries.clear();
    // The directory's end is found by the walk alone: every entry but the last takes at least 12 bytes,
    // the last as few as 9 (a name of 0 to 2 characters with no padding after it). A count the directory
    // cannot hold ends the walk at its end, so only what it can hold is reserved.
    entries.reserve(std::min<size_t>(entryCount, directory.size() / 12 + 1));
    size_t start = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (start > directory.size() || directory.size() - start < 8) {
            entries.clear();
            return FastFileError::BadDirectory;
        }
        ByteReader reader(directory.subspan(start));
        FastFileDirectoryEntry entry;
        entry.offset = reader.U32();
        entry.length = reader.U32();
        const size_t nameRoom = directory.size() - start - 8;
        entry.name = reader.TerminatedString(nameRoom);
        // An empty subfile at the very end passes, as offset may equal dataSize when length is 0.
        // On any failure the list is cleared, so callers do not see half a directory.
        if (!reader.Ok() || uint64_t{entry.offset} + uint64_t{entry.length} > dataSize) {
            entries.clear();
            return FastFileError::BadDirectory;
        }
        // The next entry starts at (start + 12 + name length) rounded down to a multiple of 4.
        start = (start + 12 + entry.name.size()) & ~size_t{3};
        // start was advanced before this move, because it needs the name's length. For a 5
        // character name at 0 the next entry is at 17 & ~3 = 16: 8 bytes of fields, 5 of name and
        // 1 terminator make 14, then 2 of padding.
        entries.push_back(std::move(entry));
    }
    return FastFileError::None;
}

FastFile::FastFile(std::string path) : path_(std::move(path)) {}

FastFile::~FastFile() {
    Clear();
}

// The bucket entries point into data_, so they have to go together with it. The path stays, which
// lets Load(nullptr) read the same file again.
void FastFile::Clear() {
    if (data_) DeallocateMem(data_);
    data_ = nullptr;
    dataSize_ = 0;
    entryCount_ = 0;
    for (List<FastFileEntry>& bucket : buckets_) bucket.Clear();
}

// Takes ownership of data even when it fails, in which case it frees the block; the caller must
// not free it again. The object has to be cleared beforehand, as data_ is overwritten without a
// release.
FastFileError FastFile::Adopt(uint8_t* data, const FastFileHeader& header,
                              std::span<const uint8_t> directory) {
    std::vector<FastFileDirectoryEntry> entries;
    const FastFileError error =
        ParseFastFileDirectory(directory, header.entryCount, header.dataSize, entries);
    if (error != FastFileError::None) {
        DeallocateMem(data);
        return error;
    }
    data_ = data;
    dataSize_ = header.dataSize;
    for (FastFileDirectoryEntry& e : entries) {
        FastFileEntry entry;
        entry.data = data_ + e.offset;
        entry.length = e.length;
        entry.name = std::move(e.name);
        buckets_[HashFastFileName(entry.name.c_str())].AddEntry(entry);
    }
    entryCount_ = static_cast<int>(entries.size());
    return FastFileError::None;
}

void FastFile::Load(const char* newPath) {
    if (newPath) path_ = newPath;
    platform::FileError openError = platform::FileError::None;
    std::unique_ptr<platform::File> file =
        platform::Files().Open(path_, platform::OpenMode::Read, &openError);
    if (!file) FatalErrorWithSystemText(path_.c_str(), platform::FileErrorText(openError));
    Clear();

    // Does not return, since FatalErrorWithSystemText ends the program; the code after each check
    // can rely on success.
    const auto fail = [this](FastFileError error) {
        FatalErrorWithSystemText(path_.c_str(), FastFileErrorText(error));
    };

    uint8_t headerBytes[kFastFileHeaderSize];
    if (!ReadExactly(*file, headerBytes, sizeof headerBytes)) fail(FastFileError::ShortRead);
    FastFileHeader header;
    const FastFileError headerError = ReadFastFileHeader(headerBytes, header);
    if (headerError != FastFileError::None) fail(headerError);

    // Sizes are checked against the file before anything is allocated for them.
    const int64_t fileSize = file->Size();
    // The size is compared with the header first, because the unsigned subtraction on the next
    // line would wrap for a smaller file.
    if (fileSize < static_cast<int64_t>(kFastFileHeaderSize) ||
        !BodyFits(header, static_cast<uint64_t>(fileSize) - kFastFileHeaderSize)) {
        fail(FastFileError::ShortRead);
    }

    std::vector<uint8_t> directory(header.directorySize);
    if (!ReadExactly(*file, directory.data(), directory.size())) fail(FastFileError::ShortRead);
    auto* data = static_cast<uint8_t*>(AllocateMem(header.dataSize));
    if (!data) FatalErrorWithSystemText(path_.c_str(), "Not enough memory for the fast file");
    if (!ReadExactly(*file, data, header.dataSize)) {
        DeallocateMem(data);
        fail(FastFileError::ShortRead);
    }
    file.reset();

    const FastFileError error = Adopt(data, header, directory);
    if (error != FastFileError::None) fail(error);
}

// Works like Load but reports errors to the caller instead of ending the program. The data is
// copied, so the image need not outlive the call.
FastFileError FastFile::LoadFromImage(std::span<const uint8_t> image) {
    Clear();
    FastFileHeader header;
    const FastFileError headerError = ReadFastFileHeader(image, header);
    if (headerError != FastFileError::None) return headerError;
    if (!BodyFits(header, image.size() - kFastFileHeaderSize)) return FastFileError::ShortRead;
    const std::span<const uint8_t> directory = image.subspan(kFastFileHeaderSize, header.directorySize);
    const std::span<const uint8_t> body =
        image.subspan(kFastFileHeaderSize + header.directorySize, header.dataSize);
    auto* data = static_cast<uint8_t*>(AllocateMem(header.dataSize));
    if (!data) return FastFileError::ShortRead;
    if (!body.empty()) std::memcpy(data, body.data(), body.size());
    return Adopt(data, header, directory);
}

// The returned pointer leads into the archive's own block and is valid until Clear or the
// destructor. On a miss, length is left untouched.
const uint8_t* FastFile::FindSubfile(const char* name, size_t* length) const {
    if (!name) return nullptr;
    const List<FastFileEntry>& bucket = buckets_[HashFastFileName(name)];
    const std::string_view wanted(name);
    for (const FastFileEntry& entry : bucket) {
        if (FastFileNamesEqual(entry.name, wanted)) {
            if (length) *length = entry.length;
            return entry.data;
        }
    }
    return nullptr;
}

FastFileIndex ParseFastFileIndex(std::string_view text) {
    FastFileIndex index;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kFastFileIndexLineLimit) {
            ++index.ignoredLongLines;
            continue;
        }
        const size_t nul = line.find('\0');
        if (nul != std::string_view::npos) line = line.substr(0, nul);
        if (line.empty() || !IsAsciiLetter(line.front())) continue;
        const size_t semicolon = line.find(';');
        std::string_view prefix = line;
        std::string_view fileName;
        if (semicolon != std::string_view::npos) {
            prefix = line.substr(0, semicolon);
            fileName = line.substr(semicolon + 1);
        }
        if (prefix.size() > kFastFileIndexFieldLimit || fileName.size() > kFastFileIndexFieldLimit) {
            ++index.ignoredLongLines;
            continue;
        }
        index.lines.push_back({std::string(prefix), std::string(fileName)});
    }
    return index;
}

int ffInit(const char* indexPath, const char* fastFileFolder) {
    FastFileState& s = State();
    // Done before the file is read, so a failed ffInit leaves an empty index and not the old one.
    EmptyIndex(s);
    std::vector<uint8_t> bytes;
    if (!indexPath || !platform::ReadWholeFile(platform::Files(), indexPath, bytes)) return 0;
    const FastFileIndex index =
        ParseFastFileIndex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (index.ignoredLongLines > 0) {
        LogDxFileLine(__LINE__, __FILE_NAME__);
        LogDxFormatted("%s: %d line(s) too long, ignored", indexPath, index.ignoredLongLines);
    }
    // Joined to the file name with no separator added, so the folder must end in one: "data" and
    // "a.ff" would give "dataa.ff".
    const std::string folder = fastFileFolder ? fastFileFolder : "";
    for (const FastFileIndexLine& line : index.lines) {
        auto* info = new FastFileInfo;
        info->prefix = line.prefix;
        info->prefixLength = line.prefix.size();
        info->path = folder + line.fileName;
        s.index.AddEntry(info);
        // An archive still loaded from before stays the one loaded copy.
        for (const FastFile* archive : s.archives) {
            if (FastFileNamesEqual(archive->Path(), info->path) && !ArchiveAlreadyLoaded(s, info)) {
                s.loadedEntries.AddEntry(info);
                break;
            }
        }
    }
    return 1;
}

FastFile* LoadFastFileFor(const FastFileInfo* info) {
    LogDxFileLine(__LINE__, __FILE_NAME__);
    LogDxFormatted("Loaded FastFile: %s\n(for directory: %s)\n", info->path.c_str(), info->prefix.c_str());
    auto* archive = new FastFile(info->path);
    // An upper-case first letter in the index prefix marks an archive that ffUnloadAlmostAll
    // leaves in memory. The case is read here and ignored when paths are matched.
    archive->keep = !info->prefix.empty() && IsUpperLetter(info->prefix.front());
    archive->Load();
    return archive;
}

const uint8_t* ffFindSubfile(const char* path, size_t* length) {
    if (!path) return nullptr;
    FastFileState& s = State();
    // Loaded archives are searched whatever their prefix, so an index prefix decides only what
    // gets loaded and not what can be found.
    for (const FastFile* archive : s.archives) {
        if (const uint8_t* data = archive->FindSubfile(path, length)) return data;
    }
    for (FastFileInfo* info : s.index) {
        if (!PrefixMatches(info->prefix, path) || ArchiveAlreadyLoaded(s, info)) continue;
        s.loadedEntries.AddEntry(info);
        FastFile* archive = LoadFastFileFor(info);
        s.archives.AddEntry(archive);
        // A match on the prefix does not promise that the archive holds the name. If it doesn't,
        // the archive stays loaded and the search goes on to the next matching entry.
        if (const uint8_t* data = archive->FindSubfile(path, length)) return data;
    }
    return nullptr;
}

SubfileHandle* ffopen(const char* path, const char* mode) {
    // Only the first two characters are checked. A wrong mode returns null without setting errno,
    // while a missing subfile sets ENOENT.
    if (!mode || mode[0] != 'r' || mode[1] != 'b') return nullptr;
    size_t length = 0;
    const uint8_t* data = ffFindSubfile(path, &length);
    if (!data) {
        errno = ENOENT;
        return nullptr;
    }
    auto* handle = new SubfileHandle;
    handle->data = handle->cursor = data;
    handle->size = handle->remaining = length;
    State().openHandles.AddEntry(handle);
    return handle;
}

size_t ffread(void* destination, size_t bytes, SubfileHandle* handle) {
    const size_t n = bytes < handle->remaining ? bytes : handle->remaining;
    if (n > 0) std::memcpy(destination, handle->cursor, n);
    handle->cursor += n;
    handle->position += n;
    handle->remaining -= n;
    // Set only when the request asks for more than is left: with 10 bytes remaining, reading 10
    // leaves the flag alone, while reading 16 returns 10 and sets it.
    if (n < bytes) handle->flags |= kSubfileEndOfFile;
    return n;
}

int ffseek(SubfileHandle* handle, long offset, int whence) {
    // Subfile sizes come from 32-bit fields, so the base and size never come near the limits of int64.
    int64_t base = 0;
    switch (whence) {
        case 0:
            base = 0;
            break;
        case 1:
            base = static_cast<int64_t>(handle->position);
            break;
        case 2:
            base = static_cast<int64_t>(handle->size);
            break;
        default:
            handle->flags |= kSubfileError;
            errno = EINVAL;
            return 1;
    }
    const int64_t size = static_cast<int64_t>(handle->size);
    const int64_t delta = offset;
    // Checks the offset against the room on both sides before adding it, so the sum can't
    // overflow. With size 100 and position 40, a relative seek may go from -40 to 60, the end
    // itself included. A refused seek leaves the position as it was.
    if (delta < -base || delta > size - base) {
        handle->flags |= kSubfileError;
        errno = EDOM;
        return 1;
    }
    const int64_t target = base + delta;
    handle->position = static_cast<size_t>(target);
    handle->flags &= ~kSubfileEndOfFile;
    handle->cursor = handle->data + target;
    handle->remaining = handle->size - handle->position;
    return 0;
}

void ffclose(SubfileHandle* handle) {
    State().openHandles.DeleteEntry(handle);
    if ((handle->flags & kSubfileOwnsData) && handle->data) DeallocateMem(const_cast<uint8_t*>(handle->data));
    handle->data = nullptr;
    handle->cursor = nullptr;
    delete handle;
}

// Handles go before archives because they point into archive memory; pointers the callers still
// hold are dead afterwards. The index stays, so a later ffopen loads what it needs again. Returns
// how many handles had been left open.
int ffUnloadAll() {
    FastFileState& s = State();
    const int open = s.openHandles.Count();
    LogDxFileLine(__LINE__, __FILE_NAME__);
    LogDxFormatted("Unloading all fastfiles: %d subfile(s) still open", open);
    CloseAllHandles(s);
    DeleteArchives(s, false);
    s.loadedEntries.Clear();
    return open;
}

int ffUnloadAlmostAll() {
    FastFileState& s = State();
    const int open = s.openHandles.Count();
    LogDxFileLine(__LINE__, __FILE_NAME__);
    LogDxFormatted("Unloading almost all fastfiles: %d subfile(s) still open", open);
    CloseAllHandles(s);
    // Even handles into the kept archives were closed above.
    DeleteArchives(s, true);
    for (List<FastFileInfo*>::Iterator it(s.loadedEntries); !it.Done();) {
        const FastFileInfo* info = it.Current();
        // The same test that set archive->keep, so the loaded entries stay in step with the
        // archives that remain.
        if (!info->prefix.empty() && IsUpperLetter(info->prefix.front())) {
            it.Next();
        } else {
            it.DeleteCurrent();
        }
    }
    LogDxFileLine(__LINE__, __FILE_NAME__);
    LogDxFormatted("Keeping %d fastfile(s)", static_cast<int>(s.archives.Count()));
    return open;
}

int CountFastFileIndexEntries() {
    return State().index.Count();
}

// The index keeps ownership; the pointer is valid until the next ffInit or ResetFastFiles.
const FastFileInfo* GetFastFileIndexEntry(int index) {
    FastFileState& s = State();
    if (index < 0 || index >= s.index.Count()) return nullptr;
    return s.index.GetEntryAt(index);
}

std::vector<std::string> LoadedFastFilePaths() {
    std::vector<std::string> paths;
    for (const FastFile* archive : State().archives) paths.push_back(archive->Path());
    return paths;
}

int CountOpenSubfiles() {
    return State().openHandles.Count();
}

void ResetFastFiles() {
    FastFileState& s = State();
    // Same order as in ffUnloadAll, handles and then archives; EmptyIndex then clears
    // loadedEntries as well.
    CloseAllHandles(s);
    DeleteArchives(s, false);
    EmptyIndex(s);
}

}  // namespace kov::shell
