/*
 * Answers what a destroyed shape throws by looking up child chunks on each call, so nothing is
 * cached here. A named fragment type takes precedence: while one is present, the shape yields
 * neither pieces nor a piece sound. The per-piece helpers give defaults when a piece lacks the
 * chunk they read.
 */
#include "chunks/fragment.h"

#include "chunks/registry.h"
#include "chunks/subshape.h"

namespace kov::chunks {

const char* FragmentTypeChunk::GetName() const {
    const auto* description = FindChild<FragmentTypeDescriptionChunk>();
    return description ? description->name.c_str() : nullptr;
}

void ShapeFragmentsChunk::ListPieces(shell::List<SubShapeChunk*>& pieces) const {
    // Cleared before the early return, so a reused list never keeps old pieces when a fragment
    // type is named.
    pieces.Clear();
    if (GetFragmentType()) return;
    ListChildren(pieces);
}

const FragmentSoundChunk* ShapeFragmentsChunk::GetPieceSound() const {
    if (GetFragmentType() || !FindChild<SubShapeChunk>()) return nullptr;
    return FindChild<FragmentSoundChunk>();
}

int32_t FragmentPieceCopies(const SubShapeChunk& piece) {
    const auto* data = piece.FindChild<FragmentDataChunk>();
    return data ? data->words[0] : 1;
}

ChunkIntVector FragmentPieceLocation(const SubShapeChunk& piece) {
    const auto* location = piece.FindChild<FragmentLocationChunk>();
    return location ? location->Location() : ChunkIntVector{};
}

void RegisterFragmentChunkClasses() {
    RegisterChunkClass<ShapeFragmentsChunk>();
    RegisterChunkClass<FragmentDataChunk>();
    RegisterChunkClass<FragmentLocationChunk>();
    RegisterChunkClass<ShapeFragmentTypeChunk>();
    RegisterChunkClass<FragmentTypeChunk>();
    RegisterChunkClass<FragmentTypeDescriptionChunk>();
    RegisterChunkClass<FragmentTypeShapeChunk>();
    RegisterChunkClass<FragmentSoundChunk>();
}

}  // namespace kov::chunks
