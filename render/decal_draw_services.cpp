#include "render/decal_draw_services.h"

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
    if (decal != nullptr && Drawn().size() < 4096) Drawn().push_back(*decal);
}

std::vector<Decal> TakeDrawnDecals() {
    std::vector<Decal> out;
    out.swap(Drawn());
    return out;
}

}  // namespace kov::render
