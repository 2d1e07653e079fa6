/*
 * Turns SDL's key, text, joystick and mouse codes into the numbers the game works with. One list
 * of key rows feeds two lookup tables, by SDL scancode and by keyboard state index, so that both
 * directions come from the same data. The key lookup starts from the physical position and then
 * corrects the virtual key for the layout and Num Lock. The other functions are independent
 * conversions that hold no state and answer out-of-range input with a clamp, a drop or a "none"
 * value.
 */
#include "platform/sdl/sdl_keymap.h"

#include <SDL_joystick.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <array>

#include "platform/window.h"

namespace kov::platform {

namespace {

namespace vk = VirtualKey;

// One physical key: where SDL reports it, the virtual key it gives by position, and its slot in
// the 256-byte keyboard state. Several rows may share a virtual key, as both Ctrl keys do, and two
// share the index 0x2B.
struct KeyRow {
    SDL_Scancode scancode;
    uint32_t virtualKey;
    uint8_t index;
};

// Set-1 scan codes as the keyboard state indexes them; extended keys carry 0x80.
// clang-format off
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E}, {SDL_SCANCODE_B, 'B', 0x30}, {SDL_SCANCODE_C, 'C', 0x2E},
    {SDL_SCANCODE_D, 'D', 0x20}, {SDL_SCANCODE_E, 'E', 0x12}, {SDL_SCANCODE_F, 'F', 0x21},
    {SDL_SCANCODE_G, 'G', 0x22}, {SDL_SCANCODE_H, 'H', 0x23}, {SDL_SCANCODE_I, 'I', 0x17},
    {SDL_SCANCODE_J, 'J', 0x24}, {SDL_SCANCODE_K, 'K', 0x25}, {SDL_SCANCODE_L, 'L', 0x26},
    {SDL_SCANCODE_M, 'M', 0x32}, {SDL_SCANCODE_N, 'N', 0x31}, {SDL_SCANCODE_O, 'O', 0x18},
    {SDL_SCANCODE_P, 'P', 0x19}, {SDL_SCANCODE_Q, 'Q', 0x10}, {SDL_SCANCODE_R, 'R', 0x13},
    {SDL_SCANCODE_S, 'S', 0x1F}, {SDL_SCANCODE_T, 'T', 0x14}, {SDL_SCANCODE_U, 'U', 0x16},
    {SDL_SCANCODE_V, 'V', 0x2F}, {SDL_SCANCODE_W, 'W', 0x11}, {SDL_SCANCODE_X, 'X', 0x2D},
    {SDL_SCANCODE_Y, 'Y', 0x15}, {SDL_SCANCODE_Z, 'Z', 0x2C},
    {SDL_SCANCODE_1, '1', 0x02}, {SDL_SCANCODE_2, '2', 0x03}, {SDL_SCANCODE_3, '3', 0x04},
    {SDL_SCANCODE_4, '4', 0x05}, {SDL_SCANCODE_5, '5', 0x06}, {SDL_SCANCODE_6, '6', 0x07},
    {SDL_SCANCODE_7, '7', 0x08}, {SDL_SCANCODE_8, '8', 0x09}, {SDL_SCANCODE_9, '9', 0x0A},
    {SDL_SCANCODE_0, '0', 0x0B},
    {SDL_SCANCODE_RETURN, vk::Return, 0x1C}, {SDL_SCANCODE_ESCAPE, vk::Escape, 0x01},
    {SDL_SCANCODE_BACKSPACE, vk::Back, 0x0E}, {SDL_SCANCODE_TAB, vk::Tab, 0x0F},
    {SDL_SCANCODE_SPACE, vk::Space, 0x39}, {SDL_SCANCODE_MINUS, vk::OemMinus, 0x0C},
    {SDL_SCANCODE_EQUALS, vk::OemPlus, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, vk::Oem4, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, vk::Oem6, 0x1B}, {SDL_SCANCODE_BACKSLASH, vk::Oem5, 0x2B},
    // The ISO key beside Return sits where the US backslash is.
    {SDL_SCANCODE_NONUSHASH, vk::Oem5, 0x2B},
    {SDL_SCANCODE_SEMICOLON, vk::Oem1, 0x27}, {SDL_SCANCODE_APOSTROPHE, vk::Oem7, 0x28},
    {SDL_SCANCODE_GRAVE, vk::Oem3, 0x29}, {SDL_SCANCODE_COMMA, vk::OemComma, 0x33},
    {SDL_SCANCODE_PERIOD, vk::OemPeriod, 0x34}, {SDL_SCANCODE_SLASH, vk::Oem2, 0x35},
    {SDL_SCANCODE_CAPSLOCK, vk::Capital, 0x3A},
    {SDL_SCANCODE_F1, vk::F1, 0x3B}, {SDL_SCANCODE_F2, vk::F1 + 1, 0x3C}, {SDL_SCANCODE_F3, vk::F1 + 2, 0x3D},
    {SDL_SCANCODE_F4, vk::F1 + 3, 0x3E}, {SDL_SCANCODE_F5, vk::F1 + 4, 0x3F}, {SDL_SCANCODE_F6, vk::F1 + 5, 0x40},
    {SDL_SCANCODE_F7, vk::F1 + 6, 0x41}, {SDL_SCANCODE_F8, vk::F1 + 7, 0x42}, {SDL_SCANCODE_F9, vk::F1 + 8, 0x43},
    {SDL_SCANCODE_F10, vk::F1 + 9, 0x44}, {SDL_SCANCODE_F11, vk::F1 + 10, 0x57},
    {SDL_SCANCODE_F12, vk::F1 + 11, 0x58}, {SDL_SCANCODE_F13, vk::F1 + 12, 0x64},
    {SDL_SCANCODE_F14, vk::F1 + 13, 0x65}, {SDL_SCANCODE_F15, vk::F1 + 14, 0x66},
    {SDL_SCANCODE_PRINTSCREEN, vk::Snapshot, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, vk::Scroll, 0x46},
    // Pause and Num Lock share scan code 0x45; the keyboard state keeps Pause as the extended one.
    {SDL_SCANCODE_PAUSE, vk::Pause, 0xC5}, {SDL_SCANCODE_NUMLOCKCLEAR, vk::NumLock, 0x45},
    {SDL_SCANCODE_INSERT, vk::Insert, 0xD2}, {SDL_SCANCODE_HOME, vk::Home, 0xC7},
    {SDL_SCANCODE_PAGEUP, vk::Prior, 0xC9}, {SDL_SCANCODE_DELETE, vk::Delete, 0xD3},
    {SDL_SCANCODE_END, vk::End, 0xCF}, {SDL_SCANCODE_PAGEDOWN, vk::Next, 0xD1},
    {SDL_SCANCODE_RIGHT, vk::Right, 0xCD}, {SDL_SCANCODE_LEFT, vk::Left, 0xCB},
    {SDL_SCANCODE_DOWN, vk::Down, 0xD0}, {SDL_SCANCODE_UP, vk::Up, 0xC8},
    {SDL_SCANCODE_KP_DIVIDE, vk::Divide, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, vk::Multiply, 0x37},
    {SDL_SCANCODE_KP_MINUS, vk::Subtract, 0x4A}, {SDL_SCANCODE_KP_PLUS, vk::Add, 0x4E},
    {SDL_SCANCODE_KP_ENTER, vk::Return, 0x9C},
    {SDL_SCANCODE_KP_1, vk::Numpad0 + 1, 0x4F}, {SDL_SCANCODE_KP_2, vk::Numpad0 + 2, 0x50},
    {SDL_SCANCODE_KP_3, vk::Numpad0 + 3, 0x51}, {SDL_SCANCODE_KP_4, vk::Numpad0 + 4, 0x4B},
    {SDL_SCANCODE_KP_5, vk::Numpad0 + 5, 0x4C}, {SDL_SCANCODE_KP_6, vk::Numpad0 + 6, 0x4D},
    {SDL_SCANCODE_KP_7, vk::Numpad0 + 7, 0x47}, {SDL_SCANCODE_KP_8, vk::Numpad0 + 8, 0x48},
    {SDL_SCANCODE_KP_9, vk::Numpad0 + 9, 0x49}, {SDL_SCANCODE_KP_0, vk::Numpad0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, vk::Decimal, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, vk::Oem102, 0x56}, {SDL_SCANCODE_APPLICATION, vk::Apps, 0xDD},
    {SDL_SCANCODE_MUTE, 173, 0xA0}, {SDL_SCANCODE_VOLUMEDOWN, 174, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 175, 0xB0},
    // Windows' key messages name the generic Shift, Ctrl and Alt keys; the scan codes tell the sides.
    {SDL_SCANCODE_LCTRL, vk::Control, 0x1D}, {SDL_SCANCODE_LSHIFT, vk::Shift, 0x2A},
    {SDL_SCANCODE_LALT, vk::Menu, 0x38}, {SDL_SCANCODE_LGUI, vk::LeftWin, 0xDB},
    {SDL_SCANCODE_RCTRL, vk::Control, 0x9D}, {SDL_SCANCODE_RSHIFT, vk::Shift, 0x36},
    {SDL_SCANCODE_RALT, vk::Menu, 0xB8}, {SDL_SCANCODE_RGUI, vk::RightWin, 0xDC},
};
// clang-format on

