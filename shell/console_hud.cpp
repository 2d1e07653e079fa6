/*
 * Keeps the one table of HUD functions through which the console calls the player's code. The
 * table exists from its first use with do-nothing entries, and registering another overwrites it
 * in place, so a reference from GetConsoleHud stays good and sees the new entries.
 */
#include "shell/console_hud.h"

#include "shell/core/import_table.h"

namespace kov::shell {
namespace {

int32_t* OwnVerboseWord();

struct HudState {
    // Only the address is stored: calling OwnVerboseWord here would enter State() again while its
    // static is still being made.
    HudState() { hud.textExpansionVerboseWord = &OwnVerboseWord; }
    ConsoleHud hud;
    // The EXPV word while no one keeps text expansions.
    int32_t verboseWord = 0;
};

HudState& State() {
    static HudState state;
    return state;
}

int32_t* OwnVerboseWord() {
    return &State().verboseWord;
}

}  // namespace

// A null entry of a registered table becomes the do-nothing default, so callers never check.
void SetConsoleHud(const ConsoleHud& hud) {
    const ConsoleHud defaults;
    ConsoleHud& h = State().hud;
    h = hud;
    FillEmptyEntry(h.postTextReport, defaults.postTextReport);
    FillEmptyEntry(h.languageTextObject, defaults.languageTextObject);
    FillEmptyEntry(h.defineTextExpansion, defaults.defineTextExpansion);
    FillEmptyEntry(h.removeTextExpansions, defaults.removeTextExpansions);
    FillEmptyEntry(h.listTextExpansions, defaults.listTextExpansions);
    // The default table holds null for this entry, so the fallback is named here; without it
    // KESTHOOK_Init would call a null pointer.
    FillEmptyEntry(h.textExpansionVerboseWord, &OwnVerboseWord);
    FillEmptyEntry(h.createConsoleFont, defaults.createConsoleFont);
    FillEmptyEntry(h.deleteConsoleFont, defaults.deleteConsoleFont);
    FillEmptyEntry(h.createRootGadget, defaults.createRootGadget);
    FillEmptyEntry(h.destroyRootGadget, defaults.destroyRootGadget);
    FillEmptyEntry(h.setHUDScreenExtent, defaults.setHUDScreenExtent);
    FillEmptyEntry(h.recreateHUDGadget, defaults.recreateHUDGadget);
    FillEmptyEntry(h.queueTypedCharacter, defaults.queueTypedCharacter);
    FillEmptyEntry(h.queueTypedKey, defaults.queueTypedKey);
    FillEmptyEntry(h.clearTypedKeyQueue, defaults.clearTypedKeyQueue);
    FillEmptyEntry(h.flushTypedKeysToHUD, defaults.flushTypedKeysToHUD);
    FillEmptyEntry(h.flushPendingTextReport, defaults.flushPendingTextReport);
}

const ConsoleHud& GetConsoleHud() {
    return State().hud;
}

}  // namespace kov::shell
