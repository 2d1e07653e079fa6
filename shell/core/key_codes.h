// The game's key numbering, below every layer that names a key (the key tables are shell/keys.h).
#pragma once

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

}  // namespace kov::shell
