/*
 * Swaps the installed platform services for in-memory ones during a test, and gives tests a real
 * folder on disk. Nested platforms must end in reverse order, since each puts back what it found.
 * A folder that cannot be made or a file that cannot be written throws, while a failed cleanup is
 * ignored.
 */
#include "tests/support/test_platform.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kov::test {

namespace fs = std::filesystem;

// The services are declared before previous_, so they are built by the time their addresses are
// installed.
ScopedHeadlessPlatform::ScopedHeadlessPlatform()
    : previous_(platform::Install(platform::Services{.files = &files,
                                                     .settings = &settings,
                                                     .clock = &clock,
                                                     .messageBoxes = &messageBoxes,
                                                     .host = &host})) {}

ScopedHeadlessPlatform::~ScopedHeadlessPlatform() {
    platform::Install(previous_);
}

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kov-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Folders a test made read-only would stop the removal of what is inside them.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    // An entry is visited before the increment descends into it, so a locked subfolder is opened
    // in time.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

std::string TempFolder::Join(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

void TempFolder::WriteFile(std::string_view relative, std::string_view contents) const {
    fs::path path = Join(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempFolder::MakeFolder(std::string_view relative) const {
    fs::create_directories(Join(relative));
}

std::optional<std::string> TempFolder::ReadFile(std::string_view relative) const {
    std::ifstream in(Join(relative), std::ios::binary);
    // An empty file gives an empty string, not nullopt.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kov::test
