// The game's key numbering and the two key state tables that bindings, controls and menus read.
//
// The tables are rebuilt once a frame (ReadDirectKeyboard, shell/input_devices.h) from four sources: the
// keyboard state for the special keys by scan code, the character table the window procedure keeps for
// letters and punctuation (so that every layout maps by what its keys type), the mouse buttons and wheel,
// and the joystick buttons. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace kov::shell {

// Index of KeyDownTable and KeyPressedTable. Keys found by character are named after the character
// they produce unshifted on the reference layout.
enum GameKeyCode : int32_t {
    KeyEscape = 0,
    Key0 = 1,
    Key1,
    Key2,
    Key3,
    Key4,
    Key5,
    Key6,
    Key7,
    Key8,
    Key9,
    KeyA = 11,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    KeyLeft = 37,
    KeyRight,
    KeyUp,
    KeyDown,
    KeyReturn,
    KeyTab,
    KeyInsert,
    KeyDelete,
    KeyEnd,
    KeyHome,
    KeyPageUp,
    KeyPageDown,
    KeyBackspace,
    KeyComma,
    KeyFullStop,
    KeySpace,
    KeyLeftShift,
    KeyRightShift,
    KeyLeftAlt,
    KeyRightAlt,
    KeyLeftCtrl,
    KeyRightCtrl,
    KeyCapsLock,
    KeyNumLock,
    KeyScrollLock,
    KeyNumpad0 = 62,
    KeyNumpad1,
    KeyNumpad2,
    KeyNumpad3,
    KeyNumpad4,
    KeyNumpad5,
    KeyNumpad6,
    KeyNumpad7,
    KeyNumpad8,
    KeyNumpad9,
    KeyNumpadMinus = 72,
    KeyNumpadPlus,
    KeyNumpadDecimal,
    KeyNumpadEnter,
    KeyNumpadDivide,
    KeyNumpadMultiply,
    KeyLeftBracket = 78,
    KeyRightBracket,
    KeySemicolon,
    KeyApostrophe,
    KeyGrave,
    KeyBackslash,
    KeySlash,
    KeyCapsLockAgain,  // the same key as KeyCapsLock; both are set together
    KeyMinus,
    KeyEquals,
    KeyLeftWindows,
    KeyRightWindows,
    KeyApplication,
    KeyF1 = 91,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    KeyF6,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyF11 = 101,
    KeyF12,
    KeyJoystickButton1 = 103,
    KeyJoystickButton2,
    KeyJoystickButton3,
    KeyJoystickButton4,
    KeyJoystickButton5,
    KeyJoystickButton6,
    KeyJoystickButton7,
    KeyJoystickButton8,
    KeyJoystickButton9,
    KeyJoystickButton10,
    KeyJoystickButton11,
    KeyJoystickButton12,
    KeyJoystickButton13,
    KeyJoystickButton14,
    KeyJoystickButton15,
    KeyJoystickButton16,
    KeyMouseLeft = 119,
    KeyMouseMiddle,  // mouse buttons 2 and 3
    KeyMouseRight,
    KeyNeverSet,
    KeyWheelForwards = 123,
    KeyWheelBackwards,
    // National-layout keys, by the character they produce.
    KeyDegree = 125,        // 176
    KeyLessThan,            // 60
    KeyPlus,                // 43
    KeyRightParenthesis,    // 41
    KeyAsterisk,            // 42
    KeyDollar,              // 36
    KeyU249,                // 249
    KeyExclamation,         // 33
    KeyColon,               // 58
    KeySharpS,              // 223
    KeyAUmlaut,             // 228
    KeyOUmlaut,             // 246
    KeyUUmlaut,             // 252
    KeyHash,                // 35
    KeyInvertedExclamation, // 161
    KeyCCedilla,            // 231
    KeyNTilde,              // 241
    KeyBackquote,           // 96
    KeyAcute,               // 180
    KeyCaret,               // 94
    KeyDiaeresis,           // 168
    kGameKeyCodeCount = 146,
};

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
