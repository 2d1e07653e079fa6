/*
 * Picks the colour data that a game mode uses from among its child chunks. Each selection function
 * passes over children that don't qualify, and LoadEnvironmentPalette copies the chosen palette
 * into the caller's display palette. The other selections hand back a pointer or span into the
 * chunk itself, so its owner must outlive their use.
 */
#include "chunks/palette.h"

#include <algorithm>

#include "chunks/registry.h"

namespace kov::chunks {

void RegisterPaletteChunkClasses() {
    RegisterChunkClass<EnvironmentPaletteChunk>();
    RegisterChunkClass<PresetPalettesChunk>();
    RegisterChunkClass<PaletteSetChunk>();
    RegisterChunkClass<EnvironmentTextureLightingChunk>();
    RegisterChunkClass<TextureLightingConfigChunk>();
    RegisterChunkClass<ColourLookupChunk>();
}

const EnvironmentPaletteChunk* SelectEnvironmentPalette(const ParentChunk& gameMode) {
    for (Chunk* c = gameMode.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(EnvironmentPaletteChunk::kIdentifier)) continue;
        const auto* palette = dynamic_cast<const EnvironmentPaletteChunk*>(c);
        if (!palette || (palette->flags & EnvironmentPaletteChunk::kSkipFlag)) continue;
        const int64_t entries = int64_t{palette->width} * palette->height;
        // The product is taken in 64 bits so that large dimensions can't wrap to a small count. A
        // palette that is too big is not cut down; the search moves on to the next child.
        if (entries <= 256) return palette;
    }
    return nullptr;
}

bool LoadEnvironmentPalette(const ParentChunk& gameMode, DisplayPalette& palette) {
    const EnvironmentPaletteChunk* chunk = SelectEnvironmentPalette(gameMode);
    if (!chunk) return false;
    // A negative product becomes 0 here, since the cast to size_t below would turn it into a huge
    // count.
    const int64_t entries = std::max<int64_t>(int64_t{chunk->width} * chunk->height, 0);
    // The smallest of the three sizes keeps both the read and the write in bounds. A 16 x 1
    // palette with all its colours copies 48 bytes.
    const size_t bytes = std::min({static_cast<size_t>(entries) * 3, chunk->colours.size(), palette.size()});
    // Brings 8-bit components to 6 bits, so 255 becomes 63.
    for (size_t i = 0; i < bytes; ++i) palette[i] = static_cast<uint8_t>(chunk->colours[i] >> 2);
    return true;
}

const EnvironmentTextureLightingChunk* SelectTextureLighting(const ParentChunk& gameMode, bool forSecondDisplayKind) {
    for (Chunk* c = gameMode.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(EnvironmentTextureLightingChunk::kIdentifier)) continue;
        const auto* lighting = dynamic_cast<const EnvironmentTextureLightingChunk*>(c);
        if (!lighting || !lighting->HasTable()) continue;
        const bool second = (lighting->flags & EnvironmentTextureLightingChunk::kDisplayKindFlag) != 0;
        if (second == forSecondDisplayKind) return lighting;
    }
    return nullptr;
}

std::span<const uint8_t> SelectColourLookupTable(const ParentChunk& gameMode) {
    const auto* lookup = gameMode.FindChild<ColourLookupChunk>();
    if (!lookup || !lookup->HasTable()) return {};
    return lookup->table;
}

}  // namespace kov::chunks
