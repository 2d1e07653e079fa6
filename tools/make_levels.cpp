// make_levels SOURCE OUTPUT: makes the levels, model files and images of the demo data set in OUTPUT
// from the text sources in SOURCE (the repository's data/ folder; the formats are in data/README.md).
// Every file is read back with the game's readers before anything is written; a source with an error
// is reported as "file:line: what is wrong", nothing is written and the program exits with 1. The
// files written are listed, one a line, in OUTPUT/levels.manifest.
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
    if (!MakeDataSet(argv[1], outputs, errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "make_levels: %s\n", e.c_str());
        return 1;
    }
    std::string manifest;
    for (const auto& [path, bytes] : outputs.Files()) manifest += path + "\n";
    outputs.Add("levels.manifest", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    std::string error;
    if (!outputs.WriteAll(argv[2], error)) {
        std::fprintf(stderr, "make_levels: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
