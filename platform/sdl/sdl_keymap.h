// Translations from SDL's input codes to the game's: pure functions, no SDL types in the interface,
// so that they are tested without a display. SDL scancodes are USB usage numbers (SDL_Scancode).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kov::platform {

struct SdlKeyCodes {
    uint32_t virtualKey = 0;  // VirtualKey numbering; 0 when SDL's key has no counterpart
    uint8_t index = 0;        // keyboard state index: set-1 scan code, +0x80 for extended keys; 0 for none
};

// A key by its SDL scancode. Letters take their virtual key from the layout's keycode (SDL_Keycode), as
// the system's virtual keys follow the layout; everything else goes by position. With Num Lock off the
// keypad's digits give the cursor keys' virtual keys (the scan codes stay the keypad's).
SdlKeyCodes SdlKeyToCodes(int scancode, int32_t keycode, bool numLock);

// The SDL scancode at a keyboard state index, 0 for none: the inverse of SdlKeyToCodes.
int SdlScancodeForIndex(uint8_t index);

// A key message goes to the system (Alt held without Ctrl, or F10).
bool IsSystemKey(uint32_t virtualKey, bool altHeld, bool ctrlHeld);

// The character of a layout keycode (SDL_GetKeyFromScancode), as KeyCharacter answers for a layout key:
// printable Latin-1 characters only, 0 for the rest.
uint8_t CharacterOfKeycode(int32_t keycode);

// Appends the characters of UTF-8 text input; malformed sequences and characters above 255 are dropped.
void AppendTextCharacters(std::string_view utf8, std::vector<uint32_t>& characters);

// Control characters a typed key gives that SDL's text input leaves out (Backspace, Tab, Return,
// Escape); 0 for the rest.
uint32_t ControlCharacterOfKey(uint32_t virtualKey);

// SDL joystick axis (-32768..32767) to 0..65535 centred on 32768.
uint32_t JoystickAxisValue(int value);
// Two triggers (0..32767 each) on one axis: left pulls it up, right down, both cancel.
uint32_t TriggerAxisValue(int left, int right);
// SDL hat bits (SDL_HAT_UP 1, RIGHT 2, DOWN 4, LEFT 8) to hundredths of a degree clockwise from up;
// 0xFFFF centred (and for impossible combinations).
uint32_t HatToPov(uint8_t hat);
// SDL mouse button (SDL_BUTTON_LEFT 1 ... X1 4) to the device's 0 left, 1 right, 2 middle, 3 extra;
// -1 for others.
int MouseButtonIndex(int sdlButton);
// A wheel motion in notches to the wheel delta, +120 a notch forwards; flipped devices report reversed.
int32_t WheelDelta(int32_t notches, bool flipped);

}  // namespace kov::platform
