// Path rules and whole-file helpers shared by every file-system backend.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "platform/large_pages.h"
#include "platform/path_rules.h"

namespace kov::platform {

namespace {

// Folds only A to Z, whatever the locale; bytes outside ASCII pass through unchanged and so match
// only themselves.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Matches without the ".*" rule below; '*' backtracks to the last star only, which is enough
// because a later star can always absorb what an earlier one would have.
bool MatchPlain(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so a '*' in the pattern is always a wildcard. The
        // star first takes an empty run, and its place is noted for later retries.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // A mismatch lets the star take one more character and retries from there. "*ab"
            // against "aab" first pairs the two leading a's, fails on 'b' against 'a', then
            // restarts with the name at 1 and matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only stars may be left over, as they match an empty run; anything else means that the name
    // was too short.
    return p == pattern.size();
}

// Distinguishes temporaries of writes that overlap in one process.
std::atomic<uint64_t> temporaryCounter{0};

}  // namespace

// This default never looks at the disk: it turns the separators round and keeps the letter case it
// was given.
std::string FileSystem::SpellingOnDisk(std::string_view path) {
    std::string spelt(path);
    std::replace(spelt.begin(), spelt.end(), '\\', '/');
    return spelt;
}

const char* FileErrorText(FileError error) {
    switch (error) {
        case FileError::None:
            return "no error";
        case FileError::NotFound:
            return "file not found";
        case FileError::OutsideRoot:
            return "path leaves the game folder";
        case FileError::InvalidPath:
            return "invalid path";
        case FileError::AccessDenied:
            return "access denied";
        case FileError::AlreadyExists:
            return "already exists";
        case FileError::NoSpace:
            return "no space left on the disk";
        case FileError::Io:
            return "input/output error";
    }
    return "unknown file error";
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool LessIgnoreCase(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII even where char is
        // signed. When one name is a prefix of the other, the shorter comes first.
        unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// An exact spelling wins at once. Otherwise the bytewise smallest of the names that differ only in
// case is taken, so the choice does not depend on the list's order: for "DEMO.RIF", "Demo.rif"
// beats "demo.rif". The result is -1 when nothing matches.
std::ptrdiff_t PickName(const std::vector<std::string>& names, std::string_view wanted) {
    std::ptrdiff_t best = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted) return static_cast<std::ptrdiff_t>(i);
        if (EqualsIgnoreCase(names[i], wanted) && (best < 0 || names[i] < names[static_cast<size_t>(best)])) {
            best = static_cast<std::ptrdiff_t>(i);
        }
    }
    return best;
}

std::string JoinGamePath(const std::vector<std::string>& components) {
    std::string joined;
    for (const std::string& component : components) {
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    return joined;
}

// "a/./b//c" gives a, b, c. Any ".." is refused, even in "a/../b", which would stay inside the
// folder. A path such as "." succeeds with no components, so callers that need a name must check
// for that. On failure the list is left empty.
FileError SplitGamePath(std::string_view path, std::vector<std::string>& components) {
    components.clear();
    if (path.empty()) return FileError::InvalidPath;
    // A host call that takes a C string would stop at the NUL and open a different, shorter name.
    if (path.find('\0') != std::string_view::npos) return FileError::InvalidPath;
    // A drive letter, a device or a stream name: all reach outside the game folder.
    if (path.find(':') != std::string_view::npos) return FileError::OutsideRoot;
    if (IsSeparator(path.front())) return FileError::OutsideRoot;

    size_t start = 0;
    // The bound includes size() itself: after "a/" the start is 2, substr gives an empty
    // component, which is dropped, and the next start of 3 ends the loop.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            components.clear();
            return FileError::OutsideRoot;
        }
        if (!component.empty() && component != ".") components.emplace_back(component);
        start = end + 1;
    }
    return FileError::None;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchPlain(pattern, name)) return true;
    // As on the game's own system, a trailing ".*" also matches a name without an extension: "*.*"
    // lists every file and "readme.*" finds "readme".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        // "read*.*" is retried as "read*" and so finds "readme". A name that has a dot never gets
        // here.
        return MatchPlain(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

bool ReadWholeFile(FileSystem& fs, std::string_view path, std::vector<uint8_t>& out, FileError* error) {
    // Each failure empties out, so a caller never sees part of a file.
    auto fail = [&](FileError e) {
        out.clear();
        if (error) *error = e;
        return false;
    };
    out.clear();
    FileError openError = FileError::None;
    std::unique_ptr<File> file = fs.Open(path, OpenMode::Read, &openError);
    // A backend may return no file without giving a reason; that is reported as Io, so that a
    // failure never carries None.
    if (!file) return fail(openError == FileError::None ? FileError::Io : openError);

    int64_t size = file->Size();
    if (size < 0) return fail(FileError::Io);
    if (static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2) return fail(FileError::NoSpace);
    try {
        // The size is only a hint: read on to the real end, which differs when the file changes.
        AssignZeroed(out, static_cast<size_t>(size));
        size_t got = out.empty() ? 0 : file->Read(out.data(), out.size());
        out.resize(got);
        uint8_t chunk[1 << 14];
        // Entered only when the first read filled the reported size; got stays fixed, so the loop
        // ends on an empty read or a failure. With a size of 100 and a file grown to 130, a chunk
        // of 30 is appended; if the file shrank to 80, the loop is skipped. A reported size of 0
        // still reads whatever is there.
        while (!file->Failed() && got == static_cast<size_t>(size)) {
            size_t more = file->Read(chunk, sizeof chunk);
            if (more == 0) break;
            out.insert(out.end(), chunk, chunk + more);
        }
        if (file->Failed()) {
            FileError e = file->LastError();
            return fail(e == FileError::None ? FileError::Io : e);
        }
    } catch (const std::bad_alloc&) {
        return fail(FileError::NoSpace);
    }
    if (error) *error = FileError::None;
    return true;
}

bool WriteAll(File& file, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < size) {
        const size_t got = file.Write(bytes + written, size - written);
        // Stopping on a zero count keeps a stuck file from looping for ever.
        if (got == 0 || file.Failed()) return false;
        written += got;
    }
    return !file.Failed();
}

