// SDL's scancodes, keycodes, text, joystick and mouse values as the game's codes: the pure translations
// of the SDL2 backend, checked without a display.
#include "platform/sdl/sdl_keymap.h"

#include <SDL_joystick.h>
#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/window.h"

namespace kov::platform {
namespace {

namespace vk = VirtualKey;

// One row holds the three arguments of SdlKeyToCodes and the two codes expected back. A key
// without a counterpart has 0 in both.
struct KeyCase {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    // Changes the virtual key of the keypad's digits and period only; the index stays the same, as
    // the Num Lock rows near the end of the table show.
    bool numLock;
    uint32_t virtualKey;
    // Tells apart keys that share a virtual key: left and right Shift are both vk::Shift but 0x2A
    // and 0x36, and the two Return keys are 0x1C and 0x9C.
    uint8_t index;
};

// The virtual key may depend on the layout's keycode and on Num Lock, while the index depends on
// the key's position alone. The French and German rows separate the two: the key at Q with keycode
// a gives 'A' but keeps Q's index 0x10.
TEST(SdlKeyMapTest, ScancodesGiveVirtualKeysAndKeyboardStateIndexes) {
    const KeyCase cases[] = {
        // Every scan-code key the game's key tables read, with the index they read it at.
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true, vk::Escape, 0x01},
        {SDL_SCANCODE_1, SDLK_1, true, '1', 0x02},
        {SDL_SCANCODE_9, SDLK_9, true, '9', 0x0A},
        {SDL_SCANCODE_0, SDLK_0, true, '0', 0x0B},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, true, vk::Left, 0xCB},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, vk::Right, 0xCD},
        {SDL_SCANCODE_UP, SDLK_UP, true, vk::Up, 0xC8},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, true, vk::Down, 0xD0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, true, vk::Return, 0x1C},
        {SDL_SCANCODE_TAB, SDLK_TAB, true, vk::Tab, 0x0F},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, true, vk::Insert, 0xD2},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, true, vk::Delete, 0xD3},
        {SDL_SCANCODE_END, SDLK_END, true, vk::End, 0xCF},
        {SDL_SCANCODE_HOME, SDLK_HOME, true, vk::Home, 0xC7},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, true, vk::Prior, 0xC9},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, true, vk::Next, 0xD1},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, vk::Back, 0x0E},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, true, vk::Space, 0x39},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, vk::Shift, 0x2A},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true, vk::Shift, 0x36},
        {SDL_SCANCODE_LALT, SDLK_LALT, true, vk::Menu, 0x38},
        {SDL_SCANCODE_RALT, SDLK_RALT, true, vk::Menu, 0xB8},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, vk::Control, 0x1D},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, true, vk::Control, 0x9D},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, true, vk::Capital, 0x3A},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, true, vk::NumLock, 0x45},
        {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, true, vk::Scroll, 0x46},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, true, vk::Numpad0, 0x52},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, true, vk::Numpad0 + 1, 0x4F},
        {SDL_SCANCODE_KP_2, SDLK_KP_2, true, vk::Numpad0 + 2, 0x50},
        {SDL_SCANCODE_KP_3, SDLK_KP_3, true, vk::Numpad0 + 3, 0x51},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, true, vk::Numpad0 + 4, 0x4B},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, true, vk::Numpad0 + 5, 0x4C},
        {SDL_SCANCODE_KP_6, SDLK_KP_6, true, vk::Numpad0 + 6, 0x4D},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, true, vk::Numpad0 + 7, 0x47},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, true, vk::Numpad0 + 8, 0x48},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, true, vk::Numpad0 + 9, 0x49},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, true, vk::Subtract, 0x4A},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, true, vk::Add, 0x4E},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, vk::Decimal, 0x53},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, vk::Return, 0x9C},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, true, vk::Divide, 0xB5},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, true, vk::Multiply, 0x37},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, true, vk::Oem3, 0x29},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, true, vk::LeftWin, 0xDB},
        {SDL_SCANCODE_RGUI, SDLK_RGUI, true, vk::RightWin, 0xDC},
        {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, true, vk::Apps, 0xDD},
        {SDL_SCANCODE_F1, SDLK_F1, true, vk::F1, 0x3B},
        {SDL_SCANCODE_F8, SDLK_F8, true, vk::F1 + 7, 0x42},
        {SDL_SCANCODE_F10, SDLK_F10, true, vk::F1 + 9, 0x44},
        {SDL_SCANCODE_F11, SDLK_F11, true, vk::F1 + 10, 0x57},
        {SDL_SCANCODE_F12, SDLK_F12, true, vk::F1 + 11, 0x58},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, true, vk::Pause, 0xC5},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, true, vk::Snapshot, 0xB7},
        // Punctuation by position.
        {SDL_SCANCODE_MINUS, SDLK_MINUS, true, vk::OemMinus, 0x0C},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, true, vk::OemPlus, 0x0D},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, true, vk::Oem4, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, true, vk::Oem6, 0x1B},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, true, vk::Oem1, 0x27},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, true, vk::Oem7, 0x28},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, true, vk::Oem5, 0x2B},
        {SDL_SCANCODE_NONUSHASH, SDLK_HASH, true, vk::Oem5, 0x2B},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, true, vk::OemComma, 0x33},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, true, vk::OemPeriod, 0x34},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, true, vk::Oem2, 0x35},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, true, vk::Oem102, 0x56},
        // Letters take the layout's letter; their scan code stays the position's.
        {SDL_SCANCODE_A, SDLK_a, true, 'A', 0x1E},
        {SDL_SCANCODE_Z, SDLK_z, true, 'Z', 0x2C},
        {SDL_SCANCODE_Q, SDLK_a, true, 'A', 0x10},          // French: the key at Q types a
        {SDL_SCANCODE_Y, SDLK_z, true, 'Z', 0x15},          // German: the key at Y types z
        {SDL_SCANCODE_SEMICOLON, SDLK_m, true, 'M', 0x27},  // French: m beside l
        {SDL_SCANCODE_M, SDLK_COMMA, true, 'M', 0x32},      // French: a comma at M keeps M's key
        {SDL_SCANCODE_2, 0xE9, true, '2', 0x03},            // French: é on the digit row
        // Num Lock off: the keypad's digits are the cursor keys, at the keypad's scan codes.
        {SDL_SCANCODE_KP_7, SDLK_KP_7, false, vk::Home, 0x47},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, false, vk::Up, 0x48},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, false, vk::Clear, 0x4C},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, false, vk::Insert, 0x52},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, vk::Delete, 0x53},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false, vk::Return, 0x9C},
        {SDL_SCANCODE_UP, SDLK_UP, false, vk::Up, 0xC8},
        // Keys without a counterpart.
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, true, 0, 0},
        {SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, true, 0, 0},
        {SDL_SCANCODE_AC_BACK, SDLK_AC_BACK, true, 0, 0},
    };
    for (const KeyCase& c : cases) {
        // Names the key in a failure message, since all rows share the same two checks.
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        const SdlKeyCodes codes = SdlKeyToCodes(c.scancode, c.keycode, c.numLock);
        EXPECT_EQ(codes.virtualKey, c.virtualKey);
        EXPECT_EQ(codes.index, c.index);
    }
    // The values just below and just above SDL's scancode range must count as no key, so a bad
    // scancode cannot index outside a table.
    EXPECT_EQ(SdlKeyToCodes(-1, 0, true).index, 0);
    EXPECT_EQ(SdlKeyToCodes(SDL_NUM_SCANCODES, 0, true).index, 0);
}

