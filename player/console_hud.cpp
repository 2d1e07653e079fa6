#include "player/console_hud.h"

#include <limits>

#include "frontend/menus.h"
#include "player/hud_gadgets.h"
#include "player/language_texts.h"
#include "player/text_expansions.h"
#include "shell/console_hud.h"

namespace kov::player {

StringExtent ConsoleFont::GetStringExtentLimited(const char* text, int count) const {
    int64_t width = 0;
    if (text) {
        for (int i = 0; i < count && text[i] != '\0'; ++i) width += GetCharWidth(text[i]);
    }
    if (width > std::numeric_limits<int32_t>::max()) width = std::numeric_limits<int32_t>::max();
    return {static_cast<int32_t>(width), kHeight};
}

bool ConsoleFont::CanRenderChar(char) const {
    return true;
}

int32_t ConsoleFont::GetCharWidth(char character) const {
    return frontend::MenuFontWidths()[static_cast<unsigned char>(character)];
}

StringExtent ConsoleFont::GetCharSize(char character) const {
    return {GetCharWidth(character), kHeight};
}

void CreateConsoleFont() {
    if (GetIndexedFont(kConsoleFontSlot)) return;
    // The font table owns it from here; DeleteConsoleFont deletes it.
    new ConsoleFont;
    shell::RefreshStringExtents(kConsoleFontSlot);
}

void DeleteConsoleFont() {
    DeleteIndexedFont(kConsoleFontSlot);
}

void RegisterConsoleHud() {
    shell::SetConsoleHud({
        .postTextReport = &PostTextReportObject,
        .languageTextObject = &GetLanguageTextObject,
        .defineTextExpansion = &DefineTextExpansion,
        .removeTextExpansions = &RemoveTextExpansions,
        .listTextExpansions = &ListTextExpansions,
        .textExpansionVerboseWord = &TextExpansionVerboseWord,
        .createConsoleFont = &CreateConsoleFont,
        .deleteConsoleFont = &DeleteConsoleFont,
        .createRootGadget = &CreateRootGadget,
        .destroyRootGadget = &DestroyRootGadget,
        .setHUDScreenExtent = &SetHUDScreenExtent,
        .recreateHUDGadget = &RecreateHUDGadget,
        .queueTypedCharacter = &QueueTypedCharacter,
        .queueTypedKey = &QueueTypedKey,
        .clearTypedKeyQueue = &ClearTypedKeyQueue,
        .flushTypedKeysToHUD = &FlushTypedKeysToHUD,
        .flushPendingTextReport = &FlushPendingTextReport,
    });
}

}  // namespace kov::player
