// Fuzzes the platform's readers of outside text: game paths (they come from level and config files),
// wildcards, and the settings file. Paths must never split into a component that climbs or hides a
// separator, and the settings text must read back exactly what it was written from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/headless/memory_files.h"
#include "platform/path_rules.h"
#include "platform/posix/posix_settings.h"

namespace {

using namespace kov::platform;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "platform text fuzz: %s\n", what);
    std::abort();
}

// Splitting must either refuse the text or give clean components; an accepted path may also have
// none at all.
void CheckPath(std::string_view text) {
    std::vector<std::string> parts;
    FileError error = SplitGamePath(text, parts);
    if (error != FileError::None) {
        // A caller that overlooks the error must find nothing usable in parts, and opening the
        // same text for writing must fail as well.
        if (!parts.empty()) Fail("a refused path left components");
        MemoryFileSystem fs;
        if (fs.Open(text, OpenMode::Write)) Fail("a refused path was opened");
        return;
    }
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") Fail("a component that should have gone");
        // The explicit length of 4 keeps the NUL in the searched set; built from the literal
        // alone, the view would stop before it.
        if (part.find_first_of(std::string_view("\\/:\0", 4)) != std::string::npos)
            Fail("a separator survived");
    }
    if (parts.empty()) return;
    std::vector<std::string> again;
    if (SplitGamePath(JoinGamePath(parts), again) != FileError::None || again != parts)
        Fail("join is not stable");
}

// One input serves as both pattern and name: 7 bytes give a 3-byte pattern and a 4-byte name.
void CheckWildcard(std::string_view text) {
    size_t half = text.size() / 2;
    std::string_view pattern = text.substr(0, half), name = text.substr(half);
    // The result is ignored because either answer can be right for arbitrary halves; the call only
    // has to return.
    WildcardMatch(pattern, name);
    if (!WildcardMatch("*", name)) Fail("'*' missed a name");
    // Names containing * or ? are exempt, since those characters act as wildcards when the name is
    // used as the pattern.
    if (!WildcardMatch(name, name) && name.find_first_of("*?") == std::string_view::npos)
        Fail("a name missed itself");
}

void CheckSettings(std::string_view text) {
    TextFileSettings::Values read = TextFileSettings::Parse(text);
    std::string written = TextFileSettings::Format(read);
    TextFileSettings::Values reread = TextFileSettings::Parse(written);
    // Values are compared, not the input text, which need not be in the form Format writes. From
    // the first Format on, the text itself must stay identical.
    if (reread != read) Fail("settings changed on the way through the file");
    if (TextFileSettings::Format(reread) != written) Fail("settings text is not stable");
    // Keys and values are escaped by separate modes, so the whole raw input, line breaks and NULs
    // included, must survive both.
    for (bool isKey : {true, false}) {
        std::string out;
        if (!TextFileSettings::Unescape(TextFileSettings::Escape(text, isKey), out) || out != text) {
            Fail("escape does not round-trip");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The view carries its length, so embedded NULs reach all three checks and no terminator is
    // needed.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckPath(text);
    CheckWildcard(text);
    CheckSettings(text);
    return 0;
}