struct Tables {
    // Entries without a row stay at index 0, which SdlKeyToCodes takes as "no such key".
    std::array<SdlKeyCodes, SDL_NUM_SCANCODES> byScancode{};
    // Holds SDL scancodes; 0 is SDL_SCANCODE_UNKNOWN and so can mark an empty slot.
    std::array<int, 256> byIndex{};
};

// Builds the tables on the first call and hands out the same ones afterwards; C++ guarantees that
// a local static is initialised once even when threads race for it.
const Tables& KeyTables() {
    static const Tables tables = [] {
        Tables t;
        for (const KeyRow& row : kKeys) {
            t.byScancode[row.scancode] = SdlKeyCodes{row.virtualKey, row.index};
            // The first row wins a shared index, so the order of kKeys matters: 0x2B leads back to
            // SDL_SCANCODE_BACKSLASH, not to SDL_SCANCODE_NONUSHASH, which comes later.
            if (t.byIndex[row.index] == 0) t.byIndex[row.index] = row.scancode;
        }
        return t;
    }();
    return tables;
}

// The cursor-pad virtual key a keypad key gives with Num Lock off.
uint32_t KeypadNavigationKey(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_KP_1:
            return vk::End;
        case SDL_SCANCODE_KP_2:
            return vk::Down;
        case SDL_SCANCODE_KP_3:
            return vk::Next;
        case SDL_SCANCODE_KP_4:
            return vk::Left;
        case SDL_SCANCODE_KP_5:
            // The middle key has no cursor function and gives the Clear key.
            return vk::Clear;
        case SDL_SCANCODE_KP_6:
            return vk::Right;
        case SDL_SCANCODE_KP_7:
            return vk::Home;
        case SDL_SCANCODE_KP_8:
            return vk::Up;
        case SDL_SCANCODE_KP_9:
            return vk::Prior;
        case SDL_SCANCODE_KP_0:
            return vk::Insert;
        case SDL_SCANCODE_KP_PERIOD:
            return vk::Delete;
        default:
            // 0 tells SdlKeyToCodes to keep the virtual key from the table, as for the keypad's
            // operators and Enter.
            return 0;
    }
}

}  // namespace

