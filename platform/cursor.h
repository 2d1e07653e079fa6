// The mouse cursor as the mouse-centring thread sees it: where to put it, and whether Ctrl is held.
// The window backend implements it; until one is installed a headless recording cursor stands in.
#pragma once

namespace kov::platform {

// Both operations may be called from the mouse-centring thread while the main thread runs.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Screen coordinates.
    virtual void SetCursorPosition(int x, int y) = 0;
    // Either Ctrl key, read at the moment of the call rather than from the frame's key tables.
    virtual bool IsControlHeld() = 0;
};

Cursor& GetCursor();

// Installs a cursor (null puts back the headless default) and returns the one it replaces.
Cursor* InstallCursor(Cursor* cursor);

}  // namespace kov::platform
