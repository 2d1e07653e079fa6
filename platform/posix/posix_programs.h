// The system's programs: started with posix_spawn (no shell between), web pages through xdg-open.
#pragma once

#include "platform/programs.h"

namespace kov::platform {

class PosixPrograms final : public Programs {
public:
    bool IsProgram(std::string_view path) override;
    bool Run(std::string_view path, const std::vector<std::string>& arguments) override;
    bool OpenAddress(std::string_view address) override;
};

}  // namespace kov::platform
