// The real host: the process environment and the processor the program was built for and runs on.
#pragma once

#include "platform/host.h"

namespace kov::platform {

class PosixHost final : public Host {
public:
    std::optional<std::string> Environment(const char* name) override;
    ProcessorInfo Processor() override;
};

// The process environment's value of the variable, for the platform's own start-up choices too.
std::optional<std::string> PosixEnvironment(const char* name);

}  // namespace kov::platform
