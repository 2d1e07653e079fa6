// One shape chunk ("TSLSHAPE") into one or more engine shapes: the main shape, its alternate-texture
// copies, its fragment pieces and its morph frames, each in a slot of the main shape list listed in the
// file's handle, with the names that find them registered (level/shape_registry.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chunks/data_types.h"

namespace kov::chunks {
class ShapeChunk;
}

namespace kov::world {
struct MorphController;
}

namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::level {

struct RifHandle;

// Frees a result's morph controller with its frame table.
void DeleteMorphController(world::MorphController* morph);
struct MorphControllerDeleter {
    void operator()(world::MorphController* morph) const { DeleteMorphController(morph); }
};
using MorphControllerOwner = std::unique_ptr<world::MorphController, MorphControllerDeleter>;

struct ShapeCopyResult {
    // The shape objects show first: the first morph frame's start shape when the shape morphs.
    int32_t displayShape = -1;
    int32_t mainShape = -1;
    // The shape's morph (one block of the counted heap), or null; freed with the result unless a
    // placed object's set-up takes it.
    MorphControllerOwner morph;
};

// 1, or 0 when the shape's data does not hold together or memory ran out (the reason in
// LastShapeFault); what was made before the failure stays listed in the handle.
int32_t CopyShapeChunkToEngine(ShapeCopyResult& result, RifHandle& handle, chunks::ShapeChunk& shape, int32_t flags,
                               const chunks::ChunkIntVector* objectPosition);
// A sound a file names, "%s\%s" with the level's sound folder; null for a name that could leave the
// game folder.
sound::SoundCacheEntry* LoadFileSound(const std::string& name);

}  // namespace kov::level
