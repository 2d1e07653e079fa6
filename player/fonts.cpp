/*
 * Keeps the table of live fonts by slot and does the text measuring and line wrapping that sits on
 * top of it. A font enters the table in its constructor and leaves it in its destructor, and the
 * table holds plain pointers that DeleteIndexedFont deletes. Strings reach the fonts through the
 * measuring callback that each constructor installs, so they need no knowledge of the font
 * classes.
 */
#include "player/fonts.h"

#include <limits>

namespace kov::player {
namespace {

struct FontTable {
    IndexedFont* slots[shell::kFontSlotCount] = {};
};

// Built on first use, so a font constructed during static initialisation already finds an empty
// table.
FontTable& Table() {
    static FontTable table;
    return table;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < shell::kFontSlotCount; }

// What the strings ask of the table when they measure themselves.
bool MeasureInFontSlot(int slot, const char* text, StringExtent* extent, bool* fits) {
    IndexedFont* font = GetIndexedFont(slot);
    // On an empty slot extent and fits stay untouched; the caller may read them only after true.
    if (!font) return false;
    *extent = font->GetStringExtent(text);
    *fits = CanRenderString(*font, text);
    return true;
}

int32_t ClampWidth(int64_t width) {
    if (width > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (width < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(width);
}

}  // namespace

IndexedFont::IndexedFont(int index) : index_(index) {
    shell::SetFontSlotMeasure(&MeasureInFontSlot);
    if (ValidSlot(index)) Table().slots[index] = this;
}

IndexedFont::~IndexedFont() {
    if (!ValidSlot(index_)) return;
    // A newer font may have taken the slot since, and deleting the older one must not unregister
    // it.
    if (Table().slots[index_] == this) Table().slots[index_] = nullptr;
    shell::RefreshStringExtents(index_);
}

void IndexedFont::RenderString(GadgetPosition&, const GadgetRectangle&, int32_t,
                               const shell::RefCountedString&) const {}

void IndexedFont::RenderStringUnclipped(GadgetPosition&, int32_t, const shell::RefCountedString&) const {}

void IndexedFont::RenderChar(GadgetPosition& position, const GadgetRectangle&, int32_t, char character) const {
    position.x += GetCharWidth(character);
}

void IndexedFont::RenderCharUnclipped(GadgetPosition& position, int32_t, char character) const {
    position.x += GetCharWidth(character) + 1;
}

StringExtent IndexedFont::GetCharExtent(char character) const { return {GetCharWidth(character), GetLineHeight()}; }

StringExtent IndexedFont::GetStringExtent(const char* text) const {
    int64_t width = 0;
    if (text) {
        for (const char* p = text; *p; ++p) {
            // The gap goes before each character but the first: widths 5, 7 and 4 give 5+1+7+1+4 =
            // 18. The 64-bit sum is clamped only at the end.
            if (p != text) ++width;
            width += GetCharWidth(*p);
        }
    }
    return {ClampWidth(width), GetLineHeight()};
}

IndexedFont* GetIndexedFont(int slot) { return ValidSlot(slot) ? Table().slots[slot] : nullptr; }

void DeleteIndexedFont(int slot) {
    if (!ValidSlot(slot)) return;
    IndexedFont* font = Table().slots[slot];
    Table().slots[slot] = nullptr;
    delete font;
}

bool CanRenderString(const IndexedFont& font, const char* text) {
    if (!text) return true;
    for (const char* p = text; *p; ++p) {
        if (!font.CanRenderChar(*p)) return false;
    }
    return true;
}

// With every character 10 wide, no gaps and both limits 50, "ab cd ef" becomes "ab " and "cd ef":
// the second space would make 60, so the line is cut after the first.
shell::RefList<shell::RefCountedString> WrapTextToLines(const char* text, const IndexedFont& font,
                                                       int32_t firstWidth, int32_t otherWidth) {
    shell::RefList<shell::RefCountedString> lines;
    if (!text) text = "";
    const char* start = text;  // the line so far is start[0 .. n)
    int32_t n = 0;
    int32_t throughSpace = 0;  // characters up to and including the line's last space; 0 = none
    int32_t limit = firstWidth;
    auto emit = [&](int32_t count) {
        lines.AddEntry(shell::RefCountedString::ConstructFromTextPrefix(start, count));
        start += count;
        // Characters past the break stay counted and open the next line. They hold no space, so
        // throughSpace restarts at 0.
        n -= count;
        throughSpace = 0;
        limit = otherWidth;
    };
    while (start[n] != '\0') {
        // Measures with the pending character included, and only once there is a space to break
        // after.
        if (throughSpace > 0 && font.GetStringExtentLimited(start, n + 1).width > limit) {
            emit(throughSpace);
            continue;  // the same character again, on the new line
        }
        const char c = start[n];
        if (c == ' ' && n == 0) {
            ++start;
        } else if (c == '\n') {
            ++n;
            emit(n);
        } else {
            ++n;
            if (c == ' ') throughSpace = n;
        }
    }
    emit(n);
    return lines;
}

}  // namespace kov::player
