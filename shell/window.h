// The game's one window, its event handling and the message pump.
//
// The pump runs once a frame and in every loop that waits (menus, loading screens). It hands each window
// event to WindowProc: activation (restoring lost surfaces in full screen), keys for the character key
// table and the typed-key queues, the wheel, window moves, the music notice (to CD audio) and quit.
// While the full-screen game is inactive the pump does not return, and the frame clock restarts on every
// turn, so a long pause never becomes one long frame.
//
// A quit event ends the pump call at once and raises QuitRequested(); the game flow reads it to end the
// game and then the program in their usual order. The window code releases nothing on a quit; only the
// destruction of a full-screen window takes the display and sound objects with it.
// Main thread only; the active flag and the window rectangle are shared with the mouse-centring thread
// through shell/mouse_thread.h.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/mouse_thread.h"

namespace kov::shell {

// The program instance the window belongs to; the platform needs none, but the start-up and mode-change
// calls carry it as they always have.
using InstanceHandle = const void*;
// The show command of a window's first showing.
inline constexpr int kShowNormal = 1;

// Builds the key character table, creates the window ("Kov", 800 x 600 client windowed, or the whole
// screen) and shows it. 1 on success, 0 on failure or when the windowed flag is neither 0 nor 1.
int InitialiseWindow(InstanceHandle instance, int showCommand, int recreate);
// Destroys the window. A full-screen window takes every display and sound object with it and asks the
// program to quit (QuitRequested), since nothing can be shown any more.
void DestroyGameWindow();
// Destroys the window to make it again in the other display mode; every display, input and sound object
// stays for the new window, and the game goes on.
void DestroyGameWindowForModeChange();

// Handles every waiting window event; in full screen does not return while the application is inactive.
void PumpWindowsMessages();
// Handles one window event, returning what a window procedure returns for it.
int32_t WindowProc(const platform::WindowEvent& event);

// The client rectangle in screen coordinates; 0 when there is no window.
int GetClientRectOnScreen(WindowRectangle& rectangle);
// Fills the 256 x 256 table of what each key (virtual key, scan code) types with no modifier held.
void BuildKeyCharTable();
// The character a key types with no modifier held, or 0, from the table.
uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode);
// Registers the wheel message once at program start; the platform delivers every wheel as one event kind.
void RegisterWheelMessage();

// The application is active (the last activation event).
bool bActive();
// This frame's wheel delta: the last wheel event since the pump began, +120 a notch forwards.
int32_t WheelDelta();
// A quit event has arrived; stays raised until cleared.
bool QuitRequested();
void ClearQuitRequest();
// The window and client rectangles as last read (screen coordinates).
WindowRectangle WindowRectangleOnScreen();
WindowRectangle ClientRectangleOnScreen();
bool GameWindowExists();

// Destroys the window and clears every window value, for tests.
void ResetWindow();

}  // namespace kov::shell
