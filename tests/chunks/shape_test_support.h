// Shared pieces of the shape family's tests: files of one shape built from a few lines, and the typed
// look-ups the tests make.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "chunks/shape.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {

using Build = std::function<void(ChunkBuilder&)>;

inline Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// A file holding one "TSLSHAPE" whose children `children` writes.
inline Bytes ShapeFile(const Build& children) {
    return FileOf([&](ChunkBuilder& b) {
        b.Begin("TSLSHAPE");
        children(b);
        b.End();
    });
}

// A shape header: flags, name, index, counts, radius and extents (file order), version, object names.
inline void ShapeHeader(ChunkBuilder& b, int32_t index, int32_t points = 0, int32_t polygons = 0,
                        std::initializer_list<std::string_view> objectNames = {}, int32_t version = 0) {
    b.Begin("SHPHEAD1").I32(0).Fixed("shape", 16).I32(index).I32(points).I32(polygons).F32(10.0f);
    b.I32s({1, -1, 2, -2, 3, -3}).I32(version).I32(static_cast<int32_t>(objectNames.size()));
    if (objectNames.size() > 0) b.StringGroup(objectNames);
    b.End();
}

// Small payloads of the shape families: two points, one normal, and the layout "ANISEQDT" and
// "ANIFRADT" share with a 2-character name.
inline void TwoPoints(ChunkBuilder& b) {
    b.I32s({1, 2, 3, -4, -5, -6});
}
inline void OneNormal(ChunkBuilder& b) {
    b.F32(0).F32(1).F32(0);
}
inline void AnimDescription(ChunkBuilder& b) {
    b.I32s({0, 1, 2, 3, 4}).Terminated("ab").Zeros(5);
}
// A chunk holding what `payload` writes.
inline void Leaf(ChunkBuilder& b, const char* identifier, void (*payload)(ChunkBuilder&)) {
    b.Begin(identifier);
    payload(b);
    b.End();
}

inline ShapeChunk* FirstShape(RifFileChunk& file) {
    return file.FindFirstChild<ShapeChunk>();
}

// Reads, then writes the file image the save would write (headers prepared) and reads it back.
inline std::unique_ptr<RifFileChunk> SaveAndReread(RifFileChunk& file) {
    return Read(file.MakeFileImage(false));
}

}  // namespace kov::chunks::test
