/*
 * Opens the HUD model files that the network mode and species call for into a fixed set of slots,
 * converts them, and unloads them again. LoadHUDRifs empties the slots first, opens all its files
 * before converting any, and sets up the HUD last. The slots are plain pointers, so a handle is
 * released only by passing it to the loader.
 */
#include "level/hud_files.h"

#include <array>
#include <cstddef>

#include "level/loading_screen.h"
#include "level/rif_load.h"
#include "player/hud.h"
#include "render/display.h"
#include "render/images.h"
#include "shell/core/dx_log.h"
#include "shell/core/call_log.h"
#include "shell/core/registry.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

constexpr size_t kHUDSlotCount = static_cast<size_t>(HUDSlot::Count);

std::array<RifHandle*, kHUDSlotCount>& Slots() {
    static std::array<RifHandle*, kHUDSlotCount> slots = {};
    return slots;
}

// Gives a reference so that callers can fill the slot. It checks no range: HUDSlot::Count would
// index past the array.
RifHandle*& Slot(HUDSlot slot) {
    return Slots()[static_cast<size_t>(slot)];
}

// A HUD file the game can do without: an empty slot when it cannot be loaded.
void OpenHUDFile(HUDSlot slot, const char* path) {
    Slot(slot) = TryOpenRifFile(path, true);
}

void OpenShotgunFile() {
    char path[render::kImagePathBufferSize];
    if (shell::MakeEditionFolderPath(path, "kov_huds\\shotgun.rif")) OpenHUDFile(HUDSlot::Shotgun, path);
}

void ConvertHUDFile(HUDSlot slot, int32_t flags) {
    RifHandle* file = Slot(slot);
    // The main slot may be null here if its file did not open; the second test keeps file->path
    // below from being read then.
    if (CopyRifToEngine(file, flags, 500, 250) || !file) return;
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted("Error loading %s: %s", file->path.c_str(), LastConversionFault().c_str());
}

}  // namespace

void LoadHUDRifs() {
    shell::LogServiceCall("LoadHUDRifs");
    UnloadHUDRifs();
    render::LoadShapeTextures();
    StartLoadingScreen();
    // The bar goes from 0 to 1000 in quarters: weapon and species files opened, main file opened,
    // main file converted, library files converted.
    UpdateLoadingBar(0);

    const world::GameStateRecord& game = world::GameState();
    // A network game opens the files of all three species, single player those of one.
    if (game.NetworkMode != world::kNetworkModeSinglePlayer) {
        OpenShotgunFile();
        OpenHUDFile(HUDSlot::MarineWeapons, "kov_huds\\marwep.rif");
        OpenHUDFile(HUDSlot::ZharkrinHUD, "kov_huds\\zhar_hud.rif");
        OpenHUDFile(HUDSlot::VraskHUD, "kov_huds\\vrask_hud.rif");
        UpdateLoadingBar(250);
        OpenHUDFile(HUDSlot::Main, "kov_huds\\multip.rif");
        OpenHUDFile(HUDSlot::ShotgunPickup, "Dravost\\kov_huds\\ShotgunPickup.RIF");
    } else if (game.Species == world::kSpeciesMarine) {
        OpenShotgunFile();
        OpenHUDFile(HUDSlot::MarineWeapons, "kov_huds\\marwep.rif");
        UpdateLoadingBar(250);
        OpenHUDFile(HUDSlot::Main, "kov_huds\\marine.rif");
    } else if (game.Species == world::kSpeciesZharkrin) {
        OpenHUDFile(HUDSlot::ZharkrinHUD, "kov_huds\\zhar_hud.rif");
        UpdateLoadingBar(250);
        OpenHUDFile(HUDSlot::Main, "kov_huds\\zharkrin.rif");
    } else {
        OpenHUDFile(HUDSlot::VraskHUD, "kov_huds\\vrask_hud.rif");
        UpdateLoadingBar(250);
        OpenHUDFile(HUDSlot::Main, "kov_huds\\vrask.rif");
    }

    UpdateLoadingBar(500);
    ConvertHUDFile(HUDSlot::Main, 2);
    if (Slot(HUDSlot::ShotgunPickup)) ConvertHUDFile(HUDSlot::ShotgunPickup, 2);
    UpdateLoadingBar(750);
    // Slots that this mode or species did not fill are null and are passed over.
    for (HUDSlot slot : {HUDSlot::VraskHUD, HUDSlot::Shotgun, HUDSlot::MarineWeapons, HUDSlot::ZharkrinHUD})
        if (Slot(slot)) ConvertHUDFile(slot, kConvertLibrary | kConvertKeepFastFiles | 2);
    UpdateLoadingBar(1000);
    player::InitialiseHUD();
}

void UnloadHUDRifs() {
    shell::LogServiceCall("UnloadHUDRifs");
    for (RifHandle*& file : Slots()) {
        kov_undo_rif_load(file);
        // Cleared so that a second unload does not hand the loader the same handle again.
        file = nullptr;
    }
}

RifHandle* HUDFile(HUDSlot slot) {
    return slot < HUDSlot::Count ? Slot(slot) : nullptr;
}

void ForgetHUDFiles() {
    Slots() = {};
}

}  // namespace kov::level
