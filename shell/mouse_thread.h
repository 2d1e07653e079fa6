// The program's only second thread: in windowed mode with "-m" it keeps the mouse cursor in the middle
// of the window every 10 ms while the application is active and Ctrl is not held.
//
// It shares three things with the main thread, all atomics: the stop flag (set by the main thread, seen
// and cleared by the thread), the window's active flag and the window rectangle (both set by the window
// code). A momentarily stale value only moves the cursor once more or once less.
#pragma once

#include <cstdint>

namespace kov::shell {

// Screen coordinates of the window, as the window code keeps them in windowed mode.
struct WindowRectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Written by the window code (activation, moves and resizes); read by the mouse thread.
void SetWindowActive(bool active);
bool IsWindowActive();
void SetWindowRectangle(const WindowRectangle& rectangle);
WindowRectangle GetWindowRectangle();

// Starts the thread. While one started earlier is still running no second one is started.
void StartMouseCentringThread();

// Sets the stop flag and waits for a running thread to see it. With no thread running the flag stays
// set, so the next thread started ends at once and clears it.
void StopMouseCentringThread();

// The thread body: ends when it sees the stop flag (clearing it), else sleeps 10 ms and re-centres.
void MouseCentringThread();

// Whether the stop flag is set; for tests.
bool MouseCentringStopRequested();

// Stops any thread, clears the stop flag, and returns the shared words to inactive and empty.
void ResetMouseCentring();

}  // namespace kov::shell
