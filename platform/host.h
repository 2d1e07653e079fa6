// The system the game runs on, beyond its files and devices: environment variables and the processor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kov::platform {

// What the system reports of its processor: a type number in the system's own numbering (386, 486, 586;
// 8664 for x86-64; 0 when unknown) and whether the MMX instructions are there.
struct ProcessorInfo {
    int32_t systemProcessorType = 0;
    bool mmx = false;
    friend bool operator==(const ProcessorInfo&, const ProcessorInfo&) = default;
};

class Host {
public:
    virtual ~Host() = default;
    // The variable's value; nullopt when it is not set (an empty value is set).
    virtual std::optional<std::string> Environment(const char* name) = 0;
    virtual ProcessorInfo Processor() = 0;
};

}  // namespace kov::platform
