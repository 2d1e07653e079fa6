// make_levels SOURCE OUTPUT: makes the levels, model files and images of the demo data set in OUTPUT
// from the text sources in SOURCE (the repository's data/ folder; the formats are in data/README.md).
// Every file is read back with the game's readers before anything is written; a source with an error
// is reported as "file:line: what is wrong" (every one found), nothing is written and the program exits
// with 1. The files written are listed, one a line, in OUTPUT/levels.manifest; a file the last run's
// manifest lists that this run no longer makes (its source was deleted or renamed) is removed. One line
// is printed for each level made.
#include <cstdio>
#include <string>
#include <vector>

#include "chunks/registry.h"
#include "tools/levelkit/data_set.h"

namespace fs = std::filesystem;
using namespace kov::levelkit;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_levels SOURCE OUTPUT\n");
        return 2;
    }
    kov::chunks::RegisterAllChunkClasses();
    OutputSet outputs;
    std::vector<std::string> errors;
    std::vector<std::string> made;
    if (!MakeDataSet(argv[1], outputs, errors, &made)) {
        for (const std::string& e : errors) std::fprintf(stderr, "make_levels: %s\n", e.c_str());
        return 1;
    }
    std::string manifest;
    for (const auto& [path, bytes] : outputs.Files()) manifest += path + "\n";
    outputs.Add("levels.manifest", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    std::string error;
    const fs::path folder = argv[2];
    std::string previous;
    ReadWholeHostFile(folder / "levels.manifest", previous);
    if (!outputs.WriteAll(folder, error)) {
        std::fprintf(stderr, "make_levels: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& stale : StaleFiles(previous, outputs)) {
        std::error_code code;
        if (fs::remove(folder / stale, code)) std::printf("make_levels: %s removed (no source makes it now)\n", stale.c_str());
    }
    for (const std::string& line : made) std::printf("make_levels: %s\n", line.c_str());
    return 0;
}
