// Named paths for NPCs and generators ("KOVPATH2", under the special-objects chunk): ordered lists of
// the modules, and through them the AI modules, to walk through. "CAMORIGN" is a camera origin that
// nothing reads. Any parent.
//
// The level loader builds the level's path table from the paths with BuildPathTable below.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chunks/chunk.h"

namespace kov::chunks {

// Path numbers above this get no table entry: set-up names a path in 16 bits, and a table sized by a
// hostile number would exhaust memory.
inline constexpr int32_t kMaxPathNumber = 0xFFFF;

// One point of a path: the object index of a module, then five values carried unchanged.
struct PathPoint {
    int32_t objectIndex = -1;
    int32_t values[5] = {};

    template <class IO>
    void Fields(IO& io) {
        io.I32(objectIndex);
        for (int32_t& v : values) io.I32(v);
    }
};

// "KOVPATH2".
class PathChunk final : public FieldChunk<PathChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVPATH2"};
    // Flag bit 1: the path is walked back and forth.
    static constexpr int32_t kBackAndForthFlag = 1 << 1;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
        io.I32(number);
        io.I32(flags);
        io.I32(value);
        io.CountedItems(points, 24, [](auto& field, PathPoint& p) { p.Fields(field); });
    }

    std::string name;
    int32_t number = 0;  // the path's index in the level's path table
    int32_t flags = 0;
    int32_t value = 0;  // carried unchanged
    std::vector<PathPoint> points;
};

// "CAMORIGN": six values and a 3x3 16.16 matrix; carried unchanged.
class CameraOriginChunk final : public FieldChunk<CameraOriginChunk> {
public:
    static constexpr ChunkId kIdentifier{"CAMORIGN"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
        for (int32_t& v : matrix) io.I32(v);
    }

    int32_t values[6] = {};
    int32_t matrix[9] = {};
};

// Registers the two classes above (any parent).
void RegisterPathChunkClasses();

// The path table: per path number the AI modules to walk through, in order. Entries are AI module
// numbers as the caller's resolver gives them.
using PathTable = std::vector<std::vector<int32_t>>;

// Builds the table from the paths: one entry more than the largest path number in use (paths with a
// negative number or one above kMaxPathNumber are left out). Each path with points, in file order,
// fills its entry: each point's object index is resolved to an AI module (`aiModuleOfObject` gives -1
// for an object that is missing or no module, and such points are skipped), an AI module equal to the
// one kept just before it is dropped, and a back-and-forth path appends its entries from the
// second-to-last back to the second. A later path of the same number replaces an earlier one.
PathTable BuildPathTable(std::span<const PathChunk* const> paths,
                         const std::function<int32_t(int32_t objectIndex)>& aiModuleOfObject);

// The "KOVPATH2" children of the special-objects chunk, in file order.
std::vector<const PathChunk*> ListPathChunks(const ParentChunk& specialObjects);

// The position of an AI module in a path, or -1 when the path number is outside the table or the module
// is not on the path.
int32_t FindPathModuleIndex(const PathTable& table, int32_t pathNumber, int32_t aiModule);

}  // namespace kov::chunks
