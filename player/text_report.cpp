/*
 * Shows console text as lines that type themselves out in a panel sliding down from the top of the
 * screen. Text handed to the report is wrapped, logged, and either starts typing at once or waits
 * in a queue, so that one line types at a time. A typing daemon widens the visible part of its
 * line and, when done, calls back into the report, which starts the next queued line or begins the
 * countdown to hiding. The count of shown lines lives in a function static outside the report
 * object, and the panel's height on screen follows from it.
 */
#include <algorithm>
#include <cstring>

#include "player/text_gadgets.h"
#include "render/screen_primitives.h"
#include "shell/console_hook.h"
#include "shell/core/fail.h"
#include "shell/core/logfile.h"
#include "shell/core/frametime.h"
#include "shell/keys.h"
#include "sound/sound_system.h"

namespace kov::player {
namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kLineLife = 5 * kOne;
// 12288 pixels a second, 16.16.
constexpr int64_t kTypingSpeed = 0x30000000;
constexpr int32_t kCaretWidth = 10;
constexpr int32_t kTypingSound = 56;

struct ReportState {
    int32_t shownLines = 0;
};

ReportState& State() {
    static ReportState state;
    return state;
}

// Ends the entry with a newline when the text has none. The empty string is tested first, since
// text[n - 1] would otherwise read before its start; it is logged as a bare newline.
void LogToConsoleFile(const char* text) {
    shell::LogFile* log = shell::ConsoleLog();
    if (!log) return;
    log->WriteString(text);
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') log->WriteString("\n");
}

}  // namespace

// Rectangles that do not overlap give a result with left >= right or top >= bottom, not a
// normalised one: spans 0 to 10 and 20 to 30 give left 20, right 10. Callers rely on
// IsEmptyRectangle to catch this before drawing.
GadgetRectangle IntersectRectangles(const GadgetRectangle& a, const GadgetRectangle& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsEmptyRectangle(const GadgetRectangle& r) { return r.left >= r.right || r.top >= r.bottom; }

void FillGadgetRectangle(const GadgetRectangle& r, int32_t red, int32_t green, int32_t blue, int32_t alphaByte) {
    if (IsEmptyRectangle(r)) return;
    render::DrawColouredRectangle({r.left, r.top, r.right, r.bottom}, red, green, blue,
                                  std::clamp(alphaByte, 0, 255));
}

int32_t ConsoleLineHeight() {
    const IndexedFont* font = GetIndexedFont(kConsoleFontSlot);
    return font ? font->GetLineHeight() : 17;
}

void DrawCaret(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) {
    const GadgetRectangle caret = IntersectRectangles(
        {position.x, position.y, position.x + kCaretWidth, position.y + ConsoleLineHeight()}, rectangle);
    // The alpha is 16.16, so full opacity 65536 / 256 gives 256, one more than a byte holds; the
    // clamp in FillGadgetRectangle brings it to 255.
    FillGadgetRectangle(caret, 255, 255, 255, alpha / 256);
}

int32_t ShownTextReportLines() { return State().shownLines; }

// ---- Teletype ----

class TeletypeGadget::TypingDaemon final : public shell::Daemon {
public:
    TypingDaemon(TeletypeGadget* owner, int32_t targetWidth) : Daemon(true), owner_(owner), target_(targetWidth) {
        // The sound system keeps the address of sound_ and writes to it later, so the daemon must
        // stay at one address while the sound lives. The destructor stops the sound before that
        // memory goes.
        sound::Sound_Play(kTypingSound, "el", &sound_);
    }
    ~TypingDaemon() override { sound::Sound_StopHandle(&sound_); }

    void Update() override {
        // Both factors are 16.16 and the product needs 64 bits. A step of 1024 (1/64 second)
        // reveals 192 pixels. A line of zero width reaches its target on the first update, so it
        // still reports that it has finished.
        const int64_t grown = revealed_ + ((kTypingSpeed * shell::DaemonTimeStep()) >> 16);
        if (grown < target_) {
            revealed_ = static_cast<int32_t>(grown);
            return;
        }
        revealed_ = target_;
        finished = 1;
        Stop();
        sound::Sound_StopHandle(&sound_);
        // Last: the report may add and delete lines (not this one) in answer.
        if (owner_->report_) owner_->report_->LineFinished();
    }

    TeletypeGadget* owner_;
    uint8_t finished = 0;
    int32_t target_;
    int32_t revealed_ = 0;
    // The channel writes -1 here when it is freed.
    sound::SoundHandle sound_ = sound::kNoSound;
};

TeletypeGadget::TeletypeGadget(TextReportGadget* report, RefCountedString* text)
    : Gadget("TeletypeGadget"), report_(report), text_(text) {
    // The caller must hold a live reference, as a count of zero or less is fatal. The gadget then
    // takes a reference of its own and gives it back in the destructor.
    if (text_->GetRefCount() <= 0) shell::FatalError("Failure in R_AddRef()\n");
    text_->R_AddRef();
    const int64_t width = static_cast<int64_t>(text_->GetExtent(kConsoleFontSlot).width) << 16;
    // Widths are 16.16 in 32 bits, so 32768 pixels or more would overflow; the clamp holds the
    // target at INT32_MAX.
    typing_ = std::make_unique<TypingDaemon>(this, static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX)));
}

