/*
 * Registers the environment chunk classes and reads level settings out of a loaded tree.
 * FindEnvironmentData gives the chunk the other three lookups start from; each of them accepts
 * null and falls back to a default, so its result can be passed on unchecked. Nothing here changes
 * the tree.
 */
#include "chunks/environment.h"

#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {

EnvironmentDataHeaderChunk* EnvironmentDataChunk::FindHeader() const {
    return FindChild<EnvironmentDataHeaderChunk>();
}

void RegisterEnvironmentChunkClasses() {
    RegisterChunkClass<EnvironmentDataChunk>();
    RegisterChunkClass<EnvironmentDataHeaderChunk>();
    RegisterChunkClass<EnvironmentScaleChunk>();
    RegisterChunkClass<EnvironmentAcousticsChunk>();
    RegisterChunkClass<SoundDirectoryChunk>();
    RegisterChunkClass<RandomTextureIdChunk>();
    RegisterChunkClass<SpecialObjectsChunk>();
}

EnvironmentDataChunk* FindEnvironmentData(const RifFileChunk& file) {
    return file.FindChild<EnvironmentDataChunk>();
}

double EnvironmentScaleFactor(const EnvironmentDataChunk* environment) {
    double scale = 1.0;
    if (environment)
        if (const auto* chunk = environment->FindChild<EnvironmentScaleChunk>()) scale *= chunk->scale;
    return scale;
}

ModuleAcousticDefaults DefaultModuleAcoustics(const EnvironmentDataChunk* environment) {
    ModuleAcousticDefaults defaults;
    if (!environment) return defaults;
    if (const auto* chunk = environment->FindChild<EnvironmentAcousticsChunk>()) {
        defaults.kind = chunk->kind;
        // A level above 1.0 leaves the default in place while the kind is still taken: 0.5 gives
        // 0.5, but 1.5 gives -1.0.
        if (chunk->level <= 1.0f) defaults.level = chunk->level;
    }
    return defaults;
}

const shell::List<int32_t>* FindRandomTextureIds(const EnvironmentDataChunk* environment, std::string_view model) {
    if (!environment) return nullptr;
    for (Chunk* c = environment->FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(RandomTextureIdChunk::kIdentifier)) continue;
        // A chunk whose payload failed to read is kept raw under the same identifier, so the cast
        // can give null and the search goes on.
        const auto* chunk = dynamic_cast<const RandomTextureIdChunk*>(c);
        // The list still belongs to the chunk, so the pointer must not outlive it.
        if (chunk && EqualIgnoringCase(chunk->modelName, model)) return &chunk->ids;
    }
    return nullptr;
}

}  // namespace kov::chunks
