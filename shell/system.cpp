/*
 * Starts and ends the shell's systems, changes the display mode and lays out debug text, with one
 * static state behind it all. Debug text passes from textprint's line buffer to
 * LayOutTextprintLine, which gives each character a position and queues it; FlushTextprintBuffer
 * later draws the queue and empties it. Start-up and mode changes depend on the order of their
 * steps, since the window, the video objects and the images build on one another. Many start-up
 * steps go through Flow(), whose table tests can replace.
 */
#include "shell/system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "level/hud_files.h"
#include "platform/platform.h"
#include "render/display.h"
#include "render/image_iff.h"
#include "shell/console_hud.h"
#include "shell/core/fail.h"
#include "shell/core/gamma.h"
#include "shell/core/maths.h"
#include "shell/flow_table.h"
#include "shell/core/frametime.h"
#include "shell/input_devices.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_system.h"
#include "world/game_options.h"

namespace kov::shell {
namespace {

constexpr size_t kLineBufferSize = 512;
constexpr uint32_t kWaitPollMilliseconds = 10;
constexpr int32_t kTextEntryOpenSound = 104;
constexpr int32_t kTextEntryCloseSound = 105;

struct QueuedChar {
    char character = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// Advances of the debug font: nothing for control codes, narrow and wide glyphs apart.
constexpr std::array<int8_t, 256> BuildCharWidths() {
    std::array<int8_t, 256> widths = {};
    // Later loops override this default: 'A' keeps 8, 'i' ends at 4 and 'm' at 12, while codes
    // below 32 stay at 0.
    for (int c = 32; c < 256; ++c) widths[static_cast<size_t>(c)] = 8;
    widths[' '] = 6;
    for (char c : {'!', '\'', '.', ',', ':', ';', '|', 'i', 'l', '`'}) widths[static_cast<uint8_t>(c)] = 4;
    for (char c : {'I', 'j', 't', 'f', 'r', '(', ')', '[', ']'}) widths[static_cast<uint8_t>(c)] = 6;
    for (char c : {'m', 'w', 'M', 'W', '@'}) widths[static_cast<uint8_t>(c)] = 12;
    return widths;
}
constexpr std::array<int8_t, 256> kCharWidths = BuildCharWidths();

struct SystemState {
    int32_t processorType = 6;
    bool mmx = true;
    int32_t videoModeKind = 0;
    int32_t windowed = 0;
    int32_t platformWords[2] = {0, 0};

