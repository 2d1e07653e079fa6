#include "render/render_imports.h"

namespace kov::render {
namespace {

RenderImports& Table() {
    static RenderImports table;
    return table;
}

template <typename Entry>
void Fill(Entry& entry, Entry fallback) {
    if (!entry) entry = fallback;
}

}  // namespace

void SetRenderImports(const RenderImports& imports) {
    const RenderImports defaults;
    RenderImports& t = Table();
    t = imports;
    Fill(t.addVisionModeTime, defaults.addVisionModeTime);
    Fill(t.observerCameraFollowsAnotherPlayer, defaults.observerCameraFollowsAnotherPlayer);
    Fill(t.networkGameAllowsShoulderLamp, defaults.networkGameAllowsShoulderLamp);
    Fill(t.networkGameSharesDecals, defaults.networkGameSharesDecals);
    Fill(t.sendMakeDecal, defaults.sendMakeDecal);
    Fill(t.playSound, defaults.playSound);
    Fill(t.playLoopingSound, defaults.playLoopingSound);
    Fill(t.stopSound, defaults.stopSound);
    Fill(t.soundIndexOfHandle, defaults.soundIndexOfHandle);
}

const RenderImports& GetRenderImports() {
    return Table();
}

void ResetRenderImports() {
    Table() = RenderImports{};
}

}  // namespace kov::render
