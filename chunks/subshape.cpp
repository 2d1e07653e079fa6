/*
 * Converts morph steps between stored index pairs and chunk pointers, and keeps the two in
 * agreement as sub-shapes are read, numbered and removed. After input, each index is looked up
 * among the morph's children, so their headers must have been read by then. Before output the path
 * runs the other way: the morph numbers its sub-shapes first, and the frames chunk then takes the
 * indices back through its pointers. A sub-shape that is unlinked takes its steps with it, so none
 * is left pointing at a destroyed chunk.
 */
#include "chunks/subshape.h"

#include <algorithm>

#include "chunks/registry.h"

namespace kov::chunks {

// ---- SubShapeChunk ----

SubShapeHeaderChunk* SubShapeChunk::FindHeader() const {
    return FindChild<SubShapeHeaderChunk>();
}

// The pointer leads into the name chunk's own string, so it lasts only as long as that chunk and
// its name stay unchanged.
const char* SubShapeChunk::GetFileName() const {
    const ShapeFileNameChunk* name = FindChild<ShapeFileNameChunk>();
    return name ? name->name.c_str() : nullptr;
}

// On false, `index` is left untouched; on true it may still be -1, for a sub-shape not yet
// numbered.
bool SubShapeChunk::GetSubShapeIndex(int32_t& index) const {
    const SubShapeHeaderChunk* header = FindHeader();
    if (!header) return false;
    index = header->subShapeIndex;
    return true;
}

// ---- SubShapeHeaderChunk ----

SubShapeHeaderChunk::SubShapeHeaderChunk(ParentChunk* parent) : FieldChunk(parent) {
    ChunkShapeData* data = ShapeDataOf(parent);
    if (!data) {
        // The other methods dereference data_ without a test, so a parent with no shape data gets
        // a private record here.
        ownData_ = std::make_unique<ChunkShapeData>();
        data = ownData_.get();
    }
    data_ = data;
}

PayloadStatus SubShapeHeaderChunk::AfterRead() {
    // Reading only stages the extents; the shape's record changes here.
    staged_.To(*data_);
    return PayloadStatus::Read;
}

// ---- ShapeMorphChunk ----

ShapeMorphChunk::ShapeMorphChunk(ParentChunk* parent)
    : ParentChunk(parent, kIdentifier),
      owningShape(dynamic_cast<ShapeChunk*>(parent)),
      owningSubShape(dynamic_cast<SubShapeChunk*>(parent)) {}

ShapeMorphFramesChunk* ShapeMorphChunk::FindFrames() const {
    return FindChild<ShapeMorphFramesChunk>();
}

SubShapeChunk* ShapeMorphChunk::FindSubShapeByIndex(int32_t index) const {
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        auto* sub = dynamic_cast<SubShapeChunk*>(c);
        int32_t own = 0;
        // The result is tested before `own` is used, or a sub-shape without a header would match
        // index 0.
        if (sub && sub->GetSubShapeIndex(own) && own == index) return sub;
    }
    return nullptr;
}

void ShapeMorphChunk::PrepareForOutput() {
    // Starting from 0 makes 1 the first number given and ignores the -1 of unnumbered headers.
    // Indices of -1, 5, -1 become 6, 5, 7.
    int32_t highest = 0;
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        auto* sub = dynamic_cast<SubShapeChunk*>(c);
        int32_t index = 0;
        if (sub && sub->GetSubShapeIndex(index)) highest = std::max(highest, index);
    }
    // Sub-shapes without a header have no index to give; indices past the top stay unnumbered.
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        auto* sub = dynamic_cast<SubShapeChunk*>(c);
        SubShapeHeaderChunk* header = sub ? sub->FindHeader() : nullptr;
        if (!header || header->subShapeIndex != -1 || highest == INT32_MAX) continue;
        header->subShapeIndex = ++highest;
    }
    // Numbering must be finished before the children prepare: the frames chunk copies the indices
    // then, and a leftover -1 would be read back as the owning shape.
    ParentChunk::PrepareForOutput();
}

void ShapeMorphChunk::ChildUnlinked(Chunk* child) {
    // The child is part-destroyed: it is only compared by address.
    if (!child->HasId(SubShapeChunk::kIdentifier)) return;
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        if (auto* frames = dynamic_cast<ShapeMorphFramesChunk*>(c)) frames->ForgetSubShape(child);
    }
}

// ---- ShapeMorphFramesChunk ----

void ShapeMorphFramesChunk::PostInputProcessing() {
    // Outside a morph there is nothing to resolve against, and the entries stay as read.
    const auto* morph = dynamic_cast<const ShapeMorphChunk*>(Parent());
    if (!morph) return;
    steps.Clear();
    // Set even when no entry resolves, so that an empty step list is saved as such instead of
    // keeping the old entries.
    stepsResolved_ = true;
    for (const ChunkMorphEntry& entry : entries) {
        ChunkMorphFrame step;
        step.value = entry.value;
        if (entry.start == -1) {
            // This is null for a morph under a sub-shape, so there an entry with a -1 end is left
            // out below.
            step.startShape = morph->owningShape;
        } else {
            step.startSubShape = morph->FindSubShapeByIndex(entry.start);
        }
        if (entry.end == -1) {
            step.endShape = morph->owningShape;
        } else {
            step.endSubShape = morph->FindSubShapeByIndex(entry.end);
        }
        const bool startResolved = step.startShape || step.startSubShape;
        const bool endResolved = step.endShape || step.endSubShape;
        if (startResolved && endResolved) steps.AddEntry(step);
    }
}

void ShapeMorphFramesChunk::PrepareForOutput() {
    if (!stepsResolved_ && steps.Count() == 0) return;
    entries.clear();
    for (const ChunkMorphFrame& step : steps) {
        // Both ends start at -1, which is already the right value for an end that is the owning
        // shape; only sub-shape ends are overwritten.
        ChunkMorphEntry entry;
        entry.value = step.value;
        // A step whose sub-shape has lost its header has no index to be written with.
        if (step.startSubShape && !step.startSubShape->GetSubShapeIndex(entry.start)) continue;
        if (!step.startSubShape && !step.startShape) continue;
        if (step.endSubShape && !step.endSubShape->GetSubShapeIndex(entry.end)) continue;
        if (!step.endSubShape && !step.endShape) continue;
        entries.push_back(entry);
    }
}

void ShapeMorphFramesChunk::ForgetSubShape(const Chunk* subShape) {
    shell::List<ChunkMorphFrame>::Iterator it(steps);
    while (!it.Done()) {
        const ChunkMorphFrame& step = it.Current();
        // One matching end is enough, since a step with a missing end could not be written.
        const bool names = (step.startSubShape && static_cast<const Chunk*>(step.startSubShape) == subShape) ||
                           (step.endSubShape && static_cast<const Chunk*>(step.endSubShape) == subShape);
        if (names) {
            it.DeleteCurrent();
        } else {
            it.Next();
        }
    }
}

// ---- Registration ----

void RegisterSubShapeChunkClasses() {
    RegisterChunkClass<SubShapeChunk>();
    RegisterChunkClass<SubShapeHeaderChunk>("SUBSHAPE");
    RegisterChunkClass<ShapeFileNameChunk>();
    RegisterChunkClass<ShapeMorphChunk>("TSLSHAPE");
    RegisterChunkClass<ShapeMorphChunk>("SUBSHAPE");
    RegisterChunkClass<ShapeMorphFramesChunk>("SHPMORPH");
}

}  // namespace kov::chunks
