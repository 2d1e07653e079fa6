// A generated level file image that holds every kind of shape chunk: geometry, merge data, texture
// animation, an animation sequence with excluded polygons, centre and alternate texturing, a morph, both
// kinds of fragments (a named fragment type described in the environment data, and pieces with their
// sound), an external-shape reference, a preprocessed shape and the two kept chunks, with one placed
// object per shape. It is written as our tools would write it, so that reading and saving it changes
// nothing but the header versions. Tests and the fuzzing seeds share it; a seed always gives the same
// bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kov::chunks {

struct ShapeSampleOptions {
    int shapes = 3;  // at least 3 to hold every kind; shape i has index i + 1
    int pointsPerShape = 6;
    int32_t version = 1;  // of every header ("ENDTHEAD", "SHPHEAD1", "OBJHEAD1")
    bool withObjects = true;  // one "TSOBJECT" per shape, named in the shape's header
    uint32_t seed = 1;
};

// The plain image ("TSLINFF2").
std::vector<uint8_t> MakeShapeSampleImage(const ShapeSampleOptions& options = {});

}  // namespace kov::chunks
