// The checked-in tables are exactly what the generator prints, so neither can drift from the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// An unopenable file gives an empty string rather than an error, which is why the caller asserts
// that the text is not empty. Binary mode keeps line endings as stored.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Status is -1 when no pipe could be opened, otherwise what pclose reports: 0 only when the
// shell's command exited normally with code 0.
std::string RunProgram(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // Closing waits for the child, so the loop above has to drain the pipe to its end first.
    status = pclose(pipe);
    return output;
}

TEST(TrigTables, CheckedInFileMatchesTheGenerator) {
    const std::string stored = ReadFile(KOV_SOURCE_DIR "/shell/core/trig_tables.cpp");
    ASSERT_FALSE(stored.empty()) << "shell/core/trig_tables.cpp is missing";
    int status = 0;
    // The single quotes keep a build path with spaces as one word for the shell.
    const std::string generated = RunProgram("'" KOV_BINARY_DIR "/tools/gen_trig_tables'", status);
    ASSERT_EQ(status, 0) << "gen_trig_tables failed to run";
    // Compare line by line so a mismatch names the first differing line.
    std::istringstream a(generated), b(stored);
    std::string lineA, lineB;
    int line = 0;
    while (true) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        ++line;
        if (!moreA && !moreB) break;
        ASSERT_EQ(moreA, moreB) << "the files differ in length at line " << line;
        ASSERT_EQ(lineA, lineB) << "line " << line
                                << "; rebuild with: build/tools/gen_trig_tables > shell/core/trig_tables.cpp";
    }
    // getline drops the newline, so only this whole comparison notices a missing final one.
    EXPECT_EQ(generated, stored);
}

}  // namespace
