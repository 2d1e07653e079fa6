/*
 * Resolves the links inside hierarchical models. A section's data chunk holds an object name, and
 * PostInputProcessing turns it into a link by searching the root's direct children, so it must run
 * after the names and the object chunks have been read. RegisterHierarchyChunkClasses makes the
 * hierarchy classes known to the chunk registry.
 */
#include "chunks/hierarchy.h"

#include "chunks/object_anim.h"
#include "chunks/registry.h"

namespace kov::chunks {

ObjectHierarchyDataChunk* ObjectHierarchyChunk::FindHierarchyData() const {
    return FindChild<ObjectHierarchyDataChunk>();
}

ObjectHierarchyNameChunk* ObjectHierarchyChunk::FindHierarchyName() const {
    return FindChild<ObjectHierarchyNameChunk>();
}

void ListObjectHierarchyChunks(const ParentChunk& chunk, shell::List<ObjectHierarchyChunk*>& list) {
    chunk.ListChildren(list);
}

// The old link is dropped first, so an empty name or one without a match leaves null. Case counts
// in the comparison, and of two objects with one name the earlier wins.
void ObjectHierarchyDataChunk::PostInputProcessing() {
    object_.Set(nullptr);
    if (objectName.empty()) return;
    auto* root = dynamic_cast<ParentChunk*>(GetRoot());
    if (!root) return;
    for (Chunk* c = root->FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(ObjectChunk::kIdentifier)) continue;
        auto* object = dynamic_cast<ObjectChunk*>(c);
        if (object && object->ObjectData().name == objectName) {
            object_.Set(object);
            return;
        }
    }
}

// 1500 milliseconds give 98304, which is 1.5 x 65536.
int32_t PlacedHierarchySequenceChunk::DurationFixed() const {
    return MillisecondsToFixed(duration);
}

void RegisterHierarchyChunkClasses() {
    RegisterChunkClass<ObjectHierarchyChunk>();
    RegisterChunkClass<ObjectHierarchyDataChunk>();
    RegisterChunkClass<ObjectHierarchyNameChunk>();
    RegisterChunkClass<HierarchyAlternateShapeSetChunk>();
    RegisterChunkClass<HierarchyShapeSetCollectionChunk>();
    RegisterChunkClass<HierarchyDegradationDistancesChunk>();
    RegisterChunkClass<HierarchyBoundingBoxChunk>();
    RegisterChunkClass<PlacedHierarchyChunk>();
    RegisterChunkClass<PlacedHierarchyDataChunk>();
    RegisterChunkClass<PlacedHierarchySequenceChunk>();
}

}  // namespace kov::chunks
