// The vertex-animation records an animated shape carries in its animation word. The level loader
// builds them from a shape's animation sequences; the model code and the renderer read them.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::level {

// One vertex-animation sequence of a shape: extents relative to the animation centre, its frames (each
// a points array and a polygon-normal array) and the normals over the whole sequence.
struct ShapeAnimSequence {
    int32_t Radius = 0;
    int32_t MaxX = 0, MaxY = 0, MaxZ = 0;
    int32_t MinX = 0, MinY = 0, MinZ = 0;
    int32_t FrameCount = 0;
    struct Frame {
        shell::Vector3* Points = nullptr;
        shell::Vector3* PolygonNormals = nullptr;
    }* Frames = nullptr;
    shell::Vector3* VertexNormals = nullptr;
};

// Hung in a shape's animation word, indexed by sequence number; alternate-texture copies share it,
// counting themselves in.
struct ShapeAnimationRecord {
    int32_t SequenceCount = 0;
    ShapeAnimSequence* Sequences = nullptr;
    int32_t ReferenceCount = 0;
};

}  // namespace kov::level
