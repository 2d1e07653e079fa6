/*
 * Answers host queries from the C environment and from compile-time architecture checks, with the
 * MMX flag asked of the running processor; an unset variable gives nullopt, one set to nothing an
 * empty string.
 */
#include "platform/posix/posix_host.h"

#include <cstdlib>

namespace kov::platform {

std::optional<std::string> PosixEnvironment(const char* name) {
    if (!name) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> PosixHost::Environment(const char* name) {
    return PosixEnvironment(name);
}

ProcessorInfo PosixHost::Processor() {
#if defined(__x86_64__)
    return {8664, static_cast<bool>(__builtin_cpu_supports("mmx"))};
#elif defined(__i386__)
    return {586, static_cast<bool>(__builtin_cpu_supports("mmx"))};
#else
    return {0, false};
#endif
}

}  // namespace kov::platform
