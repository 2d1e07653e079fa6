// Programs that start nothing: the calls are recorded, and only the programs a test installs exist.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/programs.h"

namespace kov::platform {

class RecordingPrograms final : public Programs {
public:
    bool IsProgram(std::string_view path) override;
    bool Run(std::string_view path, const std::vector<std::string>& arguments) override;
    bool OpenAddress(std::string_view address) override;

    void AddProgram(const std::string& path);
    // "Run <path> <argument>..." and "Open <address>", in order.
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

private:
    std::set<std::string> programs_;
    std::vector<std::string> calls_;
};

}  // namespace kov::platform
