/*
 * Answers which unshifted character a key gives, from a fixed set of virtual keys and a table
 * indexed by scan code. KeyCharacterFor asks FixedKeyCharacter first and reads the caller's table
 * only for keys that IsLayoutKey accepts. The US table is built once and shared, and 0 means no
 * character throughout.
 */
#include "platform/keyboard_layout.h"

#include "platform/window.h"

namespace kov::platform {

namespace {

KeyCharacterLayout MakeUsLayout() {
    // Zeroed first, so scan codes not filled below give no character.
    KeyCharacterLayout layout{};
    const char* digits = "1234567890-=";
    // Neighbouring keys have consecutive scan codes, so each string fills one run: here '1' lands
    // on 0x02 and '=' on 0x0D.
    for (int i = 0; digits[i]; ++i) layout[0x02 + i] = static_cast<uint8_t>(digits[i]);
    const char* top = "qwertyuiop[]";
    for (int i = 0; top[i]; ++i) layout[0x10 + i] = static_cast<uint8_t>(top[i]);
    const char* home = "asdfghjkl;'`";
    for (int i = 0; home[i]; ++i) layout[0x1E + i] = static_cast<uint8_t>(home[i]);
    // The run starts at the backslash key, 0x2B, which puts 'z' on 0x2C and '/' on 0x35.
    const char* bottom = "\\zxcvbnm,./";
    for (int i = 0; bottom[i]; ++i) layout[0x2B + i] = static_cast<uint8_t>(bottom[i]);
    layout[0x39] = ' ';
    // The extra key of 102-key keyboards gives a backslash on the US layout.
    layout[0x56] = '\\';
    return layout;
}

}  // namespace

const KeyCharacterLayout& UsKeyCharacterLayout() {
    // Built on the first call; the reference stays valid until the program ends.
    static const KeyCharacterLayout layout = MakeUsLayout();
    return layout;
}

uint8_t FixedKeyCharacter(uint32_t virtualKey) {
    namespace vk = VirtualKey;
    if (virtualKey >= vk::Numpad0 && virtualKey <= vk::Numpad0 + 9) {
        return static_cast<uint8_t>('0' + (virtualKey - vk::Numpad0));
    }
    switch (virtualKey) {
        case vk::Back:
        case vk::Tab:
        case vk::Return:
        case vk::Escape:
        case vk::Space:
            return static_cast<uint8_t>(virtualKey);
        case vk::Multiply:
            return '*';
        case vk::Add:
            return '+';
        case vk::Subtract:
            return '-';
        case vk::Decimal:
            return '.';
        case vk::Divide:
            return '/';
        default:
            return 0;
    }
}

bool IsLayoutKey(uint32_t virtualKey) {
    namespace vk = VirtualKey;
    return (virtualKey >= vk::Digit0 && virtualKey <= vk::Digit0 + 9) ||
           (virtualKey >= vk::LetterA && virtualKey <= vk::LetterA + 25) ||
           (virtualKey >= vk::Oem1 && virtualKey <= vk::Oem3) ||
           (virtualKey >= vk::Oem4 && virtualKey <= vk::Oem8) || virtualKey == vk::Oem102;
}

uint8_t KeyCharacterFor(const KeyCharacterLayout& layout, uint32_t virtualKey, uint32_t scanCode) {
    // Keypad 7 is answered here, since the US table has 0 at its scan code 0x47.
    if (uint8_t fixed = FixedKeyCharacter(virtualKey)) return fixed;
    // The size test keeps scan codes of 256 and above from reading past the table.
    if (IsLayoutKey(virtualKey) && scanCode < layout.size()) return layout[scanCode];
    return 0;
}

}  // namespace kov::platform
