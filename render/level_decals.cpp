/*
 * Keeps the decals in one static array in the order they were allocated. Entries come and go only
 * at the end, so a decal keeps its index, and its pointer stays good, while later ones are added
 * or removed.
 */
#include "render/level_decals.h"

#include <array>

namespace kov::render {
namespace {

struct DecalTable {
    std::array<LevelDecal, kMaxLevelDecals> decals{};
    int32_t count = 0;
    int32_t twin = 0;  // kept equal to the count
};

DecalTable& Table() {
    static DecalTable table;
    return table;
}

}  // namespace

LevelDecal* AllocateLevelDecal() {
    DecalTable& t = Table();
    if (t.count >= kMaxLevelDecals) return nullptr;
    LevelDecal* decal = &t.decals[static_cast<size_t>(t.count)];
    *decal = LevelDecal{};
    t.twin = ++t.count;
    return decal;
}

// The slot keeps its old contents; AllocateLevelDecal clears it when it is next given out.
void RemoveLastLevelDecal() {
    DecalTable& t = Table();
    if (t.count > 0) t.twin = --t.count;
}

int32_t NumLevelDecals() {
    return Table().count;
}

LevelDecal* GetLevelDecal(int32_t index) {
    DecalTable& t = Table();
    return index >= 0 && index < t.count ? &t.decals[static_cast<size_t>(index)] : nullptr;
}

void ClearLevelDecals() {
    DecalTable& t = Table();
    t.count = t.twin = 0;
}

}  // namespace kov::render
