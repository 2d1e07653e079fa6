/*
 * Folds one frame's input from the characters, scan codes, mouse, wheel and joystick into tables
 * indexed by game key code: which keys are down and which have just gone down. The character table
 * is filled between frames by SetCharKeyDown and SetCharKeyUp and lasts until changed, while
 * BuildKeyTables makes the down table afresh from all sources. It finds new presses by comparing
 * with its own last result, so it should run once a frame; a second run with the same input would
 * wipe them out. The text entry flag is only stored here and does not alter the tables.
 */
#include "shell/keys.h"

#include <cstddef>

#include "shell/shell_test_seam.h"

namespace kov::shell {
namespace {

// Two codes may share a scan code: KeyCapsLock and KeyCapsLockAgain both have 0x3A, so one press
// marks both.
struct ScanKey {
    GameKeyCode code;
    uint8_t scanCode;
};

// Special keys by scan code; 0x80 marks the extended ones.
constexpr ScanKey kScanKeys[] = {
    {KeyEscape, 0x01},        {Key0, 0x0B},           {Key1, 0x02},           {Key2, 0x03},
    {Key3, 0x04},             {Key4, 0x05},           {Key5, 0x06},           {Key6, 0x07},
    {Key7, 0x08},             {Key8, 0x09},           {Key9, 0x0A},           {KeyLeft, 0xCB},
    {KeyRight, 0xCD},         {KeyUp, 0xC8},          {KeyDown, 0xD0},        {KeyReturn, 0x1C},
    {KeyTab, 0x0F},           {KeyInsert, 0xD2},      {KeyDelete, 0xD3},      {KeyEnd, 0xCF},
    {KeyHome, 0xC7},          {KeyPageUp, 0xC9},      {KeyPageDown, 0xD1},    {KeyBackspace, 0x0E},
    {KeySpace, 0x39},         {KeyLeftShift, 0x2A},   {KeyRightShift, 0x36},  {KeyLeftAlt, 0x38},
    {KeyRightAlt, 0xB8},      {KeyLeftCtrl, 0x1D},    {KeyRightCtrl, 0x9D},   {KeyCapsLock, 0x3A},
    {KeyNumLock, 0x45},       {KeyScrollLock, 0x46},  {KeyNumpad0, 0x52},     {KeyNumpad1, 0x4F},
    {KeyNumpad2, 0x50},       {KeyNumpad3, 0x51},     {KeyNumpad4, 0x4B},     {KeyNumpad5, 0x4C},
    {KeyNumpad6, 0x4D},       {KeyNumpad7, 0x47},     {KeyNumpad8, 0x48},     {KeyNumpad9, 0x49},
    {KeyNumpadMinus, 0x4A},   {KeyNumpadPlus, 0x4E},  {KeyNumpadDecimal, 0x53}, {KeyNumpadEnter, 0x9C},
    {KeyNumpadDivide, 0xB5},  {KeyNumpadMultiply, 0x37}, {KeyGrave, 0x29},    {KeyCapsLockAgain, 0x3A},
    {KeyLeftWindows, 0xDB},   {KeyRightWindows, 0xDC}, {KeyApplication, 0xDD}, {KeyF1, 0x3B},
    {KeyF2, 0x3C},            {KeyF3, 0x3D},          {KeyF4, 0x3E},          {KeyF5, 0x3F},
    {KeyF6, 0x40},            {KeyF7, 0x41},          {KeyF8, 0x42},          {KeyF9, 0x43},
    {KeyF10, 0x44},           {KeyF11, 0x57},         {KeyF12, 0x58},
};

struct CharKey {
    GameKeyCode code;
    // Unsigned, because codes such as 223 index the character table directly and would be negative
    // in a signed char.
    uint8_t character;
};

// Punctuation and national-layout keys by the character they type; letters are 'a'..'z' in order.
constexpr CharKey kCharKeys[] = {
    {KeyComma, 44},          {KeyFullStop, 46},        {KeyLeftBracket, 91},     {KeyRightBracket, 93},
    {KeySemicolon, 59},      {KeyApostrophe, 39},      {KeyBackslash, 92},       {KeySlash, 47},
    {KeyMinus, 45},          {KeyEquals, 61},          {KeyDegree, 176},         {KeyLessThan, 60},
    {KeyPlus, 43},           {KeyRightParenthesis, 41}, {KeyAsterisk, 42},       {KeyDollar, 36},
    {KeyU249, 249},          {KeyExclamation, 33},     {KeyColon, 58},           {KeySharpS, 223},
    {KeyAUmlaut, 228},       {KeyOUmlaut, 246},        {KeyUUmlaut, 252},        {KeyHash, 35},
    {KeyInvertedExclamation, 161}, {KeyCCedilla, 231}, {KeyNTilde, 241},         {KeyBackquote, 96},
    {KeyAcute, 180},         {KeyCaret, 94},           {KeyDiaeresis, 168},
};

struct KeyState {
    KeyTable down = {};
    KeyTable pressed = {};
    KeyTable previousDown = {};
    bool anyKeyDown = false;
    bool previousAnyKeyDown = false;
    // Indexed by character and not by game key code, although it has the same type as the tables
    // above.
    KeyTable charKeys = {};
    bool textEntryActive = false;
};

KeyState& State() {
    static KeyState state;
    return state;
}

// The console key and the debug key (F8) are not "any key".
bool CountsAsAnyKey(const KeyTable& down, size_t code) {
    if (code == KeyGrave || code == KeyF8) return false;
    // Where the console key types '`' (the US and UK layouts) the character table sets code 142 for the
    // same press; without this the console key would count after all. A '`' from another key (the
    // console key is up) still counts.
    if (code == KeyBackquote) return down[KeyGrave] == 0;
    return true;
}

// Sets 1 however many sources mark the same key, which the press test in BuildKeyTables relies on.
// The code is not range-checked.
void MarkDown(KeyState& s, int32_t code) { s.down[static_cast<size_t>(code)] = 1; }

}  // namespace

const KeyTable& KeyDownTable() { return State().down; }

const KeyTable& KeyPressedTable() { return State().pressed; }

bool AnyKeyDown() { return State().anyKeyDown; }

const KeyTable& CharKeyTable() { return State().charKeys; }

// Shows in the down table only at the next BuildKeyTables, and stays set until SetCharKeyUp or
// ClearCharKeys.
void SetCharKeyDown(uint8_t character) { State().charKeys[character] = 1; }

void SetCharKeyUp(uint8_t character) { State().charKeys[character] = 0; }

void ClearCharKeys() { State().charKeys.fill(0); }

// Leaves the pressed table and the character keys alone. The next BuildKeyTables takes the emptied
// table as the previous frame, so a key still held counts as newly pressed.
void ClearKeyDownTable() {
    State().down.fill(0);
    State().anyKeyDown = false;
}

void BuildKeyTables(const KeySources& sources) {
    KeyState& s = State();
    // Has to be copied before the table is cleared; otherwise each held key would count as pressed
    // again every frame.
    s.previousDown = s.down;
    s.previousAnyKeyDown = s.anyKeyDown;
    s.down.fill(0);
    s.anyKeyDown = false;

    for (int letter = 0; letter < 26; ++letter) {
        // Relies on the letter codes following KeyA without gaps: 'c' is letter 2 and marks KeyA +
        // 2.
        if (s.charKeys['a' + letter]) MarkDown(s, KeyA + letter);
    }
    for (const CharKey& key : kCharKeys) {
        if (s.charKeys[key.character]) MarkDown(s, key.code);
    }
    // A null keyboard skips the scan codes, and the other sources still count.
    if (sources.keyboard) {
        for (const ScanKey& key : kScanKeys) {
            // Here 0x80 is the bit of the state byte that says the key is down, unrelated to the
            // 0x80 in the scan codes.
            if (sources.keyboard[key.scanCode] & 0x80) MarkDown(s, key.code);
        }
    }

    if (sources.mouseButtons & 1) MarkDown(s, KeyMouseLeft);
    // The bits follow ButtonBit in the mouse reader, where 4 is the middle button and 2 the right.
    if (sources.mouseButtons & 4) MarkDown(s, KeyMouseMiddle);
    if (sources.mouseButtons & 2) MarkDown(s, KeyMouseRight);
    // The wheel has no release, so its key is down only in frames with a turn. Turning the same
    // way in two frames running gives one press, in the first.
    if (sources.wheelDelta > 0) MarkDown(s, KeyWheelForwards);
    if (sources.wheelDelta < 0) MarkDown(s, KeyWheelBackwards);

    if (sources.joystickActive) {
        for (int button = 0; button < 16; ++button) {
            // Bit n stands for button n + 1, so the joystick codes must be consecutive: the value
            // 8 is bit 3 and marks KeyJoystickButton1 + 3.
            if (sources.joystickButtons & (1u << button)) MarkDown(s, KeyJoystickButton1 + button);
        }
    }

    // Waits until every source has marked its keys, because CountsAsAnyKey looks up the console
    // key in the finished table.
    for (size_t i = 0; i < s.down.size(); ++i) {
        // Only the change from up to down counts: a key that is up, down, down, up over four
        // frames is pressed in the second alone.
        s.pressed[i] = (s.down[i] == 1 && s.previousDown[i] == 0) ? 1 : 0;
        if (s.down[i] && CountsAsAnyKey(s.down, i)) s.anyKeyDown = true;
    }
}

bool IsLeftKeyDown() { return State().down[KeyLeft] != 0; }
bool IsRightKeyDown() { return State().down[KeyRight] != 0; }
bool IsUpKeyDown() { return State().down[KeyUp] != 0; }
bool IsDownKeyDown() { return State().down[KeyDown] != 0; }
bool IsSelectKeyDown() { return State().down[KeyReturn] != 0 || State().down[KeySpace] != 0; }

void SetKeyStateForTesting(int32_t code, bool down, bool pressed) {
    // A code outside the table is ignored. Down and pressed are set independently, anyKeyDown is
    // untouched, and the next BuildKeyTables overwrites both entries.
    if (code < 0 || code >= kKeyTableSize) return;
    State().down[static_cast<size_t>(code)] = down ? 1 : 0;
    State().pressed[static_cast<size_t>(code)] = pressed ? 1 : 0;
}

void ResetKeyTables() {
    // Clears the character keys and the text entry flag along with the tables.
    State() = KeyState{};
}

bool IsTextEntryActive() { return State().textEntryActive; }

bool IsTextEntryInactive() { return !State().textEntryActive; }

void SetTextEntryActive(bool active) { State().textEntryActive = active; }

}  // namespace kov::shell