    std::array<QueuedChar, kTextprintQueueSize> queue = {};
    int32_t queued = 0;
    TextprintCursor cursor;
    char lineBuffer[kLineBufferSize] = {};
    // Set when a character is dropped instead of queued, and cleared together with the queue.
    bool textLost = false;
    std::function<void(int)> exitReport;
};

SystemState& State() {
    static SystemState state;
    return state;
}

// These are copies, so they have to be taken again after each change of the video settings, or
// PlatformVideoModeKind and PlatformWindowed would answer with the old mode.
void TakePlatformCopies(SystemState& s) {
    s.videoModeKind = render::GetVideoSettings().modeKind;
    s.windowed = render::GetVideoSettings().windowed;
}

}  // namespace

void SetExitReport(std::function<void(int)> report) {
    State().exitReport = std::move(report);
}

// Does not return. The report runs after the video objects are gone but before std::exit destroys
// the static objects it may read.
void ReleaseAllAndExit(int code) {
    render::ReleaseAllDirectXObjects();
    if (State().exitReport) State().exitReport(code);
    std::fflush(nullptr);
    std::exit(code);
}

void InitialiseSystem(InstanceHandle instance, int showCommand) {
    SystemState& s = State();
    Flow().GetProcessorType();
    TakePlatformCopies(s);
    s.platformWords[0] = s.platformWords[1] = 0;

    if (!render::CreateDirectDrawObject()) ReleaseAllAndExit(kExitDirectDrawCreate);
    render::ProbeDirect3DDevice();
    render::DecideVideoMemoryBackBuffer();

    // Nothing of the game can be seen or closed without its window.
    if (!Flow().InitialiseWindow(instance, showCommand, 0)) {
        render::ReleaseAllDirectXObjects();
        FatalError("Could not create the game window.\n");
    }

    // Cleared before the devices start, so no key counts as down until the first keyboard read.
    ClearKeyDownTable();
    Flow().InitialiseDirectInput();
    Flow().InitialiseDirectKeyboard();
    Flow().InitialiseDirectMouse();
    Flow().InitialiseJoystick();

    s.cursor = {};
    Flow().InitialiseTextprint();
    BuildOneOverSinTable();
}

void ExitSystem() {
    level::UnloadHUDRifs();
    render::ReleaseAllDirectXObjects();
    Flow().DestroyGameWindow();
    // Everything the images held is gone by now; what the IFF library still has is a leak. A clean
    // exit leaves its table alone, so a later start in the same process is still followed.
    if (render::IffLiveObjects() > 0) render::ReportIffLeaks();
}

// Takes things down from the images to the device, stores the new settings, then builds up again
// and reloads the textures last. On false the new settings are already stored and the shape
// textures are not loaded, so the caller cannot simply carry on in the old mode.
bool ChangeDisplayMode(InstanceHandle instance, int showCommand, int32_t modeKind, int32_t windowed,
                       int32_t setting3, int32_t setting4, int32_t setting5, int32_t setting6) {
    SystemState& s = State();
    render::DeallocateAllImages();
    render::ReleaseDirect3DNotDD();
    render::finiObjectsExceptDD();
    // Compared before SetVideoSettings overwrites the old value. The window is destroyed and
    // remade only when this differs; a change of mode kind alone keeps it.
    const bool windowedChanges = windowed != render::GetVideoSettings().windowed;
    if (windowedChanges) Flow().DestroyGameWindowForModeChange();

    render::VideoSettings settings;
    settings.modeKind = modeKind;
    settings.windowed = windowed;
    settings.further = {setting3, setting4, setting5, setting6};
    render::SetVideoSettings(settings);
    TakePlatformCopies(s);

    render::ChangeDirectDrawObject();
    if (windowedChanges && !Flow().InitialiseWindow(instance, showCommand, 1)) return false;
    if (!render::SetUpVideoMode(modeKind)) return false;
    render::LoadShapeTextures();
    return true;
}

void WaitForReturnKey() {
    FlushTextprintBuffer();
    render::FlipBuffers();
    platform::Clock& clock = platform::GetClock();
    const uint32_t start = clock.Milliseconds();
    // The pump keeps the window answering (and a quit ends the wait) while Return is awaited.
    for (;;) {
        PumpWindowsMessages();
        ReadDirectKeyboard();
        // The table is fresh from the read just above. It tells held keys, not new presses, so a
        // Return already held ends the wait on the first pass.
        if (KeyDownTable()[KeyReturn] || QuitRequested()) break;
        clock.Sleep(kWaitPollMilliseconds);
    }
    // Moves the frame stamp on by the time waited, so the next frame is not measured as one long
    // frame: a stamp of 5000 and a wait of 3000 ms give 8000. The unsigned subtraction also holds
    // across a wrap of the clock.
    SetLastFrameMilliseconds(LastFrameMilliseconds() + (clock.Milliseconds() - start));
}

// The keyboard comes last because its read rebuilds the key tables, which also take in the mouse
// buttons, the wheel and the joystick buttons of this frame.
void ReadUserInput() {
    ReadDirectMouse();
    ReadJoystick();
    ReadDirectKeyboard();
}

int32_t PlatformVideoModeKind() {
    return State().videoModeKind;
}

int32_t PlatformWindowed() {
    return State().windowed;
}

int32_t GetProcessorType() {
    SystemState& s = State();
    const platform::ProcessorInfo processor = platform::GetHost().Processor();
    s.processorType = ProcessorTypeFrom(processor.systemProcessorType, processor.mmx);
    // The flag follows from the type alone: a 586 with MMX becomes 4 and sets it, one without
    // becomes 2 and clears it.
    s.mmx = s.processorType == 4 || s.processorType == 5 || s.processorType == 6;
    return s.processorType;
}

int32_t ProcessorTypeFrom(int32_t systemProcessorType, bool mmx) {
    switch (systemProcessorType) {
        case 386:
            return 0;
        case 486:
            return 1;
        case 586:
            return mmx ? 4 : 2;
        default:
            return 6;
    }
}

bool MmxFlag() {
    return State().mmx;
}

// ---- Debug text -----------------------------------------------------------------------------------------

int textprint(const char* format, ...) {
    SystemState& s = State();
    if (!format) return 0;
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 511 characters and a terminator.
    std::vsnprintf(s.lineBuffer, sizeof s.lineBuffer, format, arguments);
    va_end(arguments);
    // Starts where the last text ended, but lines after a break begin at x 0.
    return LayOutTextprintLine(s.cursor.x, s.cursor.y, true);
}

// Returns the number of line breaks made, from newlines and from the right edge alike, and leaves
// the cursor after the last character. With wrapAtZero false, new lines begin at the x passed in,
// which keeps a text block indented.
int LayOutTextprintLine(int32_t x, int32_t y, bool wrapAtZero) {
    SystemState& s = State();
    const int32_t startX = wrapAtZero ? 0 : x;
    const int32_t rightEdge = GetTextprintRightEdge();
    int breaks = 0;
    const size_t length = std::min(std::strlen(s.lineBuffer), static_cast<size_t>(kTextprintLineLength));
    for (size_t i = 0; i < length; ++i) {
        const char c = s.lineBuffer[i];
        if (c == '\n') {
            y += kTextprintLineHeight;
            x = startX;
            ++breaks;
            continue;
        }
        QueueTextprintChar(x, y, c);
        x += TextprintCharWidth(c);
        // Tested after the character is queued, so the one that crosses the edge stays on its
        // line. At a screen width of 640 the edge is 632: an 8 wide character at 628 moves x to
        // 636, and the next one starts a new line.
        if (x > rightEdge) {
            y += kTextprintLineHeight;
            x = startX;
            ++breaks;
        }
    }
    s.cursor = {x, y};
    // The text is used up here; a second call without new text queues nothing.
    s.lineBuffer[0] = '\0';
    return breaks;
}

void QueueTextprintChar(int32_t x, int32_t y, char character) {
    SystemState& s = State();
    // Only y is checked, since the layout keeps x within bounds by wrapping. Dropped characters
    // still advance the layout's position.
    if (y < 0 || y > GetTextprintBottomEdge() || s.queued >= kTextprintQueueSize) {
        s.textLost = true;
        return;
    }
    s.queue[static_cast<size_t>(s.queued++)] = {character, x, y};
}

int32_t GetTextprintRightEdge() {
    return render::ScreenWidth() - 8;
}

int32_t GetTextprintBottomEdge() {
    return render::ScreenHeight() - 10;
}

// Draws in the order queued and leaves the cursor alone; ResetTextprintPosition moves that back to
// the top left.
void FlushTextprintBuffer() {
    SystemState& s = State();
    for (int32_t i = 0; i < s.queued; ++i) {
        const QueuedChar& q = s.queue[static_cast<size_t>(i)];
        render::DrawTextprintChar(q.character, q.x, q.y);
    }
    s.textLost = false;
    s.queued = 0;
}

void ResetTextprintPosition() {
    State().cursor = {};
}

// Discards queued text without drawing it.
void InitialiseTextprint() {
    State().queued = 0;
    State().textLost = false;
}

int32_t TextprintCharWidth(char character) {
    // The cast keeps characters above 127 from becoming negative indexes where char is signed.
    return kCharWidths[static_cast<uint8_t>(character)];
}

TextprintCursor TextprintPosition() {
    return State().cursor;
}

void SetTextprintPosition(int32_t x, int32_t y) {
    State().cursor = {x, y};
}

bool TextprintTextLost() {
    return State().textLost;
}

int32_t TextprintQueueLength() {
    return State().queued;
}

void SetTextprintLineForTesting(const char* text) {
    std::snprintf(State().lineBuffer, kLineBufferSize, "%s", text ? text : "");
}

// ---- Small helpers --------------------------------------------------------------------------------------

void ToggleTextEntry() {
    if (world::IsInGameMenuOpen()) return;
    // Read before the switch, as it decides both the new state and the sound. Only closing flushes
    // the pending text report.
    const bool opening = IsTextEntryInactive();
    SetTextEntryActive(opening);
    if (opening) {
        sound::Sound_Play(kTextEntryOpenSound, nullptr);
    } else {
        sound::Sound_Play(kTextEntryCloseSound, nullptr);
        GetConsoleHud().flushPendingTextReport();
    }
}

// Turns three-byte entries into four-byte ones, so the destination needs 4 * count bytes and must
// not overlap the source. A component of 63 becomes 252; bits above the low six are lost.
void ExpandPalette6To8(const uint8_t* source, uint8_t* destination, int32_t count, uint8_t fourthByte) {
    if (!source || !destination) return;
    for (int32_t i = 0; i < count; ++i) {
        for (int component = 0; component < 3; ++component) {
            destination[4 * i + component] = static_cast<uint8_t>(source[3 * i + component] << 2);
        }
        destination[4 * i + 3] = fourthByte;
    }
}

// Replaces the whole state, so the exit report, the queued text and the cursor go too.
void ResetSystem() {
    State() = SystemState{};
    ResetGamma();
}

}  // namespace kov::shell