TeletypeGadget::~TeletypeGadget() {
    // The daemon points back at this gadget, so it is destroyed, and its sound stopped, before the
    // gadget's text is released.
    typing_.reset();
    if (text_->GetRefCount() <= 0) shell::FatalError("Failure in R_Release()\n");
    text_->R_Release();
}

bool TeletypeGadget::IsFinished() const { return typing_->finished != 0; }

int32_t TeletypeGadget::RevealedWidth() const { return typing_->revealed_; }

int32_t TeletypeGadget::TypingSound() const { return typing_->sound_; }

void TeletypeGadget::DrawCaretAtEnd(const GadgetPosition& position, const GadgetRectangle& rectangle,
                                    int32_t alpha) const {
    DrawCaret({position.x + (typing_->revealed_ >> 16), position.y}, rectangle, alpha);
}

void TeletypeGadget::Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) {
    GadgetRectangle clip = rectangle;
    const int32_t revealed = typing_->revealed_ >> 16;
    // The whole string is passed to the font each time; typing is an illusion made by moving the
    // right edge of the clip. The edge is only ever moved inwards, so a long line still stops at
    // the panel.
    if (clip.left + revealed < clip.right) clip.right = clip.left + revealed;
    if (const IndexedFont* font = GetIndexedFont(kConsoleFontSlot)) {
        GadgetPosition pen = position;
        font->RenderString(pen, clip, alpha, *text_);
    }
    if (!IsFinished()) DrawCaret({position.x + revealed, position.y}, rectangle, alpha);
}

// ---- Report ----

PeriodicDaemon::PeriodicDaemon(int32_t period) : Daemon(true), period_(period), remaining_(period) {}

// Runs one tick for each period that has passed, carrying the rest over: with a period of 5, 5
// remaining and a step of 12, it ticks twice and leaves 3. The period must be above zero, or the
// loop would end only when a tick stops the daemon.
void PeriodicDaemon::Update() {
    int32_t time = shell::DaemonTimeStep();
    // A tick that stops the daemon ends the catching up.
    while (time >= remaining_ && IsActive()) {
        time -= remaining_;
        remaining_ = period_;
        Tick();
    }
    remaining_ -= time;
}

void PeriodicDaemon::Restart() {
    remaining_ = period_;
    Start();
}

class TextReportGadget::HideCountdown final : public PeriodicDaemon {
public:
    HideCountdown(TextReportGadget* report, int32_t period) : PeriodicDaemon(period), report_(report) {}
    void Tick() override { report_->HideLines(); }

private:
    TextReportGadget* report_;
};

// The offset starts and ends at minus the panel's full height, so a new report is hidden just
// above the top of the screen and does not slide until Retarget gives it somewhere to go.
TextReportGadget::TextReportGadget()
    : Gadget("TextReportGadget"),
      caretBlink_(0, 1, 4 * kOne, true),
      caretTime_(1, 0, kOne),
      offset_(-kLines * ConsoleLineHeight(), -kLines * ConsoleLineHeight()),
      hide_(std::make_unique<HideCountdown>(this, kLineLife)) {}

TextReportGadget::~TextReportGadget() {
    hide_.reset();
    while (lines_.Count() > 0) {
        TeletypeGadget* line = lines_.GetFirstEntry();
        lines_.DeleteFirstEntry();
        delete line;
    }
    // The count outlives the report, so it is cleared here, or the next report would open as if
    // lines were showing.
    State().shownLines = 0;
}

bool TextReportGadget::HideCountdownRunning() const { return hide_->IsActive(); }

// Places the panel so that its bottom shownLines rows are on screen: with 2 lines of 17 pixels its
// lower edge rests at y 34. While text is being entered the panel opens fully.
void TextReportGadget::Retarget() {
    const int32_t target =
        shell::IsTextEntryActive() ? 0 : (State().shownLines - kLines) * ConsoleLineHeight();
    offset_.SetTarget(target);
}