// The way back is not one to one: the backslash key and the non-US hash key both have index 0x2B.
// The test therefore compares indexes after a round trip and does not ask for the same scancode.
TEST(SdlKeyMapTest, IndexesLeadBackToTheirScancodes) {
    int mapped = 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // Keycode 0 brings no letter from a layout, so the position alone decides the result.
        const SdlKeyCodes codes = SdlKeyToCodes(scancode, 0, true);
        if (codes.index == 0) continue;
        ++mapped;
        const int back = SdlScancodeForIndex(codes.index);
        // Checked before the next line, because a 0 here would be translated as an unknown key and
        // hide the real cause.
        ASSERT_NE(back, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        EXPECT_EQ(SdlKeyToCodes(back, 0, true).index, codes.index);
    }
    // Counts scancodes, not distinct indexes, so the two keys at 0x2B count twice. Adding or
    // dropping a key in the mapping changes this number.
    EXPECT_EQ(mapped, 112);
    // Where two scancodes share an index, the way back has to settle on one; here it is the
    // backslash key.
    EXPECT_EQ(SdlScancodeForIndex(0x2B), SDL_SCANCODE_BACKSLASH);
    EXPECT_EQ(SdlScancodeForIndex(0x10), SDL_SCANCODE_Q);
    EXPECT_EQ(SdlScancodeForIndex(0x00), 0);
    EXPECT_EQ(SdlScancodeForIndex(0xFF), 0);
    // Every key the US layout gives a character has a scancode for the layout to be asked about.
    const KeyCharacterLayout& us = UsKeyCharacterLayout();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int scan = 0; scan < 256; ++scan) {
        if (us[scan] != 0) {
            EXPECT_NE(SdlScancodeForIndex(static_cast<uint8_t>(scan)), 0) << scan;
        }
    }
}

