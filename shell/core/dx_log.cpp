/*
 * Writes entries to one lazily created log, each headed by a line number and source name. Results
 * and plain messages bring their own position, while the debug print takes it from the state that
 * LogDxFileLine filled beforehand. One mutex guards the log and that stored position.
 */
#include "shell/core/dx_log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "shell/core/dx_error_text.h"
#include "shell/core/logfile.h"

namespace kov::shell {
namespace {

struct DxLogState {
    // Recursive: a fatal error raised while an entry is being written logs again on the same thread.
    std::recursive_mutex mutex;
    std::unique_ptr<shell::LogFile> log;
    int line = 0;
    // A fixed copy, so the caller's string need not outlive the call; snprintf cuts a longer name
    // to 255 characters.
    char sourceName[256] = "?";
};

DxLogState& State() {
    static DxLogState state;
    return state;
}

// Created on the first entry, in the current folder.
shell::LogFile* Log(DxLogState& s) {
    if (!s.log) s.log = shell::NewLogFile(kDxLogFileName);
    return s.log.get();
}

const char* OrUnknown(const char* text) {
    return text ? text : "?";
}

void WriteEntry(int line, const char* sourceName, const char* text) {
    DxLogState& s = State();
    std::lock_guard lock(s.mutex);
    shell::LogFilePrintf(Log(s), "Line %d of %s:\n%s\n\n", line, OrUnknown(sourceName),
                         text ? text : "(null)");
}

}  // namespace

void LogDxError(int32_t result, int line, const char* sourceName) {
    if (result == DD_OK) return;
    WriteEntry(line, sourceName, DxErrorText(result));
}

void LogDxErrorString(const char* text, int line, const char* sourceName) {
    WriteEntry(line, sourceName, text);
}

void LogDxFileLine(int line, const char* sourceName) {
    DxLogState& s = State();
    std::lock_guard lock(s.mutex);
    s.line = line;
    std::snprintf(s.sourceName, sizeof s.sourceName, "%s", OrUnknown(sourceName));
}

void LogDxFormatted(const char* format, ...) {
    if (!format) return;
    DxLogState& s = State();
    std::lock_guard lock(s.mutex);
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    // Measuring uses up a va_list, hence the copy; the original is kept for the real write.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        // The extra byte holds the terminator: "hello" measures 5, is written into 6 bytes and
        // then trimmed back to 5.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<size_t>(length));
    }
    va_end(arguments);
    shell::LogFilePrintf(Log(s), "Line %d of %s:\n%s\n\n", s.line, s.sourceName, text.c_str());
}

void LogProgress(const char* /*text*/) {}

void ResetDxLog() {
    DxLogState& s = State();
    std::lock_guard lock(s.mutex);
    // Dropping the log makes Log() create another on the next entry.
    s.log.reset();
    s.line = 0;
    std::snprintf(s.sourceName, sizeof s.sourceName, "?");
}

}  // namespace kov::shell