void TextReportGadget::AddLine(RefCountedString* text) {
    const IndexedFont* font = GetIndexedFont(kConsoleFontSlot);
    if (!text) return;
    if (!font) {
        AddWrappedLine(text);
        ++State().shownLines;
    } else {
        shell::RefList<RefCountedString> wrapped = WrapTextToLines(text->GetText(), *font, kWidth, kWidth);
        for (RefCountedString* line : wrapped) {
            AddWrappedLine(line);
            // Lines are counted when added, even those still waiting in the queue, so the panel
            // makes room before they are typed.
            ++State().shownLines;
        }
    }
    Retarget();
    hide_->Stop();
}

void TextReportGadget::AddWrappedLine(RefCountedString* line) {
    LogToConsoleFile(line->GetText());
    if (lines_.Count() > 0 && !lines_.GetLastEntry()->IsFinished()) {
        if (pending_.Count() >= kMaxPendingLines) {
            // A full queue gives up its oldest line to make room for the new one. The release here
            // matches the R_AddRef made when that line was queued; its text is already in the log.
            RefCountedString* oldest = pending_.GetFirstEntry();
            pending_.DeleteFirstEntry();
            oldest->R_Release();
        }
        line->R_AddRef();
        pending_.AddEntry(line);
        return;
    }
    AddTeletypeLine(line);
}

void TextReportGadget::AddTeletypeLine(RefCountedString* line) {
    lines_.AddEntry(new TeletypeGadget(this, line));
    if (lines_.Count() > kLines) {
        TeletypeGadget* oldest = lines_.GetFirstEntry();
        lines_.DeleteFirstEntry();
        delete oldest;
    }
    Retarget();
    hide_->Stop();
}

void TextReportGadget::DropPendingLines() { pending_.Clear(); }

void TextReportGadget::HideLines() {
    // The timers go together with the count, as each one left behind would later take a line off a
    // newer count. The line gadgets stay, so the text remains visible while the panel slides away.
    State().shownLines = 0;
    timers_.clear();
    offset_.SetTarget(-kLines * ConsoleLineHeight());
    hide_->Stop();
}

void TextReportGadget::HoldLines() {
    offset_.SetTarget(0);
    hide_->Stop();
}

void TextReportGadget::LineFinished() {
    if (pending_.Count() > 0) {
        RefCountedString* next = pending_.GetFirstEntry();
        pending_.DeleteFirstEntry();
        // The new gadget takes its own reference before the queue's is released; the other way
        // round, the text could be freed before use.
        AddTeletypeLine(next);
        next->R_Release();
    } else {
        hide_->Restart();
        caretTime_.SetValueInt(1);
        caretTime_.Start();
    }
    timers_.push_back(kLineLife);
}

void TextReportGadget::Update() {
    ReportState& s = State();
    // Lines beyond the panel's capacity lose their place at once, oldest timer first. A line still
    // typing has no timer yet, hence the test for an empty list.
    while (s.shownLines > kLines) {
        if (!timers_.empty()) timers_.pop_front();
        --s.shownLines;
    }
    const int32_t time = shell::RealFrameTime();
    for (auto it = timers_.begin(); it != timers_.end();) {
        *it -= time;
        if (*it > 0) {
            ++it;
            continue;
        }
        it = timers_.erase(it);
        if (s.shownLines > 0) --s.shownLines;
        Retarget();
    }
}

GadgetPosition TextReportGadget::GetPosition(const GadgetRectangle& rectangle) const {
    return {(rectangle.right - rectangle.left - kWidth) / 2, offset_.GetValue()};
}

shell::StringExtent TextReportGadget::GetExtent() const { return {kWidth, kLines * ConsoleLineHeight()}; }

void TextReportGadget::Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t alpha) {
    const int32_t h = ConsoleLineHeight();
    const GadgetRectangle panel =
        IntersectRectangles({position.x, position.y, position.x + kWidth, position.y + kLines * h}, rectangle);
    FillGadgetRectangle(panel, 0, 64, 0, alpha / 384);
    // Lines sit at the bottom of the panel: a single line is drawn in the last row, the rows above
    // it staying blank. These are the rows that show first when the panel is partly open.
    GadgetPosition pen = {position.x, position.y + (kLines - lines_.Count()) * h};
    for (TeletypeGadget* line : lines_) {
        line->Render(pen, panel, alpha);
        pen.y += h;
    }
    if (lines_.Count() > 0 && lines_.GetLastEntry()->IsFinished() && caretTime_.GetValueFixed() > 0) {
        // The loop leaves the pen one row below the last line, so it steps back up. A line still
        // typing has drawn its own caret in its Render; this one blinks after typing ends, for as
        // long as caretTime_ is above zero.
        pen.y -= h;
        const int64_t caretAlpha = (static_cast<int64_t>(alpha) * caretBlink_.GetValueFixed()) >> 16;
        lines_.GetLastEntry()->DrawCaretAtEnd(pen, panel, static_cast<int32_t>(caretAlpha));
    }
}

}  // namespace kov::player
