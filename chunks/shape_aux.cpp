/*
 * Turns stored references into direct answers: a polygon's merge partner, the name of an external
 * shape, the link targets of a preprocessed block. The external name is composed in
 * post-processing; until then GetSourceName falls back to the bare file name, if there is one.
 */
#include "chunks/shape_aux.h"

#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {

// Both indices are checked against the polygon count and the word count, as either may be smaller.
// With words 1, 0, 0 and three polygons, 0 and 1 are partners, while 2 gets -1 because word 0
// names 1.
int32_t ShapeMergeDataChunk::PartnerOf(int32_t polygon, int32_t polygonCount) const {
    const int64_t words = static_cast<int64_t>(mergeWords.size());
    if (polygon < 0 || polygon >= polygonCount || polygon >= words) return -1;
    const int32_t partner = mergeWords[static_cast<size_t>(polygon)];
    if (partner < 0 || partner == polygon || partner >= polygonCount || partner >= words) return -1;
    return mergeWords[static_cast<size_t>(partner)] == polygon ? partner : -1;
}

// The pointer leads into a child chunk's string and lasts only while that string is unchanged.
const char* ExternalShapeChunk::GetSourceName() const {
    if (const auto* object = FindChild<ExternalObjectNameChunk>()) {
        if (object->resolvedSourceName) return object->resolvedSourceName->c_str();
    }
    if (const auto* file = FindChild<RifNameChunk>()) return file->name.c_str();
    return nullptr;
}

void ExternalObjectNameChunk::PostInputProcessing() {
    const auto* external = dynamic_cast<const ExternalShapeChunk*>(Parent());
    const RifNameChunk* file = external ? external->FindChild<RifNameChunk>() : nullptr;
    resolvedSourceName = objectName + "@" + (file ? file->name : std::string("*NotFound*"));
}

std::optional<PreprocessedShapeBlock> PreprocessedShapeChunk::TakeResolvedData() const {
    if (block.empty()) return std::nullopt;
    PreprocessedShapeBlock resolved;
    resolved.words = block;
    resolved.linkTargets.assign(block.size(), -1);
    const size_t count = block.size();

    // The head link lives in the chunk; every later one in the block, at the word its predecessor names.
    uint32_t link = headLink;
    int64_t location = -1;  // -1: the head
    while (true) {
        const uint32_t target = link & 0xFFFF;
        const uint32_t next = link >> 16;
        if (target >= count) return std::nullopt;
        if (location < 0) {
            resolved.headTarget = static_cast<int32_t>(target);
        } else {
            resolved.linkTargets[static_cast<size_t>(location)] = static_cast<int32_t>(target);
        }
        if (next == kLastLink) break;
        // The current word's target is already recorded, so even a link naming itself is caught,
        // and the loop takes at most one step per word.
        if (next >= count || resolved.linkTargets[next] != -1) return std::nullopt;
        location = next;
        link = block[next];
    }
    return resolved;
}

void RegisterShapeAuxiliaryChunkClasses() {
    RegisterChunkClass<ShapeMergeDataChunk>("TSLSHAPE");
    RegisterChunkClass<ShapeMergeDataChunk>("SUBSHAPE");
    RegisterChunkClass<ExternalShapeChunk>();
    RegisterChunkClass<ExternalShapeFileNameChunk>();
    RegisterChunkClass<ExternalObjectNameChunk>();
    RegisterChunkClass<PreprocessedShapeChunk>();
    RegisterChunkClass<ShapePCInfoChunk>();
    RegisterChunkClass<ConsTypeChunk>();
}

}  // namespace kov::chunks
