// A large level for the benchmarks, described in code: a square grid of rooms joined by corridors,
// every room lit and furnished with placed objects of every kind, NPCs and sounds spread over it. The
// same options always give the same level.
#pragma once

#include "tools/levelkit/level_source.h"

namespace kov::levelkit {

struct StressLevelOptions {
    int grid = 20;            // rooms along each side
    int objectsPerRoom = 8;
    int32_t tile = 500;       // file units a texture repeat covers: smaller tiles, more polygons
};

LevelDescription MakeStressLevel(const StressLevelOptions& options = {});

}  // namespace kov::levelkit
