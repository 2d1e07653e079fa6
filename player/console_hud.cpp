/*
 * Draws and measures the console's text in the small font, and hands the shell a table of
 * functions through which it reaches this and the rest of the HUD. Every glyph goes through one
 * helper, which drops those that do not fit the clip's columns and reports the width either way,
 * so a line keeps its spacing. The font lives in the indexed font table under its own slot, from
 * its creation until it is deleted there.
 */
#include "player/console_hud.h"

#include <limits>

#include "player/hud_gadgets.h"
#include "render/screen_primitives.h"
#include "shell/core/random.h"
#include "player/language_texts.h"
#include "player/text_expansions.h"
#include "shell/console_hud.h"
#include "world/game_options.h"

namespace kov::player {
namespace {

// Alpha is the top byte, then red, green and blue: opaque light grey for strings, opaque white for
// single characters.
constexpr uint32_t kStringColour = 0xFFC0C0C0u;
constexpr uint32_t kCharColour = 0xFFFFFFFFu;
// Strings this far above the screen show nothing.
constexpr int32_t kHighestStringRow = -14;

// A glyph must fit whole: with a right edge of 100 and a width of 8, x = 92 is drawn and x = 93 is
// not.
bool InsideColumns(const GadgetRectangle& clip, int32_t x, int32_t width) {
    return x >= clip.left && x + width <= clip.right;
}

// Touching is enough here, and the bottom row itself is outside the clip.
bool CrossesRows(const GadgetRectangle& clip, int32_t y, int32_t height) {
    return y + height > clip.top && y < clip.bottom;
}

// One character of the small font, when it lies wholly inside the clip's columns and touches its rows;
// the drawn glyph's width.
int32_t DrawClippedCharacter(char character, int32_t x, int32_t y, const GadgetRectangle& clip, uint32_t colour) {
    const char text[2] = {character, '\0'};
    const int32_t width = render::SmallFontTextWidth(text);
    // Without the font's image the glyph cells would be solid blocks.
    if (render::SmallFontImage() < 0) return width;
    if (InsideColumns(clip, x, width) && CrossesRows(clip, y, ConsoleFont::kHeight)) {
        // The clip is not passed on to either call; only the top edge of the screen needs the
        // variant that cuts.
        if (y <= 0) {
            render::DrawSmallFontTextClippedTop(text, x, y, colour);
        } else {
            render::DrawSmallFontText(text, x, y, colour);
        }
    }
    return width;
}

}  // namespace

// Leaves the position as it was, unlike the single-character calls, which move it on.
void ConsoleFont::RenderString(GadgetPosition& position, const GadgetRectangle& clip, int32_t,
                               const shell::RefCountedString& text) const {
    if (position.y < kHighestStringRow) return;
    int32_t x = position.x;
    for (const char* c = text.GetText(); *c; ++c) x += DrawClippedCharacter(*c, x, position.y, clip, kStringColour);
}

void ConsoleFont::RenderChar(GadgetPosition& position, const GadgetRectangle& clip, int32_t, char character) const {
    DrawClippedCharacter(character, position.x, position.y, clip, kCharColour);
    // Moves on even when the glyph was clipped away, so the next one lands in its proper place.
    position.x += GetCharWidth(character);
}

// Clips to the whole HUD screen instead of a caller's rectangle, takes a new random colour on each
// call and leaves one extra pixel after the glyph.
void ConsoleFont::RenderCharUnclipped(GadgetPosition& position, int32_t, char character) const {
    const auto byte = [] { return static_cast<uint32_t>(shell::FastRandom() & 0xFF); };
    const uint32_t colour = 0xFF000000u | (byte() << 16) | (byte() << 8) | byte();
    DrawClippedCharacter(character, position.x, position.y, HUDScreenExtent(), colour);
    position.x += GetCharWidth(character) + 1;
}

// Stops at count characters or the terminator, whichever comes first. Null text has no width but
// keeps the font's height. The sum is kept in 64 bits and capped, so very long text cannot wrap to
// a negative width.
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
    // Where char is signed, a character above 127 would index before the table: the byte 0xE9
    // would be -23 instead of 233.
    return world::MenuFontWidths()[static_cast<unsigned char>(character)];
}

StringExtent ConsoleFont::GetCharSize(char character) const {
    return {GetCharWidth(character), kHeight};
}

void CreateConsoleFont() {
    // A second call keeps the existing font and skips the refresh.
    if (GetIndexedFont(kConsoleFontSlot)) return;
    // The font table owns it from here; DeleteConsoleFont deletes it.
    new ConsoleFont;
    shell::RefreshStringExtents(kConsoleFontSlot);
}

void DeleteConsoleFont() {
    DeleteIndexedFont(kConsoleFontSlot);
}

// Only stores the pointers: the font and the root gadget are not made until the shell calls their
// entries.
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
