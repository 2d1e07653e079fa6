// The font interface the gadgets and menus draw text with, and its table of six font slots.
//
// Reference-counted strings cache their extent in every slot, so making or deleting a font re-measures
// them all for its slot. Slot 3 holds the console font, slot 5 the menus' intro font. Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/list.h"
#include "shell/core/refstring.h"

namespace kov::player {

// Screen pixels: where a gadget or a string is drawn (its top left), and the rectangle it is clipped to.
struct GadgetPosition {
    int32_t x = 0;
    int32_t y = 0;
};

struct GadgetRectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

using shell::StringExtent;

class IndexedFont {
public:
    // Puts the font into its slot; the creator then re-measures the strings for it
    // (shell::RefreshStringExtents), since the derived font is complete only after this constructor.
    explicit IndexedFont(int index);
    // Clears the slot if it still holds this font, then re-measures every string for the empty slot.
    virtual ~IndexedFont();
    IndexedFont(const IndexedFont&) = delete;
    IndexedFont& operator=(const IndexedFont&) = delete;

    // The shared drawing operations, in the HUD's small bitmap font; alpha is 16.16. Until the renderer
    // draws glyphs they only move the pen: a character advances x by its width (the unclipped form by one
    // more pixel).
    virtual void RenderString(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                              const shell::RefCountedString& text) const;
    virtual void RenderStringUnclipped(GadgetPosition& position, int32_t alpha,
                                       const shell::RefCountedString& text) const;
    virtual void RenderChar(GadgetPosition& position, const GadgetRectangle& clip, int32_t alpha,
                            char character) const;
    virtual void RenderCharUnclipped(GadgetPosition& position, int32_t alpha, char character) const;

    // {GetCharWidth, GetLineHeight}.
    virtual StringExtent GetCharExtent(char character) const;
    // At most maxCharacters characters, stopping at the end of the text.
    virtual StringExtent GetStringExtentLimited(const char* text, int maxCharacters) const = 0;
    // The shared measure: the characters' widths plus one pixel between neighbours, and the line height.
    virtual StringExtent GetStringExtent(const char* text) const;
    virtual bool CanRenderChar(char character) const = 0;
    virtual int32_t GetMaxCharWidth() const = 0;
    virtual int32_t GetCharWidth(char character) const = 0;
    virtual int32_t GetLineHeight() const = 0;

    int Index() const { return index_; }

private:
    int index_;
};

inline constexpr int kConsoleFontSlot = 3;

// The font in a slot, or null (also for slots outside 0..5).
IndexedFont* GetIndexedFont(int slot);

// Clears the slot first, then deletes its font, so the strings are re-measured against an empty slot.
void DeleteIndexedFont(int slot);

// Whether the font can draw every character of the text.
bool CanRenderString(const IndexedFont& font, const char* text);

// Splits a text into lines that fit firstWidth (the first line) and otherWidth (the rest) in the font,
// breaking after the last space that fits; a line keeps its trailing space and a newline ends a line
// (kept in it). Spaces at the start of a line are dropped. A word wider than the limit is never broken.
// The last line is always given, empty when the text is empty or ends in a newline.
shell::RefList<shell::RefCountedString> WrapTextToLines(const char* text, const IndexedFont& font,
                                                       int32_t firstWidth, int32_t otherWidth);

}  // namespace kov::player
