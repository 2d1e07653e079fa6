/*
 * Copies each decal into the quad the effect polygons draw and keeps a second copy in a shared
 * list that tests empty by taking it.
 */
#include "render/decal_draw_services.h"

#include "render/effect_polygons.h"
#include "shell/core/call_log.h"

namespace kov::render {
namespace {

std::vector<Decal>& Drawn() {
    static std::vector<Decal> drawn;
    return drawn;
}

}  // namespace

void DrawDecal(const Decal* decal) {
    shell::LogServiceCall("DrawDecal");
    if (decal == nullptr) return;
    // Past 4096 untaken copies the list stops growing, but the decal is still drawn.
    if (Drawn().size() < 4096) Drawn().push_back(*decal);
    DecalQuad quad;
    quad.Kind = decal->Kind;
    for (int i = 0; i < 4; ++i) quad.Corners[i] = decal->Corners[i];
    quad.Centre = decal->Centre;
    quad.ModuleIndex = decal->ModuleIndex;
    quad.TextureOffset = decal->TextureOffset;
    DrawDecalQuad(quad);
}

std::vector<Decal> TakeDrawnDecals() {
    std::vector<Decal> out;
    out.swap(Drawn());
    return out;
}

}  // namespace kov::render
