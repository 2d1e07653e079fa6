// The catalogue of the level-file format: every chunk family registers its classes here, one line each.
#include "chunks/environment.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {

void RegisterAllChunkClasses() {
    if (ChunkRegistry::CatalogueRegistered()) return;
    RegisterRifFileChunkClasses();
    RegisterEnvironmentChunkClasses();
    ChunkRegistry::SetCatalogueRegistered();
}

}  // namespace kov::chunks
