/*
 * Holds the single table of function pointers through which the renderer calls the subsystems
 * above it. Installing a table copies the caller's entries in and then puts defaults where it left
 * nulls, so renderer code can call an entry without testing it first. Readers get the live table,
 * and the fatal exit goes through it as well.
 */
#include "render/render_imports.h"

#include <cstdlib>

#include "shell/core/import_table.h"

namespace kov::render {
namespace {

// Built on first use with the defaults from the member initialisers, so entries can be called
// before anything is installed.
RenderImports& Table() {
    static RenderImports table;
    return table;
}

}  // namespace

// Entries installed earlier do not survive this call. A subsystem that fills only its own must
// start from a copy of GetRenderImports(), change that and pass it back.
void SetRenderImports(const RenderImports& imports) {
    const RenderImports defaults;
    RenderImports& t = Table();
    // The copy has to come before the filling, since it can bring nulls in; filling first would
    // let them overwrite the defaults.
    t = imports;
    // One line per entry: a null playerAlive, for example, becomes the default that answers true.
    // A member added to RenderImports needs its own line here, or a null passed for it stays in
    // the table.
    shell::FillEmptyEntry(t.loadImageByName, defaults.loadImageByName);
    shell::FillEmptyEntry(t.resolveImagePath, defaults.resolveImagePath);
    shell::FillEmptyEntry(t.imageSourceOptions, defaults.imageSourceOptions);
    shell::FillEmptyEntry(t.loadingFontImage, defaults.loadingFontImage);
    shell::FillEmptyEntry(t.updatePlayerWeapon, defaults.updatePlayerWeapon);
    shell::FillEmptyEntry(t.playerStrategyBlock, defaults.playerStrategyBlock);
    shell::FillEmptyEntry(t.playerAlive, defaults.playerAlive);
    shell::FillEmptyEntry(t.playerWorldPosition, defaults.playerWorldPosition);
    shell::FillEmptyEntry(t.playerDeathFadeLevel, defaults.playerDeathFadeLevel);
    shell::FillEmptyEntry(t.playerViewPitch, defaults.playerViewPitch);
    shell::FillEmptyEntry(t.playerCrouched, defaults.playerCrouched);
    shell::FillEmptyEntry(t.playerHoldsSpeciesKey, defaults.playerHoldsSpeciesKey);
    shell::FillEmptyEntry(t.playerCloakOn, defaults.playerCloakOn);
    shell::FillEmptyEntry(t.playerCloaked, defaults.playerCloaked);
    shell::FillEmptyEntry(t.playerCloakLevel, defaults.playerCloakLevel);
    shell::FillEmptyEntry(t.playerNoClearFlag, defaults.playerNoClearFlag);
    shell::FillEmptyEntry(t.autoTargetScreen, defaults.autoTargetScreen);
    shell::FillEmptyEntry(t.postHUDMessage, defaults.postHUDMessage);
    shell::FillEmptyEntry(t.addVisionModeTime, defaults.addVisionModeTime);
    shell::FillEmptyEntry(t.observerCameraFollowsAnotherPlayer, defaults.observerCameraFollowsAnotherPlayer);
    shell::FillEmptyEntry(t.drawPlayersMirrorImage, defaults.drawPlayersMirrorImage);
    shell::FillEmptyEntry(t.drawPlayersExternalImage, defaults.drawPlayersExternalImage);
    shell::FillEmptyEntry(t.zharkrinGhostSight, defaults.zharkrinGhostSight);
    shell::FillEmptyEntry(t.networkGameAllowsShoulderLamp, defaults.networkGameAllowsShoulderLamp);
    shell::FillEmptyEntry(t.networkGameSharesDecals, defaults.networkGameSharesDecals);
    shell::FillEmptyEntry(t.zharkrinGhostSight, defaults.zharkrinGhostSight);
    shell::FillEmptyEntry(t.sendMakeDecal, defaults.sendMakeDecal);
    shell::FillEmptyEntry(t.printDebugText, defaults.printDebugText);
    shell::FillEmptyEntry(t.releaseAllAndExit, defaults.releaseAllAndExit);
    shell::FillEmptyEntry(t.releaseInputDevices, defaults.releaseInputDevices);
    shell::FillEmptyEntry(t.decalPlacementActive, defaults.decalPlacementActive);
    shell::FillEmptyEntry(t.drawDecalPlacementCursor, defaults.drawDecalPlacementCursor);
    shell::FillEmptyEntry(t.drawParticlesBehindDepth, defaults.drawParticlesBehindDepth);
    shell::FillEmptyEntry(t.makeParticle, defaults.makeParticle);
    shell::FillEmptyEntry(t.makeImpactDustPuff, defaults.makeImpactDustPuff);
    shell::FillEmptyEntry(t.emitObjectFireAndSparks, defaults.emitObjectFireAndSparks);
    shell::FillEmptyEntry(t.emitObjectFlames, defaults.emitObjectFlames);
    shell::FillEmptyEntry(t.inanimateObjectType, defaults.inanimateObjectType);
    shell::FillEmptyEntry(t.waterHeight, defaults.waterHeight);
    shell::FillEmptyEntry(t.makeObjectsRippleWater, defaults.makeObjectsRippleWater);
    shell::FillEmptyEntry(t.updateAndDrawRain, defaults.updateAndDrawRain);
    shell::FillEmptyEntry(t.updateRainOnWaterSurface, defaults.updateRainOnWaterSurface);
    shell::FillEmptyEntry(t.npcCloakLevel, defaults.npcCloakLevel);
    shell::FillEmptyEntry(t.zharkrinNpcSight, defaults.zharkrinNpcSight);
    shell::FillEmptyEntry(t.playSound, defaults.playSound);
    shell::FillEmptyEntry(t.playLoopingSound, defaults.playLoopingSound);
    shell::FillEmptyEntry(t.stopSound, defaults.stopSound);
    shell::FillEmptyEntry(t.soundIndexOfHandle, defaults.soundIndexOfHandle);
}

// The reference follows later installs and resets; a copy keeps the entries it was taken with.
const RenderImports& GetRenderImports() {
    return Table();
}

void ResetRenderImports() {
    Table() = RenderImports{};
}

// Callable at any time, because the default entry ends the program by itself.
void ReleaseAllAndExit(int code) {
    Table().releaseAllAndExit(code);
    // Reached only when an installed entry returns; the function is declared noreturn, so coming
    // back to the caller would be undefined behaviour.
    std::exit(code);
}

}  // namespace kov::render