SdlKeyCodes SdlKeyToCodes(int scancode, int32_t keycode, bool numLock) {
    // Guards the array access below; scancode 0 is SDL's unknown key.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return {};
    SdlKeyCodes codes = KeyTables().byScancode[scancode];
    if (codes.index == 0) return {};
    // On a French layout the key at SDL_SCANCODE_Q carries the keycode 'a': the virtual key
    // becomes LetterA + 0, while the index stays 0x10 for the position.
    if (keycode >= SDLK_a && keycode <= SDLK_z) {
        codes.virtualKey = static_cast<uint32_t>(keycode - SDLK_a) + vk::LetterA;
    } else if (!numLock) {
        // With Num Lock off the keypad 7 gives Home but keeps index 0x47, which still tells it
        // from the real Home key at 0xC7.
        if (uint32_t navigation = KeypadNavigationKey(scancode)) codes.virtualKey = navigation;
    }
    return codes;
}

int SdlScancodeForIndex(uint8_t index) {
    // The table has 256 entries, so each uint8_t value is a valid place in it.
    return KeyTables().byIndex[index];
}

bool IsSystemKey(uint32_t virtualKey, bool altHeld, bool ctrlHeld) {
    // F1 + 9 is F10, a system key even without Alt. Ctrl together with Alt is left out because
    // Windows reports AltGr that way, and AltGr types characters.
    return virtualKey == vk::F1 + 9 || (altHeld && !ctrlHeld);
}

