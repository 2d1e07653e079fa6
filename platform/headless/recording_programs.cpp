/*
 * Answers from a set of installed paths and logs the calls, matching paths exactly as they were
 * added.
 */
#include "platform/headless/recording_programs.h"

namespace kov::platform {

bool RecordingPrograms::IsProgram(std::string_view path) {
    return programs_.count(std::string(path)) != 0;
}

bool RecordingPrograms::Run(std::string_view path, const std::vector<std::string>& arguments) {
    std::string call = "Run " + std::string(path);
    for (const std::string& argument : arguments) call += " " + argument;
    // Logged before the path is checked, so a failed run is recorded too.
    calls_.push_back(call);
    return IsProgram(path);
}

bool RecordingPrograms::OpenAddress(std::string_view address) {
    // A refused address, unlike a failed run, leaves no record.
    if (!IsWebAddress(address)) return false;
    calls_.push_back("Open " + std::string(address));
    return true;
}

void RecordingPrograms::AddProgram(const std::string& path) {
    programs_.insert(path);
}

}  // namespace kov::platform
