/*
 * Hands the enumeration and dummy object chunk classes to the chunk registry, and finds an
 * enumeration parent's header among its children by class.
 */
#include "chunks/enumeration.h"

#include "chunks/registry.h"

namespace kov::chunks {

EnumerationsHeaderChunk* EnumerationsChunk::FindHeader() const {
    return FindChild<EnumerationsHeaderChunk>();
}

void RegisterEnumerationChunkClasses() {
    RegisterChunkClass<EnumerationsChunk>();
    RegisterChunkClass<EnumerationsHeaderChunk>();
    RegisterChunkClass<BitmapEnumerationChunk>();
    RegisterChunkClass<DummyObjectChunk>();
    RegisterChunkClass<DummyObjectDataChunk>();
    RegisterChunkClass<DummyObjectTextChunk>();
}

}  // namespace kov::chunks
