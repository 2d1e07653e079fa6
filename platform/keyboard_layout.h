// The unshifted character of a key, shared by the window backends so that they answer alike.
#pragma once

#include <array>
#include <cstdint>

namespace kov::platform {

// Set-1 scan code (without the extended bit) to the character the key gives with no modifier, 0 for none.
using KeyCharacterLayout = std::array<uint8_t, 256>;

// The US layout: letters give lower-case letters, the digit row digits, and punctuation its US character.
const KeyCharacterLayout& UsKeyCharacterLayout();

// Keys whose character does not depend on the layout (keypad, Backspace, Tab, Return, Escape, Space),
// by virtual key; 0 for every other key.
uint8_t FixedKeyCharacter(uint32_t virtualKey);

// Letters, digits and punctuation: their character follows the layout.
bool IsLayoutKey(uint32_t virtualKey);

// The whole rule: a fixed character by virtual key, else the layout's by scan code for a layout key.
uint8_t KeyCharacterFor(const KeyCharacterLayout& layout, uint32_t virtualKey, uint32_t scanCode);

}  // namespace kov::platform
