/*
 * Shows the game's text lines and the line being typed, and carries typed keys to that line. A
 * root gadget forwards the frame's draw to one HUD gadget, which stacks the entry beneath the
 * report. Keys are queued as they arrive and handed over in a batch by FlushTypedKeysToHUD. One
 * shared record holds bare pointers to both gadgets, and their destructors clear them.
 * CreateRootGadget has to come before RecreateHUDGadget, and text posted while no HUD gadget
 * exists is dropped.
 */
#include "player/hud_gadgets.h"

#include <deque>
#include <memory>

#include "player/text_gadgets.h"
#include "render/display.h"
#include "shell/console.h"
#include "shell/core/call_log.h"
#include "shell/core/fail.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// Once this many entries wait, further ones are dropped and the earlier ones keep their place.
constexpr int kTypedKeyQueueSize = 256;
constexpr size_t kKeptPostedTexts = 1000;
constexpr int32_t kBackquote = 96;
constexpr int32_t kHUDAlphaByte = 64;

// Characters and key codes share one queue, so a Backspace typed between two letters is still
// handled between them.
struct TypedKey {
    int32_t kind;  // 0 a character, 1 a virtual-key code
    int32_t value;
};

// What the queue and the posting functions need from a HUD gadget. The constructor does not
// register the object; whoever makes it stores the pointer, and the destructor takes it back.
class HUDGadget : public Gadget {
public:
    explicit HUDGadget(const char* gadgetName);
    ~HUDGadget() override;

    virtual void AddToTextReport(RefCountedString* text) = 0;
    virtual void ClearTextReport() = 0;
    virtual void CharTyped(char character) = 0;
    virtual void Key_Backspace() = 0;
    virtual void Key_End() = 0;
    virtual void Key_Home() = 0;
    virtual void Key_Left() = 0;
    virtual void Key_Up() = 0;
    virtual void Key_Right() = 0;
    virtual void Key_Down() = 0;
    virtual void Key_Delete() = 0;
    virtual void Key_Tab() = 0;
    virtual void Unused() {}
};

class VraskHUDGadget final : public HUDGadget {
public:
    VraskHUDGadget()
        : HUDGadget("VraskHUDGadget"),
          report(std::make_unique<TextReportGadget>()),
          entry(std::make_unique<TextEntryGadget>()) {}
    ~VraskHUDGadget() override {
        entry.reset();
        report.reset();
    }

    // The position passed in is ignored: the report works out its own from the rectangle. It is
    // updated first, and its height then places the entry directly beneath it.
    void Render(const GadgetPosition&, const GadgetRectangle& rectangle, int32_t alpha) override {
        if (!report || !entry) return;
        report->Update();
        const GadgetPosition at = report->GetPosition(rectangle);
        report->Render(at, rectangle, alpha);
        if (shell::IsTextEntryActive()) {
            // While a line is being typed the report's lines are held; when typing ends the entry
            // fades out instead of being drawn.
            report->HoldLines();
            entry->Render({at.x, at.y + report->GetExtent().height}, rectangle, alpha);
        } else {
            entry->FadeOut();
        }
    }

    void AddToTextReport(RefCountedString* text) override { report->AddLine(text); }
    void ClearTextReport() override { report->DropPendingLines(); }
    // The entry's Return may run a console line that deletes this gadget: nothing after it.
    void CharTyped(char character) override { entry->CharTyped(character); }
    void Key_Backspace() override { entry->Backspace(); }
    void Key_End() override { entry->End(); }
    void Key_Home() override { entry->Home(); }
    void Key_Left() override { entry->Left(); }
    void Key_Up() override { entry->RecallPrevious(); }
    void Key_Right() override { entry->Right(); }
    void Key_Down() override { entry->RecallNext(); }
    void Key_Delete() override { entry->Delete(); }
    void Key_Tab() override { entry->CompleteNext(); }

    void SetEntryText(const char* text) {
        // This function owns the reference it creates and gives it up after the entry has been
        // handed the text.
        RefCountedString* s = RefCountedString::ConstructFromText(text);
        entry->SetText(*s);
        s->R_Release();
    }

