#include "shell/console_hud.h"

namespace kov::shell {
namespace {

int32_t* OwnVerboseWord();

struct HudState {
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

// A null entry of a registered table becomes the do-nothing default, so callers never check.
template <typename Entry>
void Fill(Entry& entry, Entry fallback) {
    if (!entry) entry = fallback;
}

}  // namespace

void SetConsoleHud(const ConsoleHud& hud) {
    const ConsoleHud defaults;
    ConsoleHud& h = State().hud;
    h = hud;
    Fill(h.postTextReport, defaults.postTextReport);
    Fill(h.languageTextObject, defaults.languageTextObject);
    Fill(h.defineTextExpansion, defaults.defineTextExpansion);
    Fill(h.removeTextExpansions, defaults.removeTextExpansions);
    Fill(h.listTextExpansions, defaults.listTextExpansions);
    Fill(h.textExpansionVerboseWord, &OwnVerboseWord);
    Fill(h.createConsoleFont, defaults.createConsoleFont);
    Fill(h.deleteConsoleFont, defaults.deleteConsoleFont);
    Fill(h.createRootGadget, defaults.createRootGadget);
    Fill(h.destroyRootGadget, defaults.destroyRootGadget);
    Fill(h.setHUDScreenExtent, defaults.setHUDScreenExtent);
    Fill(h.recreateHUDGadget, defaults.recreateHUDGadget);
    Fill(h.queueTypedCharacter, defaults.queueTypedCharacter);
    Fill(h.queueTypedKey, defaults.queueTypedKey);
    Fill(h.clearTypedKeyQueue, defaults.clearTypedKeyQueue);
    Fill(h.flushTypedKeysToHUD, defaults.flushTypedKeysToHUD);
    Fill(h.flushPendingTextReport, defaults.flushPendingTextReport);
}

const ConsoleHud& GetConsoleHud() {
    return State().hud;
}

}  // namespace kov::shell
