#include "platform/posix/posix_programs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace kov::platform {
namespace {

// Starts the program, found by path or (search) in PATH, without waiting; a child left to finish on its
// own is reaped by the system once the game ends.
bool Spawn(const std::string& program, const std::vector<std::string>& arguments, bool search) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    return result == 0;
}

}  // namespace

bool PosixPrograms::IsProgram(std::string_view path) {
    const std::string name(path);
    if (name.empty() || name[0] != '/') return false;
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return access(name.c_str(), X_OK) == 0;
}

bool PosixPrograms::Run(std::string_view path, const std::vector<std::string>& arguments) {
    if (!IsProgram(path)) return false;
    return Spawn(std::string(path), arguments, false);
}

bool PosixPrograms::OpenAddress(std::string_view address) {
    if (!IsWebAddress(address)) return false;
    return Spawn("xdg-open", {std::string(address)}, true);
}

}  // namespace kov::platform
