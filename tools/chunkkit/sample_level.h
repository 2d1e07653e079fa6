// A generated level file image of about a requested size, laid out as real levels are: environment data
// (header, name, scale, acoustics, sound folder, texture ids, special objects), then shapes with their
// geometry chunks and the placed objects that show them. The benchmark, the fuzzing seeds and the tests
// share it; the same seed always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kov::chunks {

struct SampleLevelOptions {
    size_t approximateBytes = 64 * 1024;  // shapes and objects are added until the image is this large
    int pointsPerShape = 48;
    uint32_t seed = 1;
    // Versions of the environment, shape and object headers ("ENDTHEAD", "SHPHEAD1", "OBJHEAD1").
    int32_t environmentVersion = 1;
    int32_t shapeVersion = 1;
    int32_t objectVersion = 1;
};

// The plain image ("TSLINFF2").
std::vector<uint8_t> MakeSampleLevelImage(const SampleLevelOptions& options = {});

}  // namespace kov::chunks
