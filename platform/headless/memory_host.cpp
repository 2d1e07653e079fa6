/*
 * Keeps a table of environment variables and a processor description behind one mutex, so a test
 * can change them while other threads ask.
 */
#include "platform/headless/memory_host.h"

namespace kov::platform {

std::optional<std::string> MemoryHost::Environment(const char* name) {
    if (!name) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto found = variables_.find(name);
    if (found == variables_.end()) return std::nullopt;
    // Copied out while the lock is held, so a later SetEnvironment cannot change what the caller
    // got.
    return found->second;
}

ProcessorInfo MemoryHost::Processor() {
    std::lock_guard lock(mutex_);
    return processor_;
}

void MemoryHost::SetEnvironment(const std::string& name, const char* value) {
    std::lock_guard lock(mutex_);
    if (value) {
        variables_[name] = value;
    } else {
        variables_.erase(name);
    }
}

void MemoryHost::SetProcessor(ProcessorInfo processor) {
    std::lock_guard lock(mutex_);
    processor_ = processor;
}

}  // namespace kov::platform
