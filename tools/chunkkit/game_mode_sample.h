// A generated level file image that holds every chunk class of the level's description beside its
// shapes and objects: the environment's colour data (palettes, texture-lighting tables and their
// configuration, a colour lookup table), a game mode with its header, child rifs, shape bitmap list and
// match list, the bitmap lists with their version, extension and digests, enumerations and dummy
// objects, a light set, generator settings and game settings, the special objects (start, recharge
// point, decals, a generator and a placed NPC with their extra data, a particle generator, a path, a
// camera origin), the sprites, and an object carrying vertex intensities and a placed light.
//
// It is written as our tools would write it, so that reading and saving it changes nothing but the
// header versions. Tests and the fuzzing seeds share it; the same options always give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kov::chunks {

struct LevelDataSampleOptions {
    int32_t version = 1;  // of every header ("ENDTHEAD", "ENUMHEAD", "ASPRHEAD")
    int sprites = 2;      // "SPRIHEAD" chunks under "RSPRITES"
};

// The plain image ("TSLINFF2").
std::vector<uint8_t> MakeLevelDataSampleImage(const LevelDataSampleOptions& options = {});

}  // namespace kov::chunks
