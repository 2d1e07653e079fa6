// The small platform services the game loop relies on: start and stop of the display, window and input
// devices, the display-mode change, the per-frame input read, the debug text printer and its queue, the
// HUD text entry toggle and a few shared helpers. The frame timer is shell/frametime.h, the gamma table
// shell/core/gamma.h. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "shell/window.h"

namespace kov::shell {

inline constexpr int kExitDirectDrawCreate = 10057625;

// Releases every DirectX object, the input devices included, and ends the program with the code.
[[noreturn]] void ReleaseAllAndExit(int code);
// Called with the exit code by ReleaseAllAndExit before the program ends (the run report).
void SetExitReport(std::function<void(int)> report);

// Start-up, in order: processor type, DirectDraw object (the program ends with 10057625 when it cannot
// be made), 3D probe, window, key tables, input devices, textprint, the 1/sin table.
void InitialiseSystem(InstanceHandle instance = nullptr, int showCommand = kShowNormal);
// The HUD files, every DirectX object, the window.
void ExitSystem();
// Switches the display to another mode kind and windowed flag with four further settings, re-creating
// the window when the windowed flag changes. False when the window or the mode cannot be made.
bool ChangeDisplayMode(InstanceHandle instance, int showCommand, int32_t modeKind, int32_t windowed,
                       int32_t setting3, int32_t setting4, int32_t setting5, int32_t setting6);
// A debugging stop: shows what is printed and waits for Return (or the end of the program); the wait
// does not count as frame time.
void WaitForReturnKey();
// Mouse, joystick, then keyboard (which folds the mouse buttons, wheel and joystick into the key tables).
void ReadUserInput();

// The platform's copies of the video-mode kind and windowed flag, taken at start-up and mode changes.
int32_t PlatformVideoModeKind();
int32_t PlatformWindowed();

// 0 for a 386, 1 for a 486, 4 for a Pentium with MMX, 2 without, 6 for anything else; sets the MMX flag.
int32_t GetProcessorType();
// The same from a system processor type (386, 486, 586, ...) and whether MMX is reported.
int32_t ProcessorTypeFrom(int32_t systemProcessorType, bool mmx);
// 1 when the processor type is 4, 5 or 6.
bool MmxFlag();

// ---- Debug text -----------------------------------------------------------------------------------------

inline constexpr int kTextprintQueueSize = 2000;
inline constexpr int kTextprintLineLength = 100;
inline constexpr int32_t kTextprintLineHeight = 15;

// Formats like printf and lays the text out at the cursor (wrapped lines start at x = 0); returns the
// number of line breaks made.
__attribute__((format(printf, 1, 2))) int textprint(const char* format, ...);
// Lays out the line buffer (at most 100 characters) from (x, y): a newline or passing the right edge
// moves down 15 to the start x (0 when wrapAtZero). Leaves the cursor where the text ends and empties
// the buffer; returns the line breaks.
int LayOutTextprintLine(int32_t x, int32_t y, bool wrapAtZero);
// Queues a character when 0 <= y <= the bottom edge and fewer than 2000 are queued; else TEXT LOST.
void QueueTextprintChar(int32_t x, int32_t y, char character);
int32_t GetTextprintRightEdge();
int32_t GetTextprintBottomEdge();
// Draws every queued character in order, clears TEXT LOST and empties the queue; once a game frame.
void FlushTextprintBuffer();
// Cursor to (0, 0); every frame.
void ResetTextprintPosition();
// Empty queue, TEXT LOST cleared.
void InitialiseTextprint();
// Advance of a character of the debug font.
int32_t TextprintCharWidth(char character);

struct TextprintCursor {
    int32_t x = 0;
    int32_t y = 0;
};
TextprintCursor TextprintPosition();
void SetTextprintPosition(int32_t x, int32_t y);
// Text was dropped since the last flush (queue full or below the screen).
bool TextprintTextLost();
int32_t TextprintQueueLength();

// ---- Small helpers --------------------------------------------------------------------------------------

// Opens or closes the HUD text entry (console and chat line): sound 104 on opening; sound 105 and the
// text report's pending lines dropped on closing. Nothing while the in-game menu is open.
void ToggleTextEntry();

// count 3-byte entries of 6-bit components into 4-byte entries: each component shifted left by 2, then
// the fourth byte.
void ExpandPalette6To8(const uint8_t* source, uint8_t* destination, int32_t count, uint8_t fourthByte);

// Textprint, gamma, processor and platform copies back to their start, for tests.
void ResetSystem();

}  // namespace kov::shell