uint8_t CharacterOfKeycode(int32_t keycode) {
    // Control characters come by virtual key (FixedKeyCharacter), never from a layout position.
    if (keycode < 0x20 || keycode > 255 || keycode == SDLK_DELETE) return 0;
    return static_cast<uint8_t>(keycode);
}

// Decodes one sequence per pass: the lead byte gives the length and the first bits, each
// continuation byte adds six more. C3 A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9. Broken
// input costs just the bytes it spans, and decoding goes on behind it.
void AppendTextCharacters(std::string_view utf8, std::vector<uint32_t>& characters) {
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i]);
        size_t length = 0;
        uint32_t code = 0;
        // The smallest code that needs this many bytes; anything below it is an overlong form. E0
        // 80 AF decodes to 0x2F, less than 0x800, and is dropped.
        uint32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            // C0 and C1 are not accepted as leads, since they could only begin overlong forms.
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            // Leads from F5 up would pass 0x10FFFF, the end of Unicode.
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            ++i;  // a stray continuation byte or an impossible lead
            continue;
        }
        size_t taken = 1;
        // Stops at the end of the text or at a byte that does not continue the sequence; that byte
        // is not consumed, so the next pass reads it as a lead.
        while (taken < length && i + taken < utf8.size() &&
               (static_cast<uint8_t>(utf8[i + taken]) & 0xC0) == 0x80) {
            code = (code << 6) | (static_cast<uint8_t>(utf8[i + taken]) & 0x3F);
            ++taken;
        }
        i += taken;
        if (taken < length) continue;  // cut short: drop what was read
        // D800 to DFFF are UTF-16 surrogates, which are not characters of their own.
        const bool valid = code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        // Well-formed text may still be dropped here: the euro sign, 0x20AC, is above 255.
        if (valid && code <= 255) characters.push_back(code);
    }
}

uint32_t ControlCharacterOfKey(uint32_t virtualKey) {
    switch (virtualKey) {
        case vk::Back:
        case vk::Tab:
        case vk::Return:
        case vk::Escape:
            // These virtual keys have the same numbers as their control characters (8, 9, 13, 27),
            // so no translation is needed. Keypad Enter shares the virtual key Return and gives 13
            // as well.
            return virtualKey;
        default:
            return 0;
    }
}

uint32_t JoystickAxisValue(int value) {
    // -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535. The clamp comes first so that a
    // smaller value cannot turn into a huge unsigned one.
    return static_cast<uint32_t>(std::clamp(value, -32768, 32767) + 32768);
}

uint32_t TriggerAxisValue(int left, int right) {
    const int l = std::clamp(left, 0, 32767);
    const int r = std::clamp(right, 0, 32767);
    // Left alone fully pressed gives 32768 + 32767 = 65535, right alone 1, and both or neither
    // 32768.
    return static_cast<uint32_t>(std::clamp(32768 + l - r, 0, 65535));
}

uint32_t HatToPov(uint8_t hat) {
    // Right and down together are 2 | 4 = 6 and give 13500. The centred hat, 0, has no case of its
    // own and shares the default with opposed directions.
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return 0xFFFF;
    }
}

int MouseButtonIndex(int sdlButton) {
    // SDL counts the middle button as 2 and the right one as 3, so the order has to be swapped
    // rather than shifted by one.
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        default:
            return -1;
    }
}

int32_t WheelDelta(int32_t notches, bool flipped) {
    // In 64 bits: a wild notch count must not overflow on its way to the clamp.
    int64_t delta = int64_t(notches) * 120 * (flipped ? -1 : 1);
    // 17895698 notches make 2147483760, just above INT32_MAX, and are held at 2147483647; one
    // notch on a flipped device gives -120.
    return static_cast<int32_t>(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX));
}

}  // namespace kov::platform
