// The one way the program ends on an impossible state or a misuse of its core classes.
#pragma once

namespace kov::shell {

// Logs the format text to the debug log, prints the formatted message to stderr and exits with code 1.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// FatalError with the system's message for the last error (or `extra` when given) after `text`.
[[noreturn]] void FatalErrorWithSystemText(const char* text, const char* extra);

}  // namespace kov::shell
