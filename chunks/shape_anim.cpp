/*
 * Builds the ChunkAnimSequence record of an animation in two stages. During reading, each frame
 * chunk's arrays go into the slot its frame number names, and the first bad part ends the build
 * with a reason. After reading, the owning shape's record supplies what the sequence lacks: its
 * polygons drive the normals and extents and decide whether the frames are large enough.
 */
#include "chunks/shape_anim.h"

#include <algorithm>
#include <memory>

#include "chunks/registry.h"
#include "chunks/shape.h"

namespace kov::chunks {

PayloadStatus ShapeAnimSequenceChunk::ReadPayload(std::span<const uint8_t> payload) {
    const PayloadStatus read = ParentChunk::ReadPayload(payload);
    // BuildFrames runs only over children that were read in full; any other status is passed on
    // unchanged.
    if (read != PayloadStatus::Read) return read;
    // A sequence that cannot be built stays in the tree as the bytes it was read from, so that saving
    // loses nothing, and as a raw chunk the loader never takes it for a sequence.
    return BuildFrames();
}

PayloadStatus ShapeAnimSequenceChunk::BuildFrames() {
    // A rebuild starts from an empty record. A failure further down leaves it partly filled, so
    // the returned status must be checked before the record is used.
    sequence_ = ChunkAnimSequence{};
    const auto* description = FindChild<ShapeAnimSequenceDataChunk>();
    if (!description) return PayloadStatus::Because("its sequence has no description");
    sequence_.sequenceNumber = description->words[0];
    sequence_.name = description->name;
    // Word 0 went to the sequence number, so data[0] to data[3] take words 1 to 4.
    for (int i = 0; i < 4; ++i) sequence_.data[i] = description->words[i + 1];

    const int32_t frames = CountChildrenById(ShapeAnimFrameChunk::kIdentifier);
    sequence_.frameCount = frames;
    // There are as many slots as frame chunks, and the loop refuses numbers out of range or
    // repeated, so success leaves no slot empty. Three frames numbered 2, 0, 1 fit in any file
    // order; 0, 1, 3 fails at 3.
    sequence_.frames.resize(static_cast<size_t>(frames));
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(ShapeAnimFrameChunk::kIdentifier)) continue;
        // A frame kept raw has no parts to build from.
        const auto* frameChunk = dynamic_cast<const ShapeAnimFrameChunk*>(c);
        if (!frameChunk) return PayloadStatus::Because("a frame of its sequence cannot be read");
        const auto* data = frameChunk->FindChild<ShapeAnimFrameDataChunk>();
        if (!data) return PayloadStatus::Because("a frame of its sequence has no description");
        const int32_t number = data->words[0];
        if (number < 0 || number >= frames) return PayloadStatus::Because("a frame number is out of range");
        if (sequence_.frames[static_cast<size_t>(number)])
            return PayloadStatus::Because("two frames have the same number");
        const auto* points = frameChunk->FindChild<ShapeVerticesChunk>();
        const auto* normals = frameChunk->FindChild<ShapePolygonNormalsChunk>();
        if (!points || !normals) return PayloadStatus::Because("a frame lacks its points or polygon normals");

        auto frame = std::make_unique<ChunkAnimFrame>();
        frame->name = data->name;
        frame->flags = data->words[1];
        for (int i = 0; i < 3; ++i) frame->data[i] = data->words[i + 2];
        // Both chunks are const here, so they keep their entries for saving.
        frame->points = points->Entries();
        frame->pointCount = points->EntryCount();
        frame->polygonNormals = normals->Entries();
        frame->polygonNormalCount = normals->EntryCount();
        sequence_.frames[static_cast<size_t>(number)] = std::move(frame);
    }
    return PayloadStatus::Read;
}

void ShapeAnimSequenceChunk::PostInputProcessing() {
    ParentChunk* owner = Parent();
    const ChunkShapeData* shape = ShapeDataOf(owner);
    framesFitShape_ = true;
    if (shape) {
        // A shape record implies a parent, so owner is not null here.
        const auto* excluded = owner->FindFirstChild<PointsNotInBoundingBoxChunk>();
        sequence_.ComputeNormalsAndExtents(shape, excluded ? &excluded->polygons : nullptr);

        // The highest point number the shape's polygons use decides how many points a frame needs.
        int64_t pointsNeeded = 0;
        // Without polygons pointsNeeded stays 0 and no frame fails for its points. A triangle on
        // points 0, 5 and 2 raises it to 6; the sum is 64-bit so that the largest index cannot
        // overflow.
        const int32_t polygons = shape->UsablePolygonCount();
        for (int32_t j = 0; j < polygons; ++j) {
            const ChunkPolygon& polygon = shape->polygons[static_cast<size_t>(j)];
            const int32_t vertices = polygon.UsableVertexCount();
            for (int32_t k = 0; k < vertices; ++k)
                pointsNeeded = std::max<int64_t>(pointsNeeded, int64_t{polygon.vertices[k]} + 1);
        }
        for (const auto& frame : sequence_.frames) {
            // An empty slot counts as a misfit; surplus points or normals do not.
            if (!frame || static_cast<int64_t>(frame->points.size()) < pointsNeeded ||
                static_cast<int64_t>(frame->polygonNormals.size()) < shape->polygonCount) {
                framesFitShape_ = false;
            }
        }
    }
    ParentChunk::PostInputProcessing();
}

void ShapeAnimSequenceChunk::RemoveFlaggedFrames() {
    if (!ShapeDataOf(Parent())) return;
    sequence_.RemoveFlaggedFrames();
}

void RegisterShapeAnimationChunkClasses() {
    RegisterChunkClass<ShapeAnimSequenceChunk>();
    RegisterChunkClass<ShapeAlternateTexturesChunk>();
    RegisterChunkClass<PointsNotInBoundingBoxChunk>();
    RegisterChunkClass<ShapeAnimCentreChunk>();
    // The string is the identifier of the parent the class is registered under.
    RegisterChunkClass<ShapeAnimSequenceDataChunk>("ANIMSEQU");
    RegisterChunkClass<ShapeAnimFrameChunk>("ANIMSEQU");
    RegisterChunkClass<ShapeAnimFrameDataChunk>("ANIMFRAM");
}

}  // namespace kov::chunks
