// The settings text file: lazy load, escaped lines, atomic rewrite.
#include "platform/posix/posix_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/posix/posix_files.h"

namespace kov::platform {

namespace {

constexpr const char* kHeader =
    "# kov settings: key=value, with %XX for '%', '=' in keys and control bytes\n";
// Far beyond any real settings file; a bigger one is not ours.
constexpr int64_t kMaxFileBytes = 16 << 20;

// Goes into each temporary file's name beside the process id, so two saves in one process, even
// from different settings objects, get different names.
std::atomic<uint64_t> temporaryCounter{0};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The text before the last slash: "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result
// is never empty.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p: the config folder is often missing on a fresh account.
bool MakeFolders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // "/" and "." are their own parents, so the recursion ends at them.
    if (folder != "/" && folder != ".") {
        std::string parent = FolderOf(folder);
        if (parent != folder && !MakeFolders(parent)) return false;
    }
    // EEXIST counts as success because another process may make the folder between the stat and
    // the mkdir.
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

TextFileSettings::TextFileSettings(std::string path) : path_(std::move(path)) {}

// Only the flag is cleared here; LoadOnce resets the values and the unreadable mark on the next
// access.
void TextFileSettings::Reload() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
}

std::string TextFileSettings::Escape(std::string_view text, bool isKey) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Parse splits at the first '=' and takes a leading '#' for a comment, so keys need both
        // escaped: "#a=b" is written "%23a%3Db".
        bool escape = c == '%' || c < 0x20 || c == 0x7F || (isKey && (c == '=' || (i == 0 && c == '#')));
        if (escape) {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool TextFileSettings::Unescape(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': in "a%4" i is 1, and 1 + 2 reaches the size 3, so
        // decoding fails. On failure out holds only a part and must be discarded.
        if (i + 2 >= text.size()) return false;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The caller holds mutex_. The flag is set before the attempt, so a failed load is not tried again
// on each call, only after Reload.
void TextFileSettings::LoadOnce() {
    if (loaded_) return;
    loaded_ = true;
    unreadable_ = false;
    values_.clear();

    FileError error = FileError::None;
    std::unique_ptr<File> file = OpenPosixFile(path_, OpenMode::Read, &error);
    if (!file) {
        // No file yet means no values; any other failure must not be mistaken for that.
        unreadable_ = error != FileError::NotFound;
        return;
    }
    int64_t size = file->Size();
    if (size < 0 || size > kMaxFileBytes) {
        unreadable_ = true;
        return;
    }
    std::string text(static_cast<size_t>(size), '\0');
    // Cut to what was really read, or a file that came up short would leave zero bytes at the end
    // of the text.
    text.resize(file->Read(text.data(), text.size()));
    if (file->Failed()) {
        unreadable_ = true;
        return;
    }

    values_ = Parse(text);
}

std::string TextFileSettings::Format(const Values& values) {
    std::string text = kHeader;
    for (const auto& [key, value] : values) {
        text += Escape(key, true);
        text += '=';
        text += Escape(value, false);
        text += '\n';
    }
    return text;
}

TextFileSettings::Values TextFileSettings::Parse(std::string_view text) {
    Values values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // A hand edit may leave Windows line ends; a real '\r' is always written escaped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // "a=b=c" gives key "a" and value "b=c"; a line without '=' or with an empty key is
        // skipped.
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        std::string key, value;
        if (!Unescape(line.substr(0, equals), key) || !Unescape(line.substr(equals + 1), value)) continue;
        // Of two lines whose keys match, the later value wins while the first line's key spelling
        // stays.
        values.insert_or_assign(std::move(key), std::move(value));
    }
    return values;
}

// The temporary file lies in the same folder, so the rename stays on one file system and swaps the
// old text for the new in one step. values_ is not touched: the callers take over the new values
// only after true.
bool TextFileSettings::Save(const Values& values) {
    const std::string text = Format(values);

    std::string folder = FolderOf(path_);
    if (!MakeFolders(folder)) return false;
    std::string temporary = path_ + "." + std::to_string(::getpid()) + "." +
                            std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
    std::unique_ptr<File> file = OpenPosixFile(temporary, OpenMode::Write);
    if (!file) return false;
    // A short write or failed flush must be caught before the rename, or it would replace a good
    // file.
    bool written = file->Write(text.data(), text.size()) == text.size() && file->Flush() && !file->Failed();
    file.reset();
    if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> TextFileSettings::GetString(std::string_view key) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool TextFileSettings::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    if (key.empty() || unreadable_) return false;
    // The change is made on a copy, so a failed save leaves memory as it was before the call.
    Values changed = values_;
    auto it = changed.find(key);
    if (it != changed.end()) {
        // Assigning in place keeps the key's first spelling when the new one differs only in case.
        it->second = std::string(value);
    } else {
        changed.emplace(std::string(key), std::string(value));
    }
    if (!Save(changed)) return false;
    values_ = std::move(changed);
    return true;
}

bool TextFileSettings::Remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    if (unreadable_) return false;
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    Values changed = values_;
    // The iterator belongs to values_, not to the copy, so the copy is erased by key.
    changed.erase(std::string(it->first));
    if (!Save(changed)) return false;
    values_ = std::move(changed);
    return true;
}

}  // namespace kov::platform
