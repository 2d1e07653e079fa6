// The debug log "dx_errorM.log": failing DirectX results, fatal errors and the program-wide debug
// print, each entry headed by the source line and file it came from ("Line %d of %s:\n%s\n\n").
#pragma once

#include <cstdint>

namespace kov::shell {

constexpr const char* kDxLogFileName = "dx_errorM.log";

// A failing result with its line and source name, as its text (shell/core/dx_error_text.h); nothing for 0.
void LogDxError(int32_t result, int line, const char* sourceName);

// A message, written the same way.
void LogDxErrorString(const char* text, int line, const char* sourceName);

// The debug print: LogDxFileLine names the line and source, and the next LogDxFormatted writes them with
// the formatted text and a blank line. Never fails.
void LogDxFileLine(int line, const char* sourceName);
__attribute__((format(printf, 1, 2))) void LogDxFormatted(const char* format, ...);

// The start-up and shut-down progress log; does nothing with the text.
void LogProgress(const char* text);

// Closes the log (writing what is pending), so the next entry creates the file afresh; for tests.
void ResetDxLog();

}  // namespace kov::shell
