/*
 * Sends text to a file through a replaceable opener that the constructor and OpenForAppend share.
 * The constructor settles path_ and hostPath_ once, and an empty path_ is the disabled state that
 * the writing methods test first. WriteString and VPrintf then either drain pending_ and write
 * their own text, or queue a heap copy of it, with written_ deciding whether queueing is allowed.
 * The destructor makes the last attempt to drain the list and frees whatever remains.
 */
#include "shell/core/logfile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "platform/platform.h"

namespace kov::shell {
namespace {

std::unique_ptr<platform::File> DefaultOpen(const std::string& path, bool hostPath, platform::OpenMode mode) {
    return hostPath ? platform::Files().OpenHost(path, mode) : platform::Files().Open(path, mode);
}

// The static sits inside the function so that it is built on first use, even by a log created
// during static initialisation.
LogFileOpener& Opener() {
    static LogFileOpener opener = DefaultOpen;
    return opener;
}

std::unique_ptr<platform::File> OpenLog(const std::string& path, bool hostPath, platform::OpenMode mode) {
    return Opener()(path, hostPath, mode);
}

// An absent or empty variable counts as unset.
std::optional<std::string> TemporaryFolder() {
    for (const char* variable : {"TEMP", "TMP"}) {
        std::optional<std::string> value = platform::GetHost().Environment(variable);
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

// The host form of folder + "\" + name: this host separates with '/', and game names may use '\'.
std::string TemporaryPath(std::string folder, const char* name) {
    // Trailing separators are dropped first so that the join adds exactly one: "/tmp/" and
    // "logs\a.txt" give "/tmp/logs/a.txt". A lone "/" is kept as the root.
    std::string path = std::move(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path += '/';
    for (const char* c = name; *c; ++c) path += *c == '\\' ? '/' : *c;
    return path;
}

// The formatted text in full, or false when the format cannot be used.
bool Format(std::string& out, const char* format, va_list arguments) {
    // vsnprintf consumes its va_list, so measuring and writing each work on a copy and the
    // caller's list stays usable.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return false;
    // One extra byte for the terminator vsnprintf writes; the last resize trims it off again.
    out.resize(static_cast<size_t>(length) + 1);
    va_list write;
    va_copy(write, arguments);
    std::vsnprintf(out.data(), out.size(), format, write);
    va_end(write);
    out.resize(static_cast<size_t>(length));
    return true;
}

}  // namespace

LogFileOpener SetLogFileOpener(LogFileOpener opener) {
    // A moved-from std::function has an unspecified value, so the next line must assign a new one
    // before anything opens a log.
    LogFileOpener previous = std::move(Opener());
    Opener() = opener ? std::move(opener) : LogFileOpener(DefaultOpen);
    return previous;
}

LogFile::LogFile(const char* name) {
    if (!name || !*name) return;
    // The returned file is a temporary that closes as soon as the condition is evaluated; path_ is
    // set only after the open succeeded.
    if (OpenLog(name, false, platform::OpenMode::Write)) {
        path_ = name;
        return;
    }
    std::optional<std::string> folder = TemporaryFolder();
    if (!folder) return;
    std::string path = TemporaryPath(std::move(*folder), name);
    if (OpenLog(path, true, platform::OpenMode::Write)) {
        path_ = std::move(path);
        hostPath_ = true;
    }
}

LogFile::~LogFile() {
    if (pending_.Count() > 0 && !Disabled()) {
        std::unique_ptr<platform::File> file = OpenForAppend();
        // One immediate attempt, then up to ten more with a 100 ms sleep before each, which blocks
        // the calling thread for about a second at worst.
        for (int retry = 0; !file && retry < kCloseRetries; ++retry) {
            platform::GetClock().Sleep(kCloseRetryDelayMs);
            file = OpenForAppend();
        }
        if (file) FlushPending(*file);
    }
    while (pending_.Count() > 0) {
        delete[] pending_.GetFirstEntry();
        pending_.DeleteFirstEntry();
    }
}

std::unique_ptr<platform::File> LogFile::OpenForAppend() {
    return OpenLog(path_, hostPath_, platform::OpenMode::Append);
}

void LogFile::FlushPending(platform::File& file) {
    while (pending_.Count() > 0) {
        // The list holds raw owning pointers: the array has to be deleted here, because the entry
        // is all that still refers to it.
        char* line = pending_.GetFirstEntry();
        platform::WriteAll(file, line, std::strlen(line));
        delete[] line;
        pending_.DeleteFirstEntry();
    }
}

void LogFile::Queue(const char* text) {
    // The text is copied because it may be the caller's stack buffer, as in VPrintf. If the
    // allocation fails, nothing is added.
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) return;
    std::memcpy(copy, text, length + 1);
    pending_.AddEntry(copy);
}

int LogFile::WriteString(const char* text) {
    if (Disabled() || !text) return -1;
    std::unique_ptr<platform::File> file = OpenForAppend();
    if (!file) {
        // Before the first successful append there is no queueing: the text is dropped and the
        // caller told so.
        if (!written_) return -1;
        Queue(text);
        return 0;
    }
    // Older lines go out before the new text, which keeps the log in order.
    FlushPending(*file);
    const size_t length = std::strlen(text);
    const bool ok = platform::WriteAll(*file, text, length) && file->Flush();
    written_ = 1;
    return ok ? static_cast<int>(length) : -1;
}

int LogFile::Printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = VPrintf(format, arguments);
    va_end(arguments);
    return result;
}

int LogFile::VPrintf(const char* format, va_list arguments) {
    if (Disabled() || !format) return -1;
    std::unique_ptr<platform::File> file = OpenForAppend();
    if (!file) {
        if (!written_) return -1;
        char line[kPendingLineSize];
        va_list copy;
        va_copy(copy, arguments);
        // The result is the full length even when the text is cut: a 5000-character line queues
        // 4095 characters and returns 5000.
        const int result = std::vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        if (result < 0) return -1;
        Queue(line);
        return result;
    }
    FlushPending(*file);
    // Set once the file has opened, even if the formatting below fails, so later lines may be
    // queued.
    written_ = 1;
    std::string text;
    if (!Format(text, format, arguments)) return -1;
    const bool ok = platform::WriteAll(*file, text.data(), text.size()) && file->Flush();
    return ok ? static_cast<int>(text.size()) : -1;
}

std::unique_ptr<LogFile> NewLogFile(const char* name) {
    // A log whose file could not be created is still returned, in the disabled state.
    return std::unique_ptr<LogFile>(new (std::nothrow) LogFile(name));
}

int LogFilePrintf(LogFile* log, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = LogFileVPrintf(log, format, arguments);
    va_end(arguments);
    return result;
}

int LogFileVPrintf(LogFile* log, const char* format, va_list arguments) {
    return log ? log->VPrintf(format, arguments) : -1;
}

int LogFileWriteString(LogFile* log, const char* text) {
    return log ? log->WriteString(text) : -1;
}

}  // namespace kov::shell