    std::unique_ptr<TextReportGadget> report;
    std::unique_ptr<TextEntryGadget> entry;
};

class RootGadget final : public Gadget {
public:
    RootGadget() : Gadget("RootGadget") {}
    ~RootGadget() override;
    void Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t) override;
    void RefreshHUDGadget();
};

struct GadgetState {
    RootGadget* root = nullptr;
    VraskHUDGadget* hud = nullptr;
    GadgetRectangle extent = {0, 0, 640, 480};
    TypedKey queue[kTypedKeyQueueSize] = {};
    // Both the number of waiting entries and the index where the next one goes.
    int32_t queued = 0;
    // Counts HUD gadgets made: a new one may take the old one's address.
    uint32_t hudGeneration = 0;
    std::deque<std::string> posted;
};

GadgetState& State() {
    // Never destroyed: the report holds strings that must not be released after their registry at exit.
    static GadgetState* state = new GadgetState;
    return *state;
}

HUDGadget::HUDGadget(const char* gadgetName) : Gadget(gadgetName) {}

HUDGadget::~HUDGadget() {
    // Clears the pointer only if it still names this object, so deleting an unregistered gadget
    // leaves the current one in place.
    if (State().hud == this) State().hud = nullptr;
}

VraskHUDGadget* MakeHUDGadget(int32_t) {
    return new VraskHUDGadget;
}

// The root owns the HUD gadget, so destroying the root takes the HUD gadget with it.
RootGadget::~RootGadget() {
    if (State().root == this) State().root = nullptr;
    delete State().hud;
    State().hud = nullptr;
}

void RootGadget::Render(const GadgetPosition& position, const GadgetRectangle& rectangle, int32_t) {
    // The alpha given to the root is not passed on. The HUD gadget gets 64 shifted by 8, which is
    // 16384 or a quarter of 1.0 in 16.16.
    if (State().hud) State().hud->Render(position, rectangle, kHUDAlphaByte << 8);
}

// The old gadget goes before the new one is made, and the kept texts go with it, so the list
// matches what the new report has been given. A caller holding a pointer to the old gadget, its
// report or its entry must not use it after this.
void RootGadget::RefreshHUDGadget() {
    GadgetState& s = State();
    delete s.hud;
    s.hud = nullptr;
    s.posted.clear();
    // Made even while frames are skipped, so messages of the level's first frames are kept.
    s.hud = MakeHUDGadget(world::GameState().Species);
    ++s.hudGeneration;
}

void Enqueue(int32_t kind, int32_t value) {
    GadgetState& s = State();
    if (s.queued >= kTypedKeyQueueSize) return;
    s.queue[s.queued++] = {kind, value};
}

// One queued entry for the open entry.
void HandTypedKey(VraskHUDGadget& hud, const TypedKey& key) {
    if (key.kind == 0) {
        // The backquote is swallowed here, so it cannot be typed into the entry.
        if (key.value != kBackquote) hud.CharTyped(static_cast<char>(key.value));
        return;
    }
    switch (key.value) {
        case 8: hud.Key_Backspace(); break;
        case 9: hud.Key_Tab(); break;
        case 35: hud.Key_End(); break;
        case 36: hud.Key_Home(); break;
        case 37: hud.Key_Left(); break;
        case 38: hud.Key_Up(); break;
        case 39: hud.Key_Right(); break;
        case 40: hud.Key_Down(); break;
        case 45: ToggleOverwriteMode(); break;
        case 46: hud.Key_Delete(); break;
        default: break;
    }
}

void BeginEntryWith(const char* text) {
    // The call is a toggle, so it is made only when entry is inactive; otherwise it would close a
    // line already open. The text then replaces whatever the entry held.
    if (shell::IsTextEntryInactive()) shell::ToggleTextEntry();
    if (State().hud) State().hud->SetEntryText(text);
}

}  // namespace

void CreateRootGadget() {
    if (!State().root) State().root = new RootGadget;
}

void DestroyRootGadget() {
    // Deleting null does nothing, so a second call is harmless; the destructor has already cleared
    // the pointer.
    delete State().root;
}

void RenderRootGadget() {
    GadgetState& s = State();
    if (s.root) s.root->Render({0, 0}, s.extent, 1 << 16);
}

