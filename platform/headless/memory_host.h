// A host whose environment and processor are what a test sets: no variable until one is set, and an
// x86-64 processor with MMX unless told otherwise.
#pragma once

#include <map>
#include <mutex>

#include "platform/host.h"

namespace kov::platform {

class MemoryHost final : public Host {
public:
    std::optional<std::string> Environment(const char* name) override;
    ProcessorInfo Processor() override;

    // A null value unsets the variable.
    void SetEnvironment(const std::string& name, const char* value);
    void SetProcessor(ProcessorInfo processor);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> variables_;
    ProcessorInfo processor_{8664, true};
};

}  // namespace kov::platform
