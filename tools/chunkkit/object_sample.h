// A generated level file of the object families, built byte by byte with the chunk builder (not through
// the classes it exercises): environment data with virtual objects, placed sounds and a placed model;
// modules with their module data and AI groups; placed objects with tracks, track sounds, alternate
// locations and strategy data of every type; and a model hierarchy with alternate shape sets and both
// forms of animation sequences. Everything is in the current form, so reading and saving it changes only
// the header versions. The tests and the fuzzing seeds share it; the same options give the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/chunkkit/chunk_builder.h"

namespace kov::chunks {

struct ObjectSampleOptions {
    int modules = 3;         // the first is the master of an AI module the others join
    int placedObjects = 4;   // beside one placed object per strategy type
    int headerVersion = 1;   // of every object header
    uint32_t seed = 1;
};

// The plain image ("TSLINFF2").
std::vector<uint8_t> MakeObjectSampleImage(const ObjectSampleOptions& options = {});

// Every strategy type the sample writes a block of: each type with a class, and 99, which has none.
std::span<const int32_t> SampleStrategyTypes();

// A strategy data block of `type` in the current form (header, then values; counted tables of one or
// two entries), as "KOVSTRAT" carries it after its two leading values.
void AppendSampleStrategyBlock(ChunkBuilder& b, int32_t type);

}  // namespace kov::chunks
