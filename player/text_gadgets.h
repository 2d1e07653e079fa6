// The gadgets that draw the HUD's text: the scrolling text report, each of its lines typed out by a
// teletype, and the text entry with its editing buffer. The HUD gadget (player/hud_gadgets.h) owns one
// report and one entry. All measures are in the console font (slot 3); alphas are 16.16. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "player/fonts.h"
#include "shell/console.h"
#include "shell/core/list.h"
#include "shell/core/refstring.h"
#include "shell/daemon.h"

namespace kov::player {

using shell::RefCountedString;

class Gadget {
public:
    explicit Gadget(const char* gadgetName) : name(gadgetName) {}
    virtual ~Gadget() = default;
    Gadget(const Gadget&) = delete;
    Gadget& operator=(const Gadget&) = delete;

    virtual void Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) = 0;

    const char* const name;
};

// The overlap of two rectangles (empty when they do not meet), and whether a rectangle is empty.
GadgetRectangle IntersectRectangles(const GadgetRectangle& a, const GadgetRectangle& b);
bool IsEmptyRectangle(const GadgetRectangle& r);
// Fills a rectangle in a colour with an alpha byte (held to 0..255); nothing when it is empty.
void FillGadgetRectangle(const GadgetRectangle& r, int32_t red, int32_t green, int32_t blue, int32_t alphaByte);

// The console font's line height, or 17 while there is no console font.
int32_t ConsoleLineHeight();

// The white block caret, 10 pixels wide and a line high, clipped to the rectangle.
void DrawCaret(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha);

// A daemon that ticks once every period (16.16 seconds) of daemon time.
class PeriodicDaemon : public shell::Daemon {
public:
    explicit PeriodicDaemon(int32_t period);
    void Update() override;
    virtual void Tick() = 0;
    // The full period again from now, and running.
    void Restart();

private:
    int32_t period_;
    int32_t remaining_;
};

class TextReportGadget;

// One line of the report, revealed from left to right at 12288 pixels a second.
class TeletypeGadget final : public Gadget {
public:
    TeletypeGadget(TextReportGadget* report, RefCountedString* text);
    ~TeletypeGadget() override;

    void Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) override;
    bool IsFinished() const;
    void DrawCaretAtEnd(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) const;
    const RefCountedString& Text() const { return *text_; }
    // 16.16 pixels shown so far.
    int32_t RevealedWidth() const;
    // The typing sound's channel while the line types, else -1.
    int32_t TypingSound() const;

private:
    class TypingDaemon;
    TextReportGadget* report_;
    RefCountedString* text_;
    std::unique_ptr<TypingDaemon> typing_;
};

// The message panel: 300 pixels wide, 20 lines high, centred at the top of the HUD.
class TextReportGadget final : public Gadget {
public:
    static constexpr int32_t kWidth = 300;
    static constexpr int32_t kLines = 20;
    // Lines waiting for the current one to finish typing; a flood beyond this drops the oldest waiting.
    static constexpr int32_t kMaxPendingLines = 256;

    TextReportGadget();
    ~TextReportGadget() override;

    void Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) override;
    void AddLine(RefCountedString* text);
    void DropPendingLines();
    void HideLines();
    void HoldLines();
    void Update();
    void LineFinished();
    GadgetPosition GetPosition(const GadgetRectangle& rectangle) const;
    shell::StringExtent GetExtent() const;

    // For tests and the HUD.
    int32_t LineCount() const { return lines_.Count(); }
    const TeletypeGadget& LineAt(int32_t i) const { return *lines_.GetEntryAt(i); }
    int32_t PendingCount() const { return pending_.Count(); }
    int32_t VerticalOffsetTarget() const { return offset_.GetTarget(); }
    int32_t VerticalOffset() const { return offset_.GetValue(); }
    bool HideCountdownRunning() const;

private:
    class HideCountdown;
    void AddWrappedLine(RefCountedString* line);
    void AddTeletypeLine(RefCountedString* line);
    void Retarget();

    shell::RefList<RefCountedString> pending_;
    shell::List<TeletypeGadget*> lines_;
    std::deque<int32_t> timers_;
    shell::BouncingValueDaemon caretBlink_;
    shell::FixedRateTargetDaemon caretTime_;
    shell::TargetDaemon offset_;
    std::unique_ptr<HideCountdown> hide_;
};

// Lines whose timers run; never above 20 after the report's update.
int32_t ShownTextReportLines();

// The editing logic of a typed line of at most 250 characters.
class TextInputBuffer {
public:
    static constexpr int32_t kMaxLength = 250;
    static constexpr int32_t kHistoryLines = 32;

    TextInputBuffer(uint8_t flag, const char* initialText);
    virtual ~TextInputBuffer();
    TextInputBuffer(const TextInputBuffer&) = delete;
    TextInputBuffer& operator=(const TextInputBuffer&) = delete;

    virtual void SubmitLine() = 0;
    virtual void Reject() = 0;

    void CharTyped(char character);
    void Backspace();
    void Delete();
    void Home() { cursor_ = 0; }
    void End();
    void Left();
    void Right();
    void RecallPrevious();
    void RecallNext();
    void CompleteNext();
    void SetText(const RefCountedString& text);
    // Inserts from position on while the position is below 250; the new position after the text.
    int32_t InsertString(const RefCountedString& text, int32_t position);
    void DeleteCharAt(int32_t position);
    void Clear();

    const char* Text() const { return text_; }
    int32_t Length() const { return length_; }
    int32_t Cursor() const { return cursor_; }
    int32_t HistoryCount() const { return history_.Count(); }
    // The constructor's flag (1 for the text entry); nothing depends on it.
    uint8_t Flag() const { return flag_; }

protected:
    // A submitted line goes into the history (empty lines do not).
    void Remember(RefCountedString* line);

private:
    void Edited();
    bool InsertAt(int32_t position, char character);
    bool Matches(const char* candidate, bool caseSensitive) const;
    void Recall(int32_t step);

    char text_[kMaxLength + 1] = {};
    int32_t length_ = 0;
    shell::RefList<RefCountedString> history_;
    RefCountedString* recalled_ = nullptr;
    int32_t prefixLength_ = 0;
    // The text as it was at the last edit: recalls and completions replace the text but match this.
    char prefix_[kMaxLength + 1] = {};
    shell::ConsoleSymbol* completion_ = nullptr;
    int32_t cursor_ = 0;
    uint8_t flag_;
};

// Insert (false) or overwrite (true) mode of every buffer; the Insert key toggles it.
bool OverwriteMode();
void ToggleOverwriteMode();
void SetOverwriteMode(bool on);

// The typed line under the report: a yellow panel with the text and a caret.
class TextEntryGadget final : public Gadget, public TextInputBuffer {
public:
    TextEntryGadget();
    ~TextEntryGadget() override;

    void Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) override;
    // Runs the line as a console line. The console may rebuild the HUD (and so delete this) meanwhile.
    void SubmitLine() override;
    void Reject() override {}
    void FadeOut() { fade_.SetTargetFixed(0); }
    int32_t Fade() const { return fade_.GetValueFixed(); }
    // The panel's line count for the current text.
    int32_t PanelLines() const;

private:
    shell::FixedRateTargetDaemon fade_;
};

}  // namespace kov::player
