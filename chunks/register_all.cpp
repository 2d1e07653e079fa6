// The catalogue of the level-file format: every chunk family registers its classes here, one line each.
#include "chunks/bitmap_names.h"
#include "chunks/enumeration.h"
#include "chunks/environment.h"
#include "chunks/game_mode.h"
#include "chunks/generator.h"
#include "chunks/image_match.h"
#include "chunks/lighting.h"
#include "chunks/object.h"
#include "chunks/palette.h"
#include "chunks/path.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "chunks/sprite.h"
#include "chunks/start_position.h"

namespace kov::chunks {

// Fills the registry family by family. Order matters if two families share an identifier: the most
// recent record that accepts the parent wins, so a later any-parent record beats an earlier one
// tied to that parent.
void RegisterAllChunkClasses() {
    // Register adds without looking for duplicates, so a second pass would double the records and
    // EntryCount.
    if (ChunkRegistry::CatalogueRegistered()) return;
    RegisterRifFileChunkClasses();
    RegisterEnvironmentChunkClasses();
    RegisterShapeChunkClasses();
    RegisterObjectFamilyChunkClasses();
    RegisterPaletteChunkClasses();
    RegisterGameModeChunkClasses();
    RegisterEnumerationChunkClasses();
    RegisterBitmapNameChunkClasses();
    RegisterImageMatchChunkClasses();
    RegisterSpriteChunkClasses();
    RegisterLightingChunkClasses();
    RegisterGeneratorChunkClasses();
    RegisterStartPositionChunkClasses();
    RegisterPathChunkClasses();
    // Reset clears this flag along with the records, so a later call fills the registry again.
    ChunkRegistry::SetCatalogueRegistered();
}

}  // namespace kov::chunks
