/*
 * Ends the program with a message that goes to the debug log, stderr and a message box, in that
 * order. An atomic flag tells the first failure from one raised during shutdown, which takes a
 * shorter way out.
 */
#include "shell/core/fail.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shell/core/dx_log.h"

namespace kov::shell {
namespace {

constexpr const char* kFatalErrorTitle = "Kov Error";

// Set by the first fatal error. A second one raised on the way out (a log or a static destructor
// misusing a list) must not log or exit again.
std::atomic<bool> failing{false};

std::string FormatText(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_list write;
    va_copy(write, arguments);
    std::vsnprintf(text.data(), text.size(), format, write);
    va_end(write);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

void FatalError(const char* format, ...) {
    // exchange sets the flag and returns its old value in one step, so of several threads failing
    // together just one sees false.
    const bool again = failing.exchange(true);
    std::string message;
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        message = FormatText(format, arguments);
        va_end(arguments);
    }
    if (again) {
        if (format) std::fprintf(stderr, "%s", message.c_str());
        std::fflush(stderr);
        // Skips static destructors and atexit handlers, unlike std::exit below; running them again
        // could raise yet another error.
        std::_Exit(1);
    }
    LogDxErrorString(format, __LINE__, __FILE_NAME__);
    if (format) {
        std::fprintf(stderr, "%s", message.c_str());
        std::fflush(stderr);
        platform::GetMessageBoxes().Show(kFatalErrorTitle, message, platform::MessageBoxKind::Error);
    }
    std::exit(1);
}

void FatalErrorWithSystemText(const char* text, const char* extra) {
    // Saved first, because the string work below may change errno.
    const int lastError = errno;
    std::string message = text ? text : "";
    message += "\n\n";
    message += extra ? extra : std::strerror(lastError);
    FatalError("----------ERROR:%08x-----------\n\n%s\n\n", extra ? 0u : static_cast<unsigned>(lastError),
               message.c_str());
}

}  // namespace kov::shell