void SetHUDScreenExtent() {
    const int32_t width = render::ScreenWidth(), height = render::ScreenHeight();
    // A screen size that is not positive falls back to 640 by 480, so the gadgets get a usable
    // rectangle.
    State().extent = {0, 0, width > 0 ? width : 640, height > 0 ? height : 480};
}

GadgetRectangle HUDScreenExtent() {
    return State().extent;
}

void RecreateHUDGadget() {
    if (State().root) State().root->RefreshHUDGadget();
}

void PostTextReportObject(RefCountedString* text) {
    GadgetState& s = State();
    if (!s.hud || !text) return;
    // The kept list takes its own copy of the text, apart from the object handed to the report.
    // The 1001st entry pushes out the oldest.
    s.posted.emplace_back(text->GetText());
    if (s.posted.size() > kKeptPostedTexts) s.posted.pop_front();
    s.hud->AddToTextReport(text);
}

void PostTextReport(const char* text) {
    if (!State().hud) return;
    RefCountedString* line = RefCountedString::ConstructFromText(text);
    PostTextReportObject(line);
    // The count is checked while this function still holds its own reference. A count of 0 or less
    // means that reference was already given away, and releasing it again would be wrong.
    if (line->GetRefCount() <= 0) shell::FatalError("Failure in R_Release()\n");
    line->R_Release();
}

void PostHUDMessage(const char* text) {
    PostTextReport(text);
}

void HideTextReport() {
    if (State().hud) State().hud->report->HideLines();
}

void FlushPendingTextReport() {
    shell::LogServiceCall("FlushPendingTextReport");
    HideTextReport();
}

void QueueTypedCharacter(char character) {
    // Going through unsigned char keeps codes above 127 positive: where char is signed, byte 0xE9
    // is stored as 233 rather than -23. HandTypedKey casts it back.
    Enqueue(0, static_cast<unsigned char>(character));
}

void QueueTypedKey(int32_t virtualKey) {
    Enqueue(1, virtualKey);
}

void ClearTypedKeyQueue() {
    State().queued = 0;
}

void FlushTypedKeysToHUD() {
    GadgetState& s = State();
    // Taken first: a submitted line may queue keys, or rebuild the HUD gadget, while this runs.
    TypedKey keys[kTypedKeyQueueSize];
    const int32_t count = s.queued;
    for (int32_t i = 0; i < count; ++i) keys[i] = s.queue[i];
    s.queued = 0;
    const uint32_t generation = s.hudGeneration;
    for (int32_t i = 0; s.hud && i < count; ++i) {
        // Checked before each key, because the one before may have closed the entry or rebuilt the
        // gadget. If the second of five keys does so, the last three are dropped, since the queue
        // was emptied above.
        if (s.hudGeneration != generation || shell::IsTextEntryInactive()) break;
        HandTypedKey(*s.hud, keys[i]);
    }
}

void BeginSayCommandEntry() {
    BeginEntryWith("SAY ");
}

void BeginSaySpeciesCommandEntry() {
    BeginEntryWith("SAY_SPECIES ");
}

// The pointer is borrowed and lasts only until the HUD gadget is rebuilt or destroyed; the same
// goes for CurrentTextEntry.
TextReportGadget* CurrentTextReport() {
    return State().hud ? State().hud->report.get() : nullptr;
}

TextEntryGadget* CurrentTextEntry() {
    return State().hud ? State().hud->entry.get() : nullptr;
}

std::vector<std::string> TextReportLines() {
    return {State().posted.begin(), State().posted.end()};
}

std::string TextEntryText() {
    return State().hud ? std::string(State().hud->entry->Text()) : std::string();
}

bool HasRootGadget() {
    return State().root != nullptr;
}

bool HasHUDGadget() {
    return State().hud != nullptr;
}

int32_t TypedKeyQueueLength() {
    return State().queued;
}

// The generation count is left running, so gadgets made afterwards still get numbers not used
// before the reset.
void ResetHUDGadgets() {
    DestroyRootGadget();
    State().queued = 0;
    State().posted.clear();
    State().extent = {0, 0, 640, 480};
}

}  // namespace kov::player