// The second argument is Alt and the third is Ctrl. Alt alone makes a key a system key, Ctrl with
// it takes that away, and F10 is one with neither held.
TEST(SdlKeyMapTest, SystemKeysAndControlCharacters) {
    EXPECT_TRUE(IsSystemKey('A', true, false));
    EXPECT_FALSE(IsSystemKey('A', true, true)) << "Ctrl+Alt (AltGr) types, as on the system";
    EXPECT_FALSE(IsSystemKey('A', false, false));
    EXPECT_TRUE(IsSystemKey(vk::F1 + 9, false, false)) << "F10 goes to the system";
    EXPECT_FALSE(IsSystemKey(vk::F1 + 8, false, false));

    // Only Backspace, Tab, Return and Escape yield a control character. Space gives 0 here because
    // its character is printable and is found from its keycode instead, as the next table shows.
    const std::pair<uint32_t, uint32_t> controls[] = {{vk::Back, 8},    {vk::Tab, 9},   {vk::Return, 13},
                                                      {vk::Escape, 27}, {vk::Space, 0}, {'A', 0},
                                                      {vk::Delete, 0}};
    for (const auto& [key, character] : controls) EXPECT_EQ(ControlCharacterOfKey(key), character) << key;

    // SDL gives printable keys their Unicode value as keycode, so 0xFC passes through unchanged.
    // The result is one byte: 0x20AC must give 0 and not be cut down to 0xAC. Return and Delete
    // are control codes and give 0, as do keypad keys, whose keycodes lie far above 255, and
    // negative values.
    const std::pair<int32_t, uint8_t> keycodes[] = {
        {SDLK_a, 'a'},     {SDLK_SEMICOLON, ';'}, {0xFC, 0xFC},   {SDLK_DELETE, 0},
        {SDLK_UNKNOWN, 0}, {0x20AC, 0},           {SDLK_KP_7, 0}, {-5, 0},
        {SDLK_RETURN, 0},  {SDLK_SPACE, ' '},     {0xA0, 0xA0}};
    for (const auto& [keycode, character] : keycodes)
        EXPECT_EQ(CharacterOfKeycode(keycode), character) << keycode;
}

// UTF-8 bytes going in and the code points expected to be appended, empty where the whole text is
// dropped.
struct TextCase {
    std::string utf8;
    std::vector<uint32_t> characters;
};

// Characters above 255 and malformed sequences vanish without a replacement character, and reading
// resumes at the next valid one. A sequence cut short must not swallow the character that
// interrupts it: C3 followed by 'a' still gives 'a'.
TEST(SdlKeyMapTest, TextInputKeepsLatin1CharactersOnly) {
    // Some literals are split in two because a hex escape takes in every hex digit after it:
    // written in one piece, \x80 followed by a would be read as the single escape \x80a.
    const TextCase cases[] = {
        {"a", {'a'}},
        {"Az9 ", {'A', 'z', '9', ' '}},
        {"\xC3\xA9", {0xE9}},                // é
        {"\xC3\xBF\xC2\xA0", {0xFF, 0xA0}},  // ÿ and a no-break space
        {"\xE2\x82\xAC", {}},                // € is above 255
        {"a\xF0\x9F\x98\x80"
         "b",
         {'a', 'b'}},              // an emoji between
        {"\xC0\x80", {}},          // overlong NUL
        {"\xE0\x80\xA0", {}},      // overlong space
        {"\xED\xA0\x80", {}},      // a surrogate
        {"\xF4\x90\x80\x80", {}},  // above U+10FFFF
        {"\x80"
         "a\xBF",
         {'a'}},       // stray continuation bytes
        {"\xC3", {}},  // cut short at the end
        {"\xC3"
         "a",
         {'a'}},  // cut short by the next character
        {"\xE2\x82"
         "b",
         {'b'}},
        {"\xFF\xFE"
         "c",
         {'c'}},
        {"", {}},
    };
    for (const TextCase& c : cases) {
        // The 7 already in the vector shows that the function appends and leaves earlier
        // characters alone, even when the text adds nothing.
        std::vector<uint32_t> out{7};
        AppendTextCharacters(c.utf8, out);
        std::vector<uint32_t> expected{7};
        expected.insert(expected.end(), c.characters.begin(), c.characters.end());
        // The message gives the length, since several of these texts are not valid UTF-8 and would
        // print badly.
        EXPECT_EQ(out, expected) << "text of " << c.utf8.size() << " bytes";
    }
}

