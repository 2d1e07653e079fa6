/*
 * Checks how the input layer turns raw keyboard, character, mouse and joystick state into two
 * tables indexed by game key code: down, and newly pressed. A test feeds the headless devices
 * either directly through `input` or by a script whose events carry frame numbers, starts the
 * system, and calls Frame() once for each step it wants to observe. Script frame 1 is the first
 * Frame() after StartSystem, so the number of Frame() calls must stay in step with the script.
 * Later tests cover lost, failing and absent devices, the release of the devices, and the menu
 * helpers that read the down table.
 */
#include "shell/input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/shell_test_seam.h"
#include "tests/shell/window_test_support.h"

namespace kov::shell {
namespace {

namespace vk = platform::VirtualKey;

// Turns the two key tables into sets of codes. Comparing a whole set checks the expected code and,
// at the same time, that no other entry of the table was set by the same key.
class InputDevices : public test::ScriptedWindowTest {
protected:
    // The codes down in KeyDownTable.
    static std::set<int> DownCodes() {
        std::set<int> codes;
        for (int i = 0; i < kKeyTableSize; ++i) {
            if (KeyDownTable()[static_cast<size_t>(i)]) codes.insert(i);
        }
        return codes;
    }
    // The same scan over the pressed table, which holds a code only in the frame its key goes
    // down, while the down table holds it as long as the key is held.
    static std::set<int> PressedCodes() {
        std::set<int> codes;
        for (int i = 0; i < kKeyTableSize; ++i) {
            if (KeyPressedTable()[static_cast<size_t>(i)]) codes.insert(i);
        }
        return codes;
    }
};
using InputDevicesDeathTest = InputDevices;

// Pairs a game key code, the position in the key tables, with the keyboard state index that sets
// it.
struct ScanRow {
    int code;
    uint8_t index;
};

// Every key read by scan code; 0x80 marks the extended keys.
const ScanRow kScanRows[] = {
    {0, 0x01},   {1, 0x0B},   {2, 0x02},   {3, 0x03},   {4, 0x04},   {5, 0x05},   {6, 0x06},   {7, 0x07},
    {8, 0x08},   {9, 0x09},   {10, 0x0A},  {37, 0xCB},  {38, 0xCD},  {39, 0xC8},  {40, 0xD0},  {41, 0x1C},
    {42, 0x0F},  {43, 0xD2},  {44, 0xD3},  {45, 0xCF},  {46, 0xC7},  {47, 0xC9},  {48, 0xD1},  {49, 0x0E},
    {52, 0x39},  {53, 0x2A},  {54, 0x36},  {55, 0x38},  {56, 0xB8},  {57, 0x1D},  {58, 0x9D},  {60, 0x45},
    {61, 0x46},  {62, 0x52},  {63, 0x4F},  {64, 0x50},  {65, 0x51},  {66, 0x4B},  {67, 0x4C},  {68, 0x4D},
    {69, 0x47},  {70, 0x48},  {71, 0x49},  {72, 0x4A},  {73, 0x4E},  {74, 0x53},  {75, 0x9C},  {76, 0xB5},
    {77, 0x37},  {82, 0x29},  {88, 0xDB},  {89, 0xDC},  {90, 0xDD},  {91, 0x3B},  {92, 0x3C},  {93, 0x3D},
    {94, 0x3E},  {95, 0x3F},  {96, 0x40},  {97, 0x41},  {98, 0x42},  {99, 0x43},  {100, 0x44}, {101, 0x57},
    {102, 0x58},
};

// Sets the keyboard state directly, with no character typed, so only the scan-code path is at
// work. Each key gets one frame down and one frame up; without the second, its code would still be
// in the set when the next row is compared.
TEST_F(InputDevices, EveryScanCodeKeySetsItsOwnCodeDownAndPressed) {
    StartSystem(1);
    for (const ScanRow& row : kScanRows) {
        input.SetKey(row.index, true);
        Frame();
        EXPECT_EQ(DownCodes(), std::set<int>{row.code}) << "scan " << int{row.index};
        EXPECT_EQ(PressedCodes(), std::set<int>{row.code}) << "scan " << int{row.index};
        input.SetKey(row.index, false);
        Frame();
        EXPECT_TRUE(DownCodes().empty()) << "scan " << int{row.index};
        EXPECT_TRUE(PressedCodes().empty()) << "scan " << int{row.index};
    }
}

// Caps Lock has no row in kScanRows because one key sets two codes, and the test over those rows
// expects exactly one code for each index.
TEST_F(InputDevices, CapsLockSetsBothOfItsCodes) {
    StartSystem(1);
    script.Key(1, vk::Capital, 0x3A, true);
    window.SetScript(script);
    Frame();
    EXPECT_EQ(DownCodes(), (std::set<int>{KeyCapsLock, KeyCapsLockAgain}));
    EXPECT_EQ(PressedCodes(), (std::set<int>{KeyCapsLock, KeyCapsLockAgain}));
}

// The same virtual key can stand for two physical keys: Return with index 0x1C is the main key,
// and with the extended bit, 0x9C, the keypad's Enter. The codes must therefore follow the index
// and not the virtual key alone.
TEST_F(InputDevices, ExtendedKeysAreNotTheirPlainTwins) {
    StartSystem(1);
    const struct {
        uint32_t virtualKey;
        uint8_t index;
        std::set<int> codes;
    } rows[] = {
        {vk::Return, 0x1C, {KeyReturn}},
        {vk::Return, 0x1C | platform::kExtendedKey, {KeyNumpadEnter}},
        {vk::LeftControl, 0x1D, {KeyLeftCtrl}},
        {vk::RightControl, 0x9D, {KeyRightCtrl}},
        {vk::LeftMenu, 0x38, {KeyLeftAlt}},
        {vk::RightMenu, 0xB8, {KeyRightAlt}},
        {vk::Numpad0 + 8, 0x48, {KeyNumpad8}},
        {vk::Up, 0xC8, {KeyUp}},
        {vk::Oem2, 0x35, {KeySlash}},
        // Keypad divide types '/' on every layout, so it is the slash key as well.
        {vk::Divide, 0xB5, {KeyNumpadDivide, KeySlash}},
    };
    // Each row takes two frames, down and then up: the first row uses frames 1 and 2, the third 5
    // and 6. The checking loop below calls Frame() twice for each row to stay in step.
    uint32_t frame = 1;
    for (const auto& row : rows) {
        script.Key(frame, row.virtualKey, row.index, true);
        script.Key(frame + 1, row.virtualKey, row.index, false);
        frame += 2;
    }
    window.SetScript(script);
    for (const auto& row : rows) {
        Frame();
        EXPECT_EQ(DownCodes(), row.codes) << "index " << int{row.index};
        Frame();
        EXPECT_TRUE(DownCodes().empty()) << "index " << int{row.index};
    }
}

// Character keys are set by the character typed, not by a scan code, so the test drives
// SetCharKeyDown and SetCharKeyUp and lets the next Frame() carry the state into the tables.
TEST_F(InputDevices, CharacterKeysFollowTheCharacterTable) {
    StartSystem(1);
    Frame();  // the window's activation, which releases every character key
    struct Row {
        int code;
        uint8_t character;
    };
    std::vector<Row> rows;
    // Relies on the letter codes being consecutive from KeyA in alphabetical order, so 'c' is KeyA
    // + 2.
    for (int letter = 0; letter < 26; ++letter) rows.push_back({KeyA + letter, static_cast<uint8_t>('a' + letter)});
    const Row others[] = {
        {50, 44},   {51, 46},   {78, 91},   {79, 93},   {80, 59},   {81, 39},   {83, 92},   {84, 47},
        {86, 45},   {87, 61},   {125, 176}, {126, 60},  {127, 43},  {128, 41},  {129, 42},  {130, 36},
        {131, 249}, {132, 33},  {133, 58},  {134, 223}, {135, 228}, {136, 246}, {137, 252}, {138, 35},
        {139, 161}, {140, 231}, {141, 241}, {142, 96},  {143, 180}, {144, 94},  {145, 168},
    };
    rows.insert(rows.end(), std::begin(others), std::end(others));
    // Gathers each code some key can produce. As a set it drops duplicates, so its size at the end
    // counts distinct codes.
    std::set<int> seen;
    for (const Row& row : rows) {
        SetCharKeyDown(row.character);
        Frame();
        EXPECT_EQ(DownCodes(), std::set<int>{row.code}) << "character " << int{row.character};
        SetCharKeyUp(row.character);
        Frame();
        EXPECT_TRUE(DownCodes().empty()) << "character " << int{row.character};
        seen.insert(row.code);
    }
    // Together with the scan-code keys, the mouse, wheel and joystick: every code but 122.
    for (const ScanRow& row : kScanRows) seen.insert(row.code);
    seen.insert({KeyCapsLock, KeyCapsLockAgain, 119, 120, 121, 123, 124});
    for (int button = 0; button < 16; ++button) seen.insert(KeyJoystickButton1 + button);
    // 26 letters, 31 other characters, 65 scan-code rows, the 7 codes listed above and 16 joystick
    // buttons make 145, one short of the full count. If a key code is added, one of these sources
    // must gain it too, or this check fails.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kGameKeyCodeCount - 1));
    // The size alone could still match if the excluded code were present and another one missing,
    // so its absence is checked separately.
    EXPECT_EQ(seen.count(KeyNeverSet), 0u);
}

// The same physical key, scan code 0x1E, must give KeyA on one layout and KeyQ on the other, so
// the letter codes follow the typed character.
TEST_F(InputDevices, LettersFollowWhatTheKeyTypesOnTheLayout) {
    const struct {
        const char* layout;
        uint8_t typed;  // what scan code 0x1E types: 'a' on US, 'q' on French
        uint32_t virtualKey;
        int code;
    } rows[] = {{"US", 'a', 'A', KeyA}, {"French", 'q', 'Q', KeyQ}};
    for (const auto& row : rows) {
        // The script never releases the key, so shell, window, input and script are all cleared
        // before the next row; otherwise the first layout and its held key would carry over.
        ResetShell();
        window.Reset();
        input.Reset();
        script.Clear();
        // The layout is set in frame 0 so that it is already in force when the key goes down in
        // frame 1.
        script.Layout(0, 0x1E, row.typed);
        script.Key(1, row.virtualKey, 0x1E, true);
        window.SetScript(script);
        StartSystem(1);
        Frame();
        EXPECT_EQ(DownCodes(), std::set<int>{row.code}) << row.layout;
    }
}

// The script holds W through frames 1 to 3, releases it in frame 4 and presses it again in frame
// 5. The single frame up is enough for the second press to count as new.
TEST_F(InputDevices, AKeyHeldForThreeFramesIsPressedOnlyInTheFirst) {
    script.Key(1, 'W', 0x11, true);
    script.Key(4, 'W', 0x11, false);
    script.Key(5, 'W', 0x11, true);
    window.SetScript(script);
    StartSystem(1);
    const struct {
        bool down, pressed;
    } frames[] = {{true, true}, {true, false}, {true, false}, {false, false}, {true, true}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        Frame();
        EXPECT_EQ(KeyDownTable()[KeyW] != 0, frames[i].down) << "frame " << i + 1;
        EXPECT_EQ(KeyPressedTable()[KeyW] != 0, frames[i].pressed) << "frame " << i + 1;
        EXPECT_EQ(AnyKeyDown(), frames[i].down) << "frame " << i + 1;
    }
}

// F8 and the grave key do not count for AnyKeyDown, although they still appear in the down table.
// The character '`' is left out only while the grave key itself is held; any other key held beside
// them makes the answer true.
TEST_F(InputDevices, TheConsoleAndDebugKeysAreNotAnyKey) {
    const struct {
        const char* what;
        std::vector<uint8_t> keys;  // keyboard state indices held
        std::vector<uint8_t> characters;
        bool any;
    } rows[] = {
        {"nothing", {}, {}, false},
        {"F8", {0x42}, {}, false},
        {"grave accent", {0x29}, {}, false},
        // On the US layout the grave key also types '`', code 142; it is still the console key.
        {"grave accent typing its character", {0x29}, {'`'}, false},
        {"F8 and grave", {0x42, 0x29}, {'`'}, false},
        // On a layout where another key types '`', that key is a key like any other.
        {"'`' from another key", {}, {'`'}, true},
        {"F7", {0x41}, {}, true},
        {"F8 with a letter", {0x42}, {'e'}, true},
        {"Escape", {0x01}, {}, true},
    };
    StartSystem(1);
    Frame();
    for (const auto& row : rows) {
        for (uint8_t key : row.keys) input.SetKey(key, true);
        for (uint8_t c : row.characters) SetCharKeyDown(c);
        Frame();
        EXPECT_EQ(AnyKeyDown(), row.any) << row.what;
        // Shows that the exclusion belongs to AnyKeyDown alone: the down table is empty only for
        // the row that holds nothing.
        EXPECT_EQ(DownCodes().empty(), row.keys.empty() && row.characters.empty()) << row.what;
        // No frame runs between rows, so keys and characters are released here and the next row's
        // Frame() sees only its own.
        for (uint8_t key : row.keys) input.SetKey(key, false);
        ClearCharKeys();
    }
}

// Buttons 2 and 3 both map to the middle button's code, so the rows name KeyMouseMiddle twice.
TEST_F(InputDevices, MouseButtonsAndWheelBecomeKeys) {
    const struct {
        const char* what;
        int code;
    } rows[] = {{"button 0", KeyMouseLeft}, {"button 1", KeyMouseRight}, {"button 2", KeyMouseMiddle},
                {"button 3", KeyMouseMiddle}, {"wheel forwards", KeyWheelForwards},
                {"wheel backwards", KeyWheelBackwards}};
    uint32_t frame = 1;
    for (uint8_t button = 0; button < 4; ++button) {
        script.MouseButton(frame, button, true);
        script.MouseButton(frame + 1, button, false);
        frame += 2;
    }
    // The four buttons have used frames 1 to 8, so the wheel turns fall in frames 9 and 11. A
    // wheel turn has no release event: its code must vanish by itself in the following frame,
    // which is why the second turn comes two frames later.
    script.Wheel(frame, 120);
    script.Wheel(frame + 2, -120);
    window.SetScript(script);
    StartSystem(1);
    for (const auto& row : rows) {
        Frame();
        EXPECT_EQ(DownCodes(), std::set<int>{row.code}) << row.what;
        EXPECT_TRUE(AnyKeyDown()) << row.what;
        Frame();
        EXPECT_TRUE(DownCodes().empty()) << row.what;
    }
}

// Several events in one frame are added up: the two moves give x = 10 + 6 = 16 and y = -5, while
// the wheel's 240 arrives in z unscaled.
TEST_F(InputDevices, MouseMovementIsBufferedAndTurnedIntoVelocities) {
    script.MouseMove(1, 10, -5);
    script.MouseMove(1, 6, 0);
    platform::MouseEvent wheel;
    wheel.axis = platform::MouseAxis::Wheel;
    wheel.value = 240;
    script.Mouse(1, wheel);
    window.SetScript(script);
    StartSystem(1);
    ASSERT_TRUE(MouseExists());

    // A sixteenth of a second: 16 counts are 256 a second.
    ASSERT_EQ(FrameTime(), 4096);
    Frame();
    EXPECT_TRUE(Mouse().readSucceeded);
    EXPECT_EQ(Mouse().x, 16);
    EXPECT_EQ(Mouse().y, -5);
    EXPECT_EQ(Mouse().z, 240);
    EXPECT_EQ(Mouse().velocityX, 256);
    // Velocity is movement divided by game time; a frame of a sixteenth of a second multiplies by
    // 16, so -5 becomes -80 and the sign is kept.
    EXPECT_EQ(Mouse().velocityY, -80);

    // No events: the positions stay and the velocities are zero.
    Frame();
    EXPECT_TRUE(Mouse().readSucceeded);
    EXPECT_EQ(Mouse().x, 16);
    EXPECT_EQ(Mouse().velocityX, 0);
    EXPECT_EQ(Mouse().velocityY, 0);
}

// With game speed 0 the frame's game time is zero, so a velocity worked out as movement over time
// would divide by zero; the result must be 0 instead.
TEST_F(InputDevices, AStoppedGameClockGivesNoMouseVelocity) {
    script.MouseMove(1, 10, -5);
    window.SetScript(script);
    StartSystem(1);
    // The speed is set before the clock advances and the frame counter is updated, because that
    // update works out the frame times checked below.
    SetGameSpeed(0);
    clock.Advance(20);
    UpdateFrameCounter();
    ASSERT_EQ(FrameTime(), 0);
    // Real time did pass, so the zero game time comes from the speed and not from a clock that
    // stood still.
    ASSERT_GT(RealFrameTime(), 0);
    Frame();
    EXPECT_TRUE(Mouse().readSucceeded);
    // The movement is still read; only the speed, movement per game second, has no meaning.
    EXPECT_EQ(Mouse().x, 10);
    EXPECT_EQ(Mouse().y, -5);
    EXPECT_EQ(Mouse().velocityX, 0);
    EXPECT_EQ(Mouse().velocityY, 0);
}

// The movement and the fault share frame 1. The failed read must not discard the movement: it
// waits in the device's buffer while the mouse is acquired again.
TEST_F(InputDevices, ALostMouseIsAcquiredAgainAndReadsNothingThatFrame) {
    script.MouseMove(1, 10, 10);
    script.Fault(1, platform::ScriptDevice::Mouse, platform::DeviceFault::Lost);
    window.SetScript(script);
    StartSystem(1);
    Frame();
    EXPECT_FALSE(Mouse().readSucceeded);
    EXPECT_EQ(Mouse().velocityX, 0);
    EXPECT_EQ(Mouse().x, 0);
    EXPECT_TRUE(input.MouseAcquired());
    // The buffered events are read in the next frame.
    Frame();
    EXPECT_TRUE(Mouse().readSucceeded);
    EXPECT_EQ(Mouse().x, 10);
}

TEST_F(InputDevices, AMissingMouseIsOnlyAbsent) {
    // The fault has to be in place before StartSystem, which is when the mouse is opened.
    input.InjectFault(platform::ScriptDevice::Mouse, platform::DeviceFault::OpenFail);
    StartSystem(1);
    EXPECT_FALSE(MouseExists());
    // An event queued on the device must still not reach Mouse() when the mouse was never opened.
    input.AddMouseEvent({platform::MouseAxis::X, 5, 0, false});
    Frame();
    EXPECT_FALSE(Mouse().readSucceeded);
    EXPECT_EQ(Mouse().x, 0);
}

TEST_F(InputDevices, JoystickButtonsNeedTheUseJoystickOption) {
    platform::JoystickState state;
    state.buttons = 0x8005;  // buttons 0, 2 and 15
    input.SetJoystickPresent(true);
    input.SetJoystick(state);
    StartSystem(1);
    EXPECT_TRUE(JoystickActive());  // present at start-up

    Frame();
    EXPECT_FALSE(JoystickActive());
    EXPECT_TRUE(DownCodes().empty());
    EXPECT_FALSE(AnyKeyDown());

    SetUseJoystickOption(true);
    Frame();
    EXPECT_TRUE(JoystickActive());
    // Bit n of the button mask becomes KeyJoystickButton1 + n, so bits 0, 2 and 15 of 0x8005 give
    // buttons 1, 3 and 16.
    EXPECT_EQ(DownCodes(), (std::set<int>{KeyJoystickButton1, KeyJoystickButton3, KeyJoystickButton16}));
    EXPECT_TRUE(AnyKeyDown());
    EXPECT_EQ(JoystickPosition().buttons, 0x8005u);

    // A failing read leaves the joystick out of this frame.
    input.InjectFault(platform::ScriptDevice::Joystick, platform::DeviceFault::Failed);
    // The button mask is unchanged, so the empty table comes from the failed read and not from
    // released buttons.
    Frame();
    EXPECT_FALSE(JoystickActive());
    EXPECT_TRUE(DownCodes().empty());
}

TEST_F(InputDevices, ALostKeyboardIsAcquiredAgain) {
    input.SetKey(0x1C, true);
    StartSystem(1);
    Frame();
    EXPECT_EQ(DownCodes(), std::set<int>{KeyReturn});
    input.InjectFault(platform::ScriptDevice::Keyboard, platform::DeviceFault::Lost);
    Frame();
    // Nothing is known of the keys in the frame the keyboard was lost.
    EXPECT_TRUE(DownCodes().empty());
    EXPECT_TRUE(KeyboardAcquired());
    Frame();
    EXPECT_EQ(DownCodes(), std::set<int>{KeyReturn});
    // Return was held throughout, yet it counts as newly pressed, because the frame of the loss
    // left it out of the down table.
    EXPECT_EQ(PressedCodes(), std::set<int>{KeyReturn});
}

// EXPECT_EXIT runs its statement in a child process, so neither the ended program nor the injected
// faults affect the next case. The suite's name ends in DeathTest, which makes GoogleTest run it
// ahead of the ordinary suites.
TEST_F(InputDevicesDeathTest, KeyboardFailuresEndTheProgramWithTheirCodes) {
    const struct {
        const char* what;
        platform::DeviceFault first;
        bool secondAcquireFails;
    } rows[] = {
        {"a failed read", platform::DeviceFault::Failed, false},
        {"a lost keyboard that cannot be acquired again", platform::DeviceFault::Lost, true},
    };
    for (const auto& row : rows) {
        EXPECT_EXIT(
            {
                StartSystem(1);
                input.InjectFault(platform::ScriptDevice::Keyboard, row.first);
                if (row.secondAcquireFails) {
                    // Both faults are queued before the frame: the first makes the read report a
                    // lost keyboard, the second makes the attempt to take it back fail. A loss
                    // alone is recoverable.
                    input.InjectFault(platform::ScriptDevice::Keyboard, platform::DeviceFault::AcquireFail);
                }
                Frame();
            },
            ::testing::ExitedWithCode(kExitKeyboardRead & 0xFF), "")
            << row.what;
    }
    // Here the fault comes before StartSystem, since the failure under test is opening the
    // keyboard, which has an exit code of its own. Both expected codes are masked with 0xFF
    // because the parent sees only the low byte of an exit status.
    EXPECT_EXIT(
        {
            input.InjectFault(platform::ScriptDevice::Keyboard, platform::DeviceFault::OpenFail);
            StartSystem(1);
        },
        ::testing::ExitedWithCode(kExitKeyboardCreate & 0xFF), "");
}

TEST_F(InputDevices, ReleasingAllDirectXObjectsReleasesTheDevices) {
    StartSystem(1);
    ASSERT_TRUE(input.KeyboardOpen());
    ASSERT_TRUE(input.MouseOpen());
    // The renderer's release call also has to close the input devices and DirectInput itself, not
    // only the display's objects.
    render::ReleaseAllDirectXObjects();
    EXPECT_FALSE(input.KeyboardOpen());
    EXPECT_FALSE(input.MouseOpen());
    EXPECT_FALSE(DirectInputExists());
    // Safe to do again.
    render::ReleaseAllDirectXObjects();
}

// Needs no running system: the codes are written straight into the key tables. Return and Space
// both select, while the keypad's Enter does not.
TEST_F(InputDevices, MenuHelpersReadTheDownTable) {
    const struct {
        int code;
        bool left, right, up, down, select;
    } rows[] = {
        {KeyLeft, true, false, false, false, false},   {KeyRight, false, true, false, false, false},
        {KeyUp, false, false, true, false, false},     {KeyDown, false, false, false, true, false},
        {KeyReturn, false, false, false, false, true}, {KeySpace, false, false, false, false, true},
        {KeyNumpadEnter, false, false, false, false, false},
    };
    for (const auto& row : rows) {
        // Clears the previous row's key, which would otherwise still be down and make two helpers
        // answer true.
        ResetKeyTables();
        // Marks the key as down but not pressed, so a helper that read the pressed table instead
        // would fail here.
        SetKeyStateForTesting(row.code, true, false);
        EXPECT_EQ(IsLeftKeyDown(), row.left) << row.code;
        EXPECT_EQ(IsRightKeyDown(), row.right) << row.code;
        EXPECT_EQ(IsUpKeyDown(), row.up) << row.code;
        EXPECT_EQ(IsDownKeyDown(), row.down) << row.code;
        EXPECT_EQ(IsSelectKeyDown(), row.select) << row.code;
    }
}

}  // namespace
}  // namespace kov::shell
