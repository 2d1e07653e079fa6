// make_stress_level SOURCE OUTPUT [--grid N]: makes the benchmarks' stress level, OUTPUT/kov_rifs/stress.rif
// (about 20 MB in the plain form, "-n stress"), and its textures, from the picture catalogue in
// SOURCE/images/pictures.txt. The level is described in code (tools/levelkit/stress_level.cpp): a grid
// of N x N rooms (20 by default) joined by corridors and doors, furnished with thousands of objects.
// It is read back like every level before it is written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chunks/registry.h"
#include "tools/levelkit/data_set.h"
#include "tools/levelkit/stress_level.h"

using namespace kov::levelkit;

int main(int argc, char** argv) {
    StressLevelOptions options;
    if (argc == 5 && std::strcmp(argv[3], "--grid") == 0) {
        options.grid = std::atoi(argv[4]);
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: make_stress_level SOURCE OUTPUT [--grid N]\n");
        return 2;
    }
    if (options.grid < 2 || options.grid > 60) {
        std::fprintf(stderr, "make_stress_level: the grid takes 2 to 60 rooms a side\n");
        return 2;
    }
    kov::chunks::RegisterAllChunkClasses();
    const std::filesystem::path catalogue = std::filesystem::path(argv[1]) / "images" / "pictures.txt";
    std::string text;
    PictureCatalogue pictures;
    SourceError error;
    if (!ReadWholeHostFile(catalogue, text) || !pictures.Load(text, catalogue.string(), error)) {
        std::fprintf(stderr, "make_stress_level: %s\n", error.message.empty() ? (catalogue.string() + ": cannot be read").c_str() : error.Text().c_str());
        return 1;
    }
    const LevelDescription level = MakeStressLevel(options);
    OutputSet outputs;
    std::vector<std::string> problems;
    for (const SourceError& fault : CheckLevelDescription(level)) problems.push_back(fault.Text());
    if (problems.empty()) AddLevelOutputs(level, pictures, outputs, problems);
    std::string failure;
    if (problems.empty() && !outputs.WriteAll(argv[2], failure)) problems.push_back(failure);
    for (const std::string& p : problems) std::fprintf(stderr, "make_stress_level: %s\n", p.c_str());
    return problems.empty() ? 0 : 1;
}