TEST(SdlKeyMapTest, JoystickAndMouseValues) {
    // The signed range moves up by 32768 to start at 0, so -1 becomes 32767. Values outside 16
    // bits are held at the ends: -40000 gives 0 and 40000 gives 65535.
    const std::pair<int, uint32_t> axes[] = {{-32768, 0},    {-1, 32767}, {0, 32768},
                                             {32767, 65535}, {-40000, 0}, {40000, 65535}};
    for (const auto& [value, expected] : axes) EXPECT_EQ(JoystickAxisValue(value), expected) << value;

    // Both triggers share one axis, each pulling it away from the centre in its own direction.
    struct Triggers {
        int left, right;
        uint32_t expected;
    };
    // The result is 32768 + left - right, so 1000 and 250 give 33518 and two full triggers cancel
    // out. Each trigger is limited to 0..32767 before the sum: -5 and 99999 count as 0 and 32767
    // and give 1, where limiting only the sum would give 0.
    const Triggers triggers[] = {{0, 0, 32768},         {32767, 0, 65535},  {0, 32767, 1},
                                 {32767, 32767, 32768}, {1000, 250, 33518}, {-5, 99999, 1}};
    for (const Triggers& t : triggers)
        EXPECT_EQ(TriggerAxisValue(t.left, t.right), t.expected) << t.left << "," << t.right;

    // All sixteen hat bit patterns: the eight directions, centred, and impossible pairs as centred.
    const uint32_t povs[16] = {0xFFFF, 0,     9000,   4500,   18000, 0xFFFF, 13500,  0xFFFF,
                               27000,  31500, 0xFFFF, 0xFFFF, 22500, 0xFFFF, 0xFFFF, 0xFFFF};
    // SDL's bits are up 1, right 2, down 4 and left 8, and angles are hundredths of a degree
    // clockwise from up. Hat 3 is up and right, 4500; hat 5 is up and down, which gives the
    // centred 0xFFFF. The cast makes the message print a number instead of a character.
    for (uint8_t hat = 0; hat < 16; ++hat) EXPECT_EQ(HatToPov(hat), povs[hat]) << int(hat);
    // Ties the table's bit order to SDL's own constant: left and up is 8 + 1, entry 9.
    EXPECT_EQ(HatToPov(SDL_HAT_LEFTUP), 31500u);

    // SDL numbers the buttons left, middle, right from 1, while the game's indexes put right
    // before middle, so subtracting one is not enough. Buttons without an index, 0 among them,
    // give -1.
    const std::pair<int, int> buttons[] = {{SDL_BUTTON_LEFT, 0},
                                           {SDL_BUTTON_RIGHT, 1},
                                           {SDL_BUTTON_MIDDLE, 2},
                                           {SDL_BUTTON_X1, 3},
                                           {SDL_BUTTON_X2, -1},
                                           {0, -1},
                                           {9, -1}};
    for (const auto& [sdl, index] : buttons) EXPECT_EQ(MouseButtonIndex(sdl), index) << sdl;

    // One wheel step is 120, and the flag reverses the sign for a wheel reported as flipped.
    EXPECT_EQ(WheelDelta(1, false), 120);
    EXPECT_EQ(WheelDelta(-2, false), -240);
    EXPECT_EQ(WheelDelta(1, true), -120);
    EXPECT_EQ(WheelDelta(0, true), 0);
    // 120 times this does not fit in 32 bits; the result must stop at the limit and not wrap round
    // to the other sign.
    EXPECT_EQ(WheelDelta(INT32_MAX, false), INT32_MAX);
    EXPECT_EQ(WheelDelta(INT32_MIN, false), INT32_MIN);
    // Negating INT32_MIN overflows an int32_t even before the multiplication, so the flipped case
    // has to be worked out in a wider type or limited first.
    EXPECT_EQ(WheelDelta(INT32_MIN, true), INT32_MAX);
}

}  // namespace
}  // namespace kov::platform
