#include "player/hud_gadgets.h"

#include "shell/console.h"
#include "shell/core/call_log.h"
#include "shell/core/list.h"
#include "shell/keys.h"

namespace kov::player {
namespace {

using shell::RefCountedString;

constexpr int kTypedKeyQueueSize = 256;
constexpr size_t kMaxEntryLength = 250;
// The report shows 20 lines; a few more are kept so tests can read a long listing.
constexpr int32_t kKeptReportLines = 1000;
constexpr char kBackquote = 96;
constexpr int32_t kVirtualKeyBackspace = 8;
constexpr char kReturn = 13;

struct TypedKey {
    int32_t kind;  // 0 a character, 1 a virtual-key code
    int32_t value;
};

struct HUDGadget {
    shell::RefList<RefCountedString> reportLines;
    std::string entryText;
};

struct GadgetState {
    bool rootExists = false;
    HUDGadget* hud = nullptr;
    GadgetRectangle extent = {0, 0, 640, 480};
    TypedKey queue[kTypedKeyQueueSize] = {};
    int32_t queued = 0;
};

GadgetState& State() {
    // Never destroyed: the report holds strings that must not be released after their registry at exit.
    static GadgetState* state = new GadgetState;
    return *state;
}

void DeleteHUDGadget() {
    delete State().hud;
    State().hud = nullptr;
}

void SubmitEntryLine(HUDGadget& hud) {
    RefCountedString* line = RefCountedString::ConstructFromText(hud.entryText.c_str());
    hud.entryText.clear();
    shell::ExecuteConsoleLine(*line);
    line->R_Release();
}

void CharTyped(HUDGadget& hud, char character) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == kReturn) {
        SubmitEntryLine(hud);
        return;
    }
    if (byte < 32 || byte >= 128) return;
    if (hud.entryText.size() < kMaxEntryLength) hud.entryText.push_back(character);
}

void Enqueue(int32_t kind, int32_t value) {
    GadgetState& s = State();
    if (s.queued >= kTypedKeyQueueSize) return;
    s.queue[s.queued++] = {kind, value};
}

}  // namespace

void CreateRootGadget() {
    State().rootExists = true;
}

void DestroyRootGadget() {
    DeleteHUDGadget();
    State().rootExists = false;
}

void SetHUDScreenExtent() {
    State().extent = {0, 0, 640, 480};
}

GadgetRectangle HUDScreenExtent() {
    return State().extent;
}

void RecreateHUDGadget() {
    if (!State().rootExists) return;
    DeleteHUDGadget();
    State().hud = new HUDGadget;
}

void PostTextReportObject(RefCountedString* text) {
    HUDGadget* hud = State().hud;
    if (!hud || !text) return;
    text->R_AddRef();
    hud->reportLines.AddEntry(text);
    if (hud->reportLines.Count() > kKeptReportLines) {
        RefCountedString* oldest = hud->reportLines.GetFirstEntry();
        hud->reportLines.DeleteFirstEntry();
        oldest->R_Release();
    }
}

void PostTextReport(const char* text) {
    if (!State().hud) return;
    RefCountedString* line = RefCountedString::ConstructFromText(text);
    PostTextReportObject(line);
    line->R_Release();
}

void PostHUDMessage(const char* text) {
    PostTextReport(text);
}

void QueueTypedCharacter(char character) {
    Enqueue(0, static_cast<unsigned char>(character));
}

void QueueTypedKey(int32_t virtualKey) {
    Enqueue(1, virtualKey);
}

void FlushPendingTextReport() {
    shell::LogServiceCall("FlushPendingTextReport");
}

void ClearTypedKeyQueue() {
    State().queued = 0;
}

void FlushTypedKeysToHUD() {
    GadgetState& s = State();
    if (s.hud) {
        for (int32_t i = 0; i < s.queued; ++i) {
            // A submitted line may run commands that rebuild the HUD gadget.
            if (!s.hud || shell::IsTextEntryInactive()) break;
            const TypedKey key = s.queue[i];
            if (key.kind == 0) {
                if (key.value != kBackquote) CharTyped(*s.hud, static_cast<char>(key.value));
            } else if (key.value == kVirtualKeyBackspace && !s.hud->entryText.empty()) {
                s.hud->entryText.pop_back();
            }
        }
    }
    s.queued = 0;
}

std::vector<std::string> TextReportLines() {
    std::vector<std::string> lines;
    if (State().hud) {
        for (RefCountedString* line : State().hud->reportLines) lines.emplace_back(line->GetText());
    }
    return lines;
}

std::string TextEntryText() {
    return State().hud ? State().hud->entryText : std::string();
}

bool HasRootGadget() {
    return State().rootExists;
}

bool HasHUDGadget() {
    return State().hud != nullptr;
}

int32_t TypedKeyQueueLength() {
    return State().queued;
}

void ResetHUDGadgets() {
    DestroyRootGadget();
    State().queued = 0;
    State().extent = {0, 0, 640, 480};
}

}  // namespace kov::player