// The order matters: write, flush, close, then replace. The target is not touched before the last
// step, so a failure in the earlier ones costs only the temporary file.
FileError WriteFileAtomically(FileSystem& fs, std::string_view path, const void* data, size_t size) {
    std::vector<std::string> components;
    if (FileError e = SplitGamePath(path, components); e != FileError::None) return e;
    if (components.empty()) return FileError::InvalidPath;

    // A fresh name beside the target: "<name>.<n>.tmp", skipping any that a crashed run left.
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        std::vector<std::string> candidate = components;
        // The atomic counter gives each call in the process its own number: "saves/a.dat" with the
        // counter at 7 becomes "saves/a.dat.7.tmp". Staying in the same folder lets the last step
        // be a plain rename.
        candidate.back().append(".").append(std::to_string(temporaryCounter.fetch_add(1))).append(".tmp");
        temporary = JoinGamePath(candidate);
        if (!fs.Exists(temporary)) break;
        if (attempt == 1000) return FileError::AlreadyExists;
    }

    FileError openError = FileError::None;
    std::unique_ptr<File> file = fs.Open(temporary, OpenMode::Write, &openError);
    if (!file) return openError == FileError::None ? FileError::Io : openError;

    auto abandon = [&](FileError e) {
        // Closed before removal, since some systems will not delete a file that is still open.
        file.reset();
        fs.Remove(temporary);
        return e;
    };
    if (!WriteAll(*file, data, size) || !file->Flush() || file->Failed()) {
        // Read before abandon, which destroys the file and its error with it.
        FileError e = file->LastError();
        return abandon(e == FileError::None ? FileError::Io : e);
    }
    // The handle has to be gone before the rename, which an open file can block on some systems.
    file.reset();

    FileError replaced = fs.Replace(temporary, path);
    if (replaced != FileError::None) {
        fs.Remove(temporary);
        return replaced;
    }
    return FileError::None;
}

}  // namespace kov::platform
