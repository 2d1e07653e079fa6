/*
 * Edits a typed line and draws the panel that shows it. Keystrokes change text_ and cursor_ and
 * end in Edited, which saves the text as the prefix for later recalls and completions. SetText
 * does not call Edited, so repeated recalls keep cycling through matches of what was typed rather
 * than of the line last shown. Return runs SubmitLine, which empties the buffer and stores the
 * line before handing it to the console, since that call may delete the gadget. Throughout,
 * cursor_ stays within 0..length_ and text_ stays terminated.
 */
#include <algorithm>
#include <cstring>

#include "player/hud_gadgets.h"
#include "player/string_helpers.h"
#include "player/text_expansions.h"
#include "player/text_gadgets.h"
#include "shell/core/text.h"

namespace kov::player {
namespace {

constexpr int32_t kOne = 1 << 16;
constexpr char kReturn = 13;

struct EntryState {
    bool overwrite = false;
};

EntryState& State() {
    static EntryState state;
    return state;
}

bool Inside(const GadgetRectangle& inner, const GadgetRectangle& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

bool OverwriteMode() { return State().overwrite; }
void ToggleOverwriteMode() { State().overwrite = !State().overwrite; }
void SetOverwriteMode(bool on) { State().overwrite = on; }

// ---- TextInputBuffer ----

TextInputBuffer::TextInputBuffer(uint8_t flag, const char* initialText) : flag_(flag) {
    StringCopyBounded(text_, sizeof text_, initialText);
    length_ = static_cast<int32_t>(StringLength(text_));
}

TextInputBuffer::~TextInputBuffer() = default;

// Runs after typing, deleting, inserting and clearing. Dropping both pointers makes the next
// recall or completion start a fresh search instead of continuing from its last match.
void TextInputBuffer::Edited() {
    prefixLength_ = length_;
    std::memcpy(prefix_, text_, sizeof prefix_);
    recalled_ = nullptr;
    completion_ = nullptr;
}

// A cursor at or behind the position moves along, so typing at the cursor leaves it after the new
// character. A full line or a position outside 0..length_ changes nothing.
bool TextInputBuffer::InsertAt(int32_t position, char character) {
    if (length_ >= kMaxLength || position < 0 || position > length_) return false;
    std::memmove(text_ + position + 1, text_ + position, static_cast<size_t>(length_ - position + 1));
    text_[position] = character;
    ++length_;
    if (cursor_ >= position) ++cursor_;
    return true;
}

void TextInputBuffer::CharTyped(char character) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == kReturn) {
        SubmitLine();  // may delete this buffer: nothing after it
        return;
    }
    if (byte < 32 || byte >= 128) return;
    // Has to run before the space is stored: it looks for the word that ends at the cursor and
    // leaves the cursor behind the expansion, where the space then goes.
    if (character == ' ') ExpandWordBeforeCursor(*this);
    if (OverwriteMode() && cursor_ < length_) {
        text_[cursor_++] = character;
    } else if (!InsertAt(cursor_, character)) {
        Reject();
        return;
    }
    Edited();
}

void TextInputBuffer::Backspace() {
    if (cursor_ == 0) {
        Reject();
        return;
    }
    // Stepping back first puts the cursor on the character to remove; DeleteCharAt shifts only a
    // cursor beyond its position, so it does not move twice.
    --cursor_;
    if (cursor_ < length_) {
        DeleteCharAt(cursor_);
    } else {
        Reject();
    }
}

void TextInputBuffer::Delete() {
    if (cursor_ < length_) {
        DeleteCharAt(cursor_);
    } else {
        Reject();
    }
}

void TextInputBuffer::End() {
    if (length_ > 0) cursor_ = length_;
}

void TextInputBuffer::Left() {
    if (cursor_ > 0) --cursor_;
}

void TextInputBuffer::Right() {
    if (cursor_ < length_) ++cursor_;
}

// An empty prefix matches everything. A candidate that ends before the prefix fails: typed "help"
// against "he" stops at index 2.
bool TextInputBuffer::Matches(const char* candidate, bool caseSensitive) const {
    for (int32_t i = 0; i < prefixLength_; ++i) {
        const char a = prefix_[i], b = candidate[i];
        if (a == '\0' || b == '\0') return a == b;
        if (!shell::SameCharacter(a, b, caseSensitive)) return false;
    }
    return true;
}

// step -1 walks towards the oldest line, +1 towards the newest; both wrap round.
void TextInputBuffer::Recall(int32_t step) {
    const int32_t n = history_.Count();
    if (n == 0) {
        Reject();
        return;
    }
    int32_t from = -1;
    for (int32_t i = 0; recalled_ && i < n; ++i) {
        if (history_.GetEntryAt(i) == recalled_) from = i;
    }
    // Starts one step before the first candidate. With 3 lines and nothing recalled, step -1
    // begins at 0 and tries 2, 1, 0, while +1 begins at 2 and tries 0, 1, 2. Adding n below keeps
    // the remainder from going negative.
    int32_t i = from >= 0 ? from : (step < 0 ? 0 : n - 1);
    // The line already recalled is left out, so when no other line matches, the text stays as it
    // is and Reject is called.
    for (int32_t tries = from >= 0 ? n - 1 : n; tries > 0; --tries) {
        i = (i + step + n) % n;
        RefCountedString* line = history_.GetEntryAt(i);
        if (Matches(line->GetText(), false)) {
            recalled_ = line;
            SetText(*line);
            return;
        }
    }
    Reject();
}

void TextInputBuffer::RecallPrevious() { Recall(-1); }
void TextInputBuffer::RecallNext() { Recall(+1); }

void TextInputBuffer::CompleteNext() {
    const shell::List<shell::ConsoleSymbol*>& symbols = shell::ConsoleSymbolList();
    const int32_t n = symbols.Count();
    int32_t from = -1;
    for (int32_t i = 0; completion_ && i < n; ++i) {
        if (symbols.GetEntryAt(i) == completion_) from = i;
    }
    // With no symbols this is -1 and there are no tries, so the remainder by n is not taken with n
    // at 0.
    int32_t i = from >= 0 ? from : n - 1;
    for (int32_t tries = from >= 0 ? n - 1 : n; tries > 0; --tries) {
        i = (i + 1) % n;
        shell::ConsoleSymbol* symbol = symbols.GetEntryAt(i);
        if (Matches(symbol->Name().GetText(), symbol->CaseSensitive() != 0)) {
            completion_ = symbol;
            SetText(symbol->Name());
            return;
        }
    }
    Reject();
}

void TextInputBuffer::SetText(const RefCountedString& text) {
    StringCopyBounded(text_, sizeof text_, text.GetText());
    length_ = static_cast<int32_t>(StringLength(text_));
    cursor_ = length_;
}

int32_t TextInputBuffer::InsertString(const RefCountedString& text, int32_t position) {
    for (const char* c = text.GetText(); *c && position < kMaxLength; ++c) {
        if (!InsertAt(position, *c)) break;
        ++position;
    }
    Edited();
    return position;
}

void TextInputBuffer::DeleteCharAt(int32_t position) {
    if (position < 0 || position >= length_) return;
    std::memmove(text_ + position, text_ + position + 1, static_cast<size_t>(length_ - position));
    --length_;
    if (cursor_ > position) --cursor_;
    Edited();
}

void TextInputBuffer::Clear() {
    text_[0] = '\0';
    length_ = 0;
    cursor_ = 0;
    Edited();
}

// Takes a reference for the history, so the caller still has to release its own. recalled_ points
// at a history line without holding a reference, so it is cleared before the oldest line can be
// released.
void TextInputBuffer::Remember(RefCountedString* line) {
    recalled_ = nullptr;
    if (line->GetLength() == 0) return;
    line->R_AddRef();
    history_.AddEntry(line);
    if (history_.Count() > kHistoryLines) {
        RefCountedString* oldest = history_.GetFirstEntry();
        history_.DeleteFirstEntry();
        oldest->R_Release();
    }
}

// ---- TextEntryGadget ----

TextEntryGadget::TextEntryGadget() : Gadget("TextEntryGadget"), TextInputBuffer(1, ""), fade_(0, 0, 0xC000) {}

TextEntryGadget::~TextEntryGadget() = default;

void TextEntryGadget::SubmitLine() {
    RefCountedString* line = RefCountedString::ConstructFromText(Text());
    Clear();
    Remember(line);
    // The console may rebuild the HUD gadget, deleting this one: only the local line is used after.
    shell::ExecuteConsoleLine(*line);
    line->R_Release();
}

int32_t TextEntryGadget::PanelLines() const {
    const IndexedFont* font = GetIndexedFont(kConsoleFontSlot);
    if (!font) return 1;
    const int32_t widest = font->GetMaxCharWidth();
    // Mirrors the pen's wrap in Render, so every character of a full line lies inside the panel.
    int32_t lines = 1;
    int32_t pen = 0;
    for (int32_t i = 0; i < Length(); ++i) {
        pen += font->GetCharWidth(Text()[i]);
        // Breaks as soon as the widest character might not fit. If every character is 10 wide, the
        // pen reaches 290 after 29 of them and wraps, so 29 characters already count as 2 lines.
        if (pen + widest >= TextReportGadget::kWidth) {
            pen = 0;
            ++lines;
        }
    }
    return lines;
}

void TextEntryGadget::Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) {
    const IndexedFont* font = GetIndexedFont(kConsoleFontSlot);
    fade_.SetTargetFixed(kOne);
    if (!font) return;
    const int32_t h = font->GetLineHeight();
    const int32_t widest = font->GetMaxCharWidth();
    const int32_t width = TextReportGadget::kWidth;
    const GadgetRectangle panel =
        IntersectRectangles({position.x, position.y, position.x + width, position.y + PanelLines() * h}, rectangle);
    // Both factors are 16.16, so 1.0 times 1.0 is 2^32 before the shift and needs 64 bits. Full
    // strength comes out as 256, hence the clamp; half fade gives 128.
    const int64_t panelAlpha = ((static_cast<int64_t>(fade_.GetValueFixed()) * alpha) >> 16) >> 8;
    FillGadgetRectangle(panel, 191, 191, 0, static_cast<int32_t>(std::clamp<int64_t>(panelAlpha, 0, 255)));
    auto drawCaret = [&](const GadgetPosition& pen, char under) {
        const bool overwrite = OverwriteMode();
        const int32_t w = overwrite ? (under ? font->GetCharExtent(under).width : widest) : 2;
        const GadgetRectangle caret = IntersectRectangles({pen.x, pen.y, pen.x + w, pen.y + h}, panel);
        if (IsEmptyRectangle(caret) || !Inside(caret, HUDScreenExtent())) return;
        FillGadgetRectangle(caret, 255, 255, 255, alpha / 384);
    };
    GadgetPosition pen = position;
    for (int32_t i = 0; i < Length(); ++i) {
        if (i == Cursor()) drawCaret(pen, Text()[i]);
        font->RenderChar(pen, panel, alpha, Text()[i]);
        if (pen.x + widest >= position.x + width) pen = {position.x, pen.y + h};
    }
    // The loop stops before a cursor at the end of the text. Here the pen has already wrapped if
    // it had to, onto a line PanelLines has counted.
    if (Cursor() >= Length()) drawCaret(pen, '\0');
}

}  // namespace kov::player
