// The game's key numbering and the two key state tables that bindings, controls and menus read.
//
// The tables are rebuilt once a frame (ReadDirectKeyboard, shell/input_devices.h) from four sources: the
// keyboard state for the special keys by scan code, the character table the window procedure keeps for
// letters and punctuation (so that every layout maps by what its keys type), the mouse buttons and wheel,
// and the joystick buttons. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "shell/core/key_codes.h"

namespace kov::shell {

inline constexpr int kKeyTableSize = 256;
using KeyTable = std::array<uint8_t, kKeyTableSize>;

// Entries 0 or 1: the key is down in this frame.
const KeyTable& KeyDownTable();
// Entries 0 or 1: the key went down in this frame.
const KeyTable& KeyPressedTable();

// Some key, button, wheel step or joystick button is down this frame; the grave accent key and F8 (the
// console and debug keys) do not count, nor the '`' character while the console key is down (the
// console key types it on some layouts).
bool AnyKeyDown();

// Indexed by character code: 1 while a key that types that character (unshifted) is held.
const KeyTable& CharKeyTable();
// The window procedure's half of the character keys.
void SetCharKeyDown(uint8_t character);
void SetCharKeyUp(uint8_t character);
// Every character key up: on activation changes and at game start, when key-up messages may have gone
// to another window.
void ClearCharKeys();

// KeyDownTable and AnyKeyDown cleared (start-up).
void ClearKeyDownTable();

// What one frame's devices report, in the form the key tables are built from.
struct KeySources {
    const uint8_t* keyboard = nullptr;  // 256 bytes by scan code (0x80 added for extended keys), bit 7 down
    uint32_t mouseButtons = 0;          // 1 button 0, 2 button 1, 4 buttons 2 and 3
    int32_t wheelDelta = 0;             // this frame's wheel delta
    bool joystickActive = false;
    uint32_t joystickButtons = 0;       // bit i: button i (0..15)
};
// Rebuilds KeyDownTable, AnyKeyDown and KeyPressedTable (went down since the last build) from the sources
// and CharKeyTable.
void BuildKeyTables(const KeySources& sources);

// Menu helpers: whether the key is down this frame.
bool IsLeftKeyDown();
bool IsRightKeyDown();
bool IsUpKeyDown();
bool IsDownKeyDown();
// Return or Space.
bool IsSelectKeyDown();

// Clears both tables, the previous frame's table, AnyKeyDown, the character table and the text entry flag.
void ResetKeyTables();

// Whether the HUD text entry (console and chat line) is open. Key bindings and movement keys are read
// only while it is closed.
bool IsTextEntryActive();
bool IsTextEntryInactive();
// Opens or closes the entry without the sounds and report handling of the toggle key (ToggleTextEntry,
// shell/system.h, adds those).
void SetTextEntryActive(bool active);

}  // namespace kov::shell
