// Text logs that survive their file being locked by another program.
//
// Every write opens the file for appending and closes it again. Once the file has been written, lines
// that find it locked wait in memory and go out, oldest first, the next time it opens or when the log is
// destroyed. A log that cannot be created in the current folder is created in $TEMP (else $TMP); when
// that fails too the log is disabled and writes do nothing. Not synchronised: main thread only.
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"
#include "shell/core/list.h"

namespace kov::shell {

// Where text output goes: a log file, or whatever else wants printf-style lines.
class LogTarget {
public:
    virtual ~LogTarget() = default;
    virtual int WriteString(const char* text) = 0;
    __attribute__((format(printf, 2, 3))) virtual int Printf(const char* format, ...) = 0;
    __attribute__((format(printf, 2, 0))) virtual int VPrintf(const char* format, va_list arguments) = 0;
};

class LogFile : public LogTarget {
public:
    // Longest printf result kept while the file is locked, terminator included; longer ones are cut.
    static constexpr size_t kPendingLineSize = 4096;
    static constexpr int kCloseRetries = 10;
    static constexpr uint32_t kCloseRetryDelayMs = 100;

    // Creates the file empty (replacing an old one), in the current folder or else in $TEMP or $TMP.
    explicit LogFile(const char* name);
    // Writes what is pending, waiting about a second for a locked file before giving the lines up.
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The write's result (bytes written, or the formatter's count); 0 (or the count) when the text was
    // queued; -1 when it was dropped or the log is disabled.
    int WriteString(const char* text) override;
    __attribute__((format(printf, 2, 3))) int Printf(const char* format, ...) override;
    __attribute__((format(printf, 2, 0))) int VPrintf(const char* format, va_list arguments) override;

    bool Disabled() const { return path_.empty(); }
    // The file the log writes: a game path, or a host path in the temporary folder; empty when disabled.
    const std::string& Path() const { return path_; }
    bool InTemporaryFolder() const { return hostPath_; }
    int32_t PendingLines() const { return pending_.Count(); }

private:
    std::unique_ptr<platform::File> OpenForAppend();
    // Writes the pending lines, oldest first, freeing each.
    void FlushPending(platform::File& file);
    void Queue(const char* text);

    std::string path_;
    bool hostPath_ = false;
    List<char*> pending_;
    int32_t written_ = 0;
};

// A new log, or null when out of memory.
std::unique_ptr<LogFile> NewLogFile(const char* name);

// Non-virtual forms for the renderer's log; a null log gives -1.
__attribute__((format(printf, 2, 3))) int LogFilePrintf(LogFile* log, const char* format, ...);
__attribute__((format(printf, 2, 0))) int LogFileVPrintf(LogFile* log, const char* format, va_list arguments);
int LogFileWriteString(LogFile* log, const char* text);

// The step that opens a log's file (a game path, or a host path when hostPath is set). Tests replace it
// to make a file locked or a folder unwritable. An empty function puts back the default, which goes
// through platform::Files(); the previous one is returned.
using LogFileOpener = std::function<std::unique_ptr<platform::File>(const std::string& path, bool hostPath,
                                                                    platform::OpenMode mode)>;
LogFileOpener SetLogFileOpener(LogFileOpener opener);

}  // namespace kov::shell
