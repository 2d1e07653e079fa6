// What the player's HUD gives the console: the console's font, and the registration that fills the
// console's table of HUD, font and text-expansion services (shell/console_hud.h).
#pragma once

#include <cstdint>

#include "player/fonts.h"

namespace kov::player {

// The console's font in slot 3: the HUD's small bitmap font, 17 pixels high, measured with the widths
// of the small menu font (a table of all 256 byte values). Characters are drawn whole or not at all: one
// that does not lie wholly inside the clip rectangle's columns is left out, so a line typed out by a
// teletype shows only what is revealed.
class ConsoleFont final : public IndexedFont {
public:
    static constexpr int32_t kHeight = 17;
    static constexpr int32_t kWidestCharacter = 15;

    ConsoleFont() : IndexedFont(kConsoleFontSlot) {}

    // In light grey; nothing when y is below -14, and rows above the screen's top are cut.
    void RenderString(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                      const shell::RefCountedString& text) const override;
    void RenderStringUnclipped(GadgetPosition&, int32_t, const shell::RefCountedString&) const override {}
    // In opaque white; advances x by the character's width.
    void RenderChar(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                    char character) const override;
    // In a random colour, clipped to the HUD rectangle; advances x by the width and one more pixel.
    void RenderCharUnclipped(GadgetPosition& position, int32_t alpha, char character) const override;

    StringExtent GetCharExtent(char character) const override { return GetCharSize(character); }
    // The widths of at most count characters (stopping at the end of the text), without gaps.
    StringExtent GetStringExtentLimited(const char* text, int count) const override;
    bool CanRenderChar(char character) const override;
    int32_t GetMaxCharWidth() const override { return kWidestCharacter; }
    // The small menu font's width of the character, indexed as an unsigned byte.
    int32_t GetCharWidth(char character) const override;
    int32_t GetLineHeight() const override { return GetHeight(); }

    // {the character's width, the height}.
    StringExtent GetCharSize(char character) const;
    int32_t GetHeight() const { return kHeight; }
};

// Makes the console font when slot 3 is empty and measures the strings for it.
void CreateConsoleFont();
void DeleteConsoleFont();

// Hands the console the HUD gadgets, the console font, the language text objects and the text
// expansions; run at start-up, before the console starts.
void RegisterConsoleHud();

}  // namespace kov::player
