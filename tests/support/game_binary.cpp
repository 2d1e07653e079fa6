/*
 * Copies the built data folder into the caller's folder, runs the binary there through a shell,
 * and gathers its merged output and exit status; a failed copy returns early with copyError set
 * and nothing run.
 */
#include "tests/support/game_binary.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace kov::test {

GameBinaryRun RunGameBinaryHeadless(const TempFolder& folder, const std::string& arguments, int frames) {
    GameBinaryRun run;
    const std::string binaryDir = KOV_BINARY_DIR;
    std::error_code error;
    std::filesystem::copy(binaryDir + "/data", folder.Path(), std::filesystem::copy_options::recursive, error);
    if (error) {
        run.copyError = "the demo data folder is made by the build: " + error.message();
        return run;
    }
    const std::string command = "cd '" + folder.Path() + "' && KOV_BACKEND=headless KOV_FRAMES=" +
                                std::to_string(frames) + " '" + binaryDir + "/kov' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // This is the status of the shell that popen started, so a failed cd also ends up in exitCode.
    run.exited = WIFEXITED(status);
    if (run.exited) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace kov::test
