#include "render/render_imports.h"

#include <cstdlib>

#include "shell/core/import_table.h"

namespace kov::render {
namespace {

RenderImports& Table() {
    static RenderImports table;
    return table;
}

}  // namespace

void SetRenderImports(const RenderImports& imports) {
    const RenderImports defaults;
    RenderImports& t = Table();
    t = imports;
    shell::FillEmptyEntry(t.loadImageByName, defaults.loadImageByName);
    shell::FillEmptyEntry(t.resolveImagePath, defaults.resolveImagePath);
    shell::FillEmptyEntry(t.imageSourceOptions, defaults.imageSourceOptions);
    shell::FillEmptyEntry(t.loadingFontImage, defaults.loadingFontImage);
    shell::FillEmptyEntry(t.addVisionModeTime, defaults.addVisionModeTime);
    shell::FillEmptyEntry(t.observerCameraFollowsAnotherPlayer, defaults.observerCameraFollowsAnotherPlayer);
    shell::FillEmptyEntry(t.drawPlayersMirrorImage, defaults.drawPlayersMirrorImage);
    shell::FillEmptyEntry(t.drawPlayersExternalImage, defaults.drawPlayersExternalImage);
    shell::FillEmptyEntry(t.zharkrinGhostSight, defaults.zharkrinGhostSight);
    shell::FillEmptyEntry(t.networkGameAllowsShoulderLamp, defaults.networkGameAllowsShoulderLamp);
    shell::FillEmptyEntry(t.networkGameSharesDecals, defaults.networkGameSharesDecals);
    shell::FillEmptyEntry(t.sendMakeDecal, defaults.sendMakeDecal);
    shell::FillEmptyEntry(t.printDebugText, defaults.printDebugText);
    shell::FillEmptyEntry(t.releaseAllAndExit, defaults.releaseAllAndExit);
    shell::FillEmptyEntry(t.releaseInputDevices, defaults.releaseInputDevices);
    shell::FillEmptyEntry(t.playSound, defaults.playSound);
    shell::FillEmptyEntry(t.playLoopingSound, defaults.playLoopingSound);
    shell::FillEmptyEntry(t.stopSound, defaults.stopSound);
    shell::FillEmptyEntry(t.soundIndexOfHandle, defaults.soundIndexOfHandle);
}

const RenderImports& GetRenderImports() {
    return Table();
}

void ResetRenderImports() {
    Table() = RenderImports{};
}

void ReleaseAllAndExit(int code) {
    Table().releaseAllAndExit(code);
    std::exit(code);
}

}  // namespace kov::render
