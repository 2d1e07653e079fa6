/*
 * Derives a placed sound's block name and its trailing zeros from its two names, and registers the
 * sound classes.
 */
#include "chunks/sound.h"

#include "chunks/object.h"
#include "chunks/registry.h"

namespace kov::chunks {

SBName SoundObjectChunk::ComputeUniqueName() const {
    return MakeSBNameFromText(objectName);
}

size_t SoundObjectChunk::PaddingBytes() const {
    // One more without a sound name: object name lengths 5 and 6 then give n of 59 and 60, so 60
    // and 64 bytes.
    const size_t n = soundName.empty() ? 54 + objectName.size() : 53 + objectName.size() + soundName.size();
    const size_t total = 4 * (n / 4) + 4;
    // The header, ten words and both names with their NULs.
    const size_t used = kChunkHeaderSize + 40 + objectName.size() + 1 + soundName.size() + 1;
    return total - used;
}

void RegisterSoundChunkClasses() {
    RegisterChunkClass<SoundObjectChunk>();
    RegisterChunkClass<IndexedSoundChunk>();
    RegisterChunkClass<SoundExtraDataChunk>();
    RegisterChunkClass<SoundNameChunk>();
}

}  // namespace kov::chunks
