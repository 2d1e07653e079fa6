// The headless window and input devices played pump by pump, the recorder that makes their scripts,
// and the backends Start installs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/input_recorder.h"
#include "platform/headless/input_script.h"
#include "platform/keyboard_layout.h"
#include "platform/platform.h"
#include "platform/sdl/gl_display.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_message_boxes.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// Plays input scripts through a headless window and headless devices, and checks what a game would
// receive. BeginPump moves the script on by one frame, and Pump then drains the window's events,
// which Describe turns into text so whole frames compare as lists. Keyboard, mouse and joystick
// state is read separately from the input object that the window feeds. The recorder tests run
// RunLoop twice, live and from the recorded script, and compare the two logs. Later tests start
// and stop the platform itself, with fallbacks to headless, and check SDL's driver, display mode
// and message box choices.
std::string Describe(const WindowEvent& e) {
    switch (e.type) {
        case WindowEventType::Activate:
            return e.active ? "activate" : "deactivate";
        case WindowEventType::KeyDown:
        case WindowEventType::KeyUp:
            // Gives text such as "down 65/30" for 'A' at scan code 0x1E, followed by "e" for an
            // extended key and "s" for a system key.
            return std::string(e.type == WindowEventType::KeyDown ? "down " : "up ") +
                   std::to_string(e.virtualKey) + "/" + std::to_string(e.scanCode) + (e.extended ? "e" : "") +
                   (e.system ? "s" : "");
        case WindowEventType::Character:
            return "char " + std::to_string(e.character);
        case WindowEventType::MouseWheel:
            return "wheel " + std::to_string(e.wheelDelta);
        case WindowEventType::Moved:
            return "moved";
        case WindowEventType::Quit:
            return "quit";
        case WindowEventType::MusicFinished:
            return "music " + std::to_string(e.musicTrack);
    }
    // Reached for a type that no case handles. Leaving out a default case lets compilers warn when
    // an enumerator is not listed.
    return "?";
}

// One pump's events, drained.
std::vector<std::string> Pump(Window& window) {
    // Must come before polling: it advances the frame and queues that frame's events. The loop
    // then runs until PollEvent returns false, so nothing is left for the next call.
    window.BeginPump();
    std::vector<std::string> events;
    WindowEvent e;
    while (window.PollEvent(e)) events.push_back(Describe(e));
    return events;
}

using Events = std::vector<std::string>;

class HeadlessTest : public ::testing::Test {
protected:
    // Declared before the window, which keeps a pointer to it; the window is then also destroyed
    // first.
    HeadlessInput input;
    HeadlessWindow window{&input};
};

TEST_F(HeadlessTest, EachPumpQueuesItsFrameAndFrameZeroAppliesAtOnce) {
    InputScript s;
    // Frame 0 takes effect inside SetScript, before any pump, which is why the key is already down
    // while Frame() is still 0. It sets state and queues no event.
    s.KeyState(0, 0x2A, true);
    s.Activate(1, true);
    s.Key(1, 'A', 0x1E, true);
    s.Character(1, 'a');
    s.Wheel(3, 120);
    s.Wheel(3, -120);
    s.Key(3, 'A', 0x1E, false);
    s.Quit(5);
    window.SetScript(s);
    EXPECT_TRUE(input.KeyDown(0x2A));
    EXPECT_EQ(window.Frame(), 0u);

    // Entry 0 is frame 1. Frames without script lines give empty lists, and the sixth pump shows
    // that the frame count goes on after the script has ended.
    const std::vector<Events> expected = {
        {"activate", "down 65/30", "char 97"}, {}, {"wheel 120", "wheel -120", "up 65/30"}, {}, {"quit"}, {}};
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        EXPECT_EQ(Pump(window), expected[frame]) << "frame " << frame + 1;
        EXPECT_EQ(window.Frame(), frame + 1);
    }
    EXPECT_TRUE(window.ScriptFinished());
}

TEST_F(HeadlessTest, EventsLeftInTheQueueComeFirstAtTheNextPump) {
    InputScript s;
    s.Quit(1);
    s.Character(1, 'x');
    s.Character(2, 'y');
    window.SetScript(s);
    // Takes one of frame 1's two events and leaves 'x' (120) queued. The next pump must deliver it
    // ahead of frame 2's 'y' (121), not drop it.
    window.BeginPump();
    WindowEvent e;
    ASSERT_TRUE(window.PollEvent(e));
    EXPECT_EQ(e.type, WindowEventType::Quit);  // the game stops its pump here
    EXPECT_EQ(Pump(window), (Events{"char 120", "char 121"}));
}

TEST_F(HeadlessTest, PostedEventsFromAnyThreadComeAtTheNextPump) {
    std::thread poster([&] {
        WindowEvent e;
        e.type = WindowEventType::MusicFinished;
        e.musicTrack = 4;
        window.PostEvent(e);
    });
    // Joining first makes sure the event has been posted before the checks run.
    poster.join();
    // A posted event waits outside the queue until BeginPump, so a post from another thread cannot
    // lengthen a drain already under way.
    EXPECT_EQ(window.QueuedEvents(), 0u);
    EXPECT_EQ(Pump(window), (Events{"music 4"}));
    EXPECT_EQ(Pump(window), Events{});
}

TEST_F(HeadlessTest, KeyboardStateFollowsTheScriptFrameByFrame) {
    InputScript s;
    s.Key(1, VirtualKey::Up, 0xC8, true);
    s.Key(2, VirtualKey::Control, 0x9D, true);
    s.Key(3, VirtualKey::Up, 0xC8, false);
    s.Key(4, VirtualKey::Control, 0x9D, false);
    window.SetScript(s);
    // Reads succeed only after the keyboard has been opened and then acquired, in that order.
    ASSERT_TRUE(input.OpenKeyboard());
    ASSERT_TRUE(input.AcquireKeyboard());
    // One pair per frame: Up held, then Control held.
    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {true, true}, {false, true}, {false, false}};
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        window.BeginPump();
        KeyboardState state;
        ASSERT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
        // The top bit of a key's byte says it is held. Extended keys sit at their scan code plus
        // 0x80, so the arrow is at 0xC8 and the keypad's 8 at 0x48.
        EXPECT_EQ((state[0xC8] & 0x80) != 0, expected[frame].first) << "frame " << frame + 1;
        EXPECT_EQ((state[0x9D] & 0x80) != 0, expected[frame].second) << "frame " << frame + 1;
        EXPECT_EQ(state[0x48], 0) << "the keypad's 8 shares the scan code but not the extended bit";
        // The cursor answers Ctrl from the same keyboard, either side.
        EXPECT_EQ(window.IsControlHeld(), expected[frame].second);
    }
    EXPECT_EQ(window.CursorRecord().ControlQueries(), expected.size());
}

TEST_F(HeadlessTest, MouseBuffersLikeADeviceAndReadsAtMostWhatIsAsked) {
    ASSERT_TRUE(input.OpenMouse());
    ASSERT_TRUE(input.AcquireMouse());
    InputScript s;
    // 200 moves of x with y unchanged, numbered by their size so the survivors can be told apart.
    // Each gives one X event and none for the zero y.
    for (int i = 0; i < 200; ++i) s.MouseMove(1, i + 1, 0);
    s.MouseButton(2, 0, true);
    window.SetScript(s);
    window.BeginPump();
    // A full buffer keeps the oldest events: 1 to 128 stay and 129 to 200 are lost.
    EXPECT_EQ(input.BufferedMouseEvents(), kMouseBufferSize);  // the rest overflowed
    // An entry placed beforehand, to show that ReadMouse appends to the vector and does not clear
    // it.
    std::vector<MouseEvent> events{MouseEvent{MouseAxis::Wheel, 9, 0, false}};
    ASSERT_EQ(input.ReadMouse(events, 100), DeviceRead::Ok);
    ASSERT_EQ(events.size(), 101u);  // appended after what was there
    EXPECT_EQ(events[1], (MouseEvent{MouseAxis::X, 1, 0, false}));
    EXPECT_EQ(events[100], (MouseEvent{MouseAxis::X, 100, 0, false}));
    window.BeginPump();
    events.clear();
    ASSERT_EQ(input.ReadMouse(events, 128), DeviceRead::Ok);
    // 128 buffered less the 100 already read leaves 28, and the pump adds the button press behind
    // them.
    ASSERT_EQ(events.size(), 29u);  // 28 left over, then frame 2's button
    EXPECT_EQ(events[27], (MouseEvent{MouseAxis::X, 128, 0, false}));
    EXPECT_EQ(events[28], (MouseEvent{MouseAxis::Button, 0, 0, true}));
    events.clear();
    // An empty buffer is still a successful read that adds no events.
    ASSERT_EQ(input.ReadMouse(events, 128), DeviceRead::Ok);
    EXPECT_TRUE(events.empty());
}

TEST_F(HeadlessTest, InjectedResultsComeOneReadAtATime) {
    KeyboardState state;
    std::vector<MouseEvent> events;
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Failed);  // not open
    // The fault is used up by the next matching call, so the first open fails and the second
    // succeeds.
    input.InjectFault(ScriptDevice::Keyboard, DeviceFault::OpenFail);
    EXPECT_FALSE(input.OpenKeyboard());
    EXPECT_TRUE(input.OpenKeyboard());
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::NotAcquired);
    EXPECT_TRUE(input.AcquireKeyboard());
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);

    InputScript s;
    // Both are queued in frame 1 but wait for different calls: Lost for the next read, AcquireFail
    // for the next acquire.
    s.Fault(1, ScriptDevice::Keyboard, DeviceFault::Lost);
    s.Fault(1, ScriptDevice::Keyboard, DeviceFault::AcquireFail);
    s.Fault(2, ScriptDevice::Keyboard, DeviceFault::Failed);
    s.Fault(3, ScriptDevice::Mouse, DeviceFault::NotAcquired);
    window.SetScript(s);
    window.BeginPump();
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Lost);
    // Lost also takes the acquisition away, so reads answer NotAcquired until an acquire succeeds.
    EXPECT_FALSE(input.KeyboardAcquired());
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::NotAcquired);
    EXPECT_FALSE(input.AcquireKeyboard());  // the injected failure
    EXPECT_TRUE(input.AcquireKeyboard());
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
    window.BeginPump();
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Failed);
    EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
    EXPECT_TRUE(input.KeyboardAcquired()) << "a failed read does not unacquire";

    // The mouse must be open and acquired before frame 3 applies its fault, so that the
    // NotAcquired below comes from the script and not from the device's real state.
    ASSERT_TRUE(input.OpenMouse());
    ASSERT_TRUE(input.AcquireMouse());
    window.BeginPump();
    EXPECT_EQ(input.ReadMouse(events, 128), DeviceRead::NotAcquired);
    // The injected NotAcquired changed one answer and left the device acquired, so this read works
    // without a new acquire. Closing, in contrast, makes acquiring fail too.
    EXPECT_EQ(input.ReadMouse(events, 128), DeviceRead::Ok);
    input.CloseMouse();
    EXPECT_FALSE(input.AcquireMouse());
    EXPECT_EQ(input.ReadMouse(events, 128), DeviceRead::Failed);
}

TEST_F(HeadlessTest, JoystickIsAbsentUntilPluggedIn) {
    JoystickState state;
    EXPECT_FALSE(input.JoystickPresent());
    EXPECT_FALSE(input.ReadJoystick(state));
    JoystickState moved;
    moved.axes[1] = 0;
    moved.pov = 9000;
    moved.buttons = 0x0003;
    InputScript s;
    s.Joystick(1, moved);
    // Present and Absent change the state until told otherwise, while Failed spoils a single read.
    s.Fault(2, ScriptDevice::Joystick, DeviceFault::Present);
    s.Fault(3, ScriptDevice::Joystick, DeviceFault::Failed);
    s.Fault(4, ScriptDevice::Joystick, DeviceFault::Absent);
    window.SetScript(s);
    window.BeginPump();
    EXPECT_FALSE(input.ReadJoystick(state)) << "a state alone does not plug it in";
    window.BeginPump();
    EXPECT_TRUE(input.JoystickPresent());
    ASSERT_TRUE(input.ReadJoystick(state));
    // The state scripted in frame 1 was kept while the stick was absent and shows once it is
    // plugged in.
    EXPECT_EQ(state, moved);
    window.BeginPump();
    EXPECT_FALSE(input.ReadJoystick(state));
    EXPECT_TRUE(input.ReadJoystick(state));
    window.BeginPump();
    EXPECT_FALSE(input.JoystickPresent());
    EXPECT_FALSE(input.ReadJoystick(state));
}

TEST_F(HeadlessTest, CreatePlacesTheWindowAndRecordsWhatItIsAsked) {
    EXPECT_FALSE(window.IsOpen());
    ASSERT_TRUE(window.Create(WindowSettings{}));
    EXPECT_TRUE(window.IsOpen());
    EXPECT_EQ(window.ScreenWidth(), 1024);
    EXPECT_EQ(window.ScreenHeight(), 768);
    // 800x600 framed: 808x628, centred on the screen.
    EXPECT_EQ(window.WindowRect(), (Rect{108, 70, 916, 698}));
    EXPECT_EQ(window.ClientRectOnScreen(), (Rect{112, 94, 912, 694}));
    EXPECT_EQ(Pump(window), (Events{"activate"})) << "the system activates a new window";
    window.SetCursorVisible(false);
    window.Destroy();
    EXPECT_FALSE(window.IsOpen());

    // Full screen covers the screen; a window too big to centre starts at the corner.
    window.SetActivateOnCreate(false);
    window.SetScreenSize(640, 480);
    ASSERT_TRUE(window.Create(WindowSettings{"Kov", 800, 600, true}));
    // Full screen takes the screen's 640 by 480 and not the 800 by 600 asked for.
    EXPECT_EQ(window.WindowRect(), (Rect{0, 0, 640, 480}));
    EXPECT_EQ(window.ClientRectOnScreen(), (Rect{0, 0, 640, 480}));
    ASSERT_TRUE(window.Create(WindowSettings{"Kov", 800, 600, false}));
    // Centring would give (640 - 808) / 2 = -84, which is held at 0 so the title bar stays
    // reachable.
    EXPECT_EQ(window.WindowRect(), (Rect{0, 0, 808, 628}));
    EXPECT_EQ(Pump(window), Events{});
    window.FailNextCreate();
    EXPECT_FALSE(window.Create(WindowSettings{}));
    window.YieldProcessor();
    window.YieldProcessor();

    // The failed Create is listed as well, as the log holds requests and not outcomes. Yields are
    // counted separately, and screen and activation settings leave no entry.
    EXPECT_EQ(window.Calls(), (std::vector<std::string>{
                                  "Create 800x600 windowed \"Kov\"",
                                  "SetCursorVisible 0",
                                  "Destroy",
                                  "Create 800x600 fullscreen \"Kov\"",
                                  "Create 800x600 windowed \"Kov\"",
                                  "Create 800x600 windowed \"Kov\"",
                              }));
    EXPECT_EQ(window.YieldCount(), 2u);
    window.SetCursorPosition(3, 4);
    EXPECT_EQ(window.CursorRecord().LastPosition(), (CursorPosition{3, 4}));
    // Reset clears the logs and also puts the screen back to 1024 wide after the 640 set above.
    window.Reset();
    EXPECT_TRUE(window.Calls().empty());
    EXPECT_EQ(window.CursorRecord().PositionCount(), 0u);
    EXPECT_EQ(window.ScreenWidth(), 1024);
}

TEST_F(HeadlessTest, ScriptedMovesAndScreenAndActivationSettings) {
    InputScript s;
    // These two are frame 0 lines, so they already hold when Create runs, before the first pump.
    s.AutoActivate(0, false);
    s.Screen(0, 1600, 1200);
    s.Moved(1, Rect{0, 0, 808, 628});
    // Built by hand to give a client rectangle of its own. Without one it would be worked out from
    // the window's frame, here as 14, 34, 16, 16, which is what the first move relies on.
    ScriptEntry both;
    both.frame = 2;
    both.event.type = WindowEventType::Moved;
    both.rect = Rect{10, 10, 20, 20};
    both.client = Rect{11, 12, 19, 18};
    both.hasClient = true;
    s.Add(both);
    window.SetScript(s);
    ASSERT_TRUE(window.Create(WindowSettings{}));
    // (1600 - 808) / 2 = 396 and (1200 - 628) / 2 = 286, so the scripted screen size was in force.
    EXPECT_EQ(window.WindowRect(), (Rect{396, 286, 1204, 914}));
    EXPECT_EQ(Pump(window), (Events{"moved"}));
    EXPECT_EQ(window.WindowRect(), (Rect{0, 0, 808, 628}));
    EXPECT_EQ(window.ClientRectOnScreen(), (Rect{4, 24, 804, 624}));
    EXPECT_EQ(Pump(window), (Events{"moved"}));
    EXPECT_EQ(window.ClientRectOnScreen(), (Rect{11, 12, 19, 18}));
}

struct CharacterCase {
    uint32_t virtualKey;
    uint32_t scanCode;
    // 0 stands for a key that types nothing.
    uint8_t character;
};

TEST_F(HeadlessTest, KeyCharactersFollowTheLayoutByScanCode) {
    namespace vk = VirtualKey;
    // Letter and punctuation keys are looked up by scan code, while the keypad and control keys go
    // by virtual key. That is why Divide and Oem2 share 0x35, and Home and keypad 7 share 0x47
    // without the same outcome. Scan code 256 lies just past the one-byte range and must give 0.
    const CharacterCase us[] = {
        {'A', 0x1E, 'a'},
        {'Q', 0x10, 'q'},
        {'Z', 0x2C, 'z'},
        {'1', 0x02, '1'},
        {'0', 0x0B, '0'},
        {vk::OemMinus, 0x0C, '-'},
        {vk::OemPlus, 0x0D, '='},
        {vk::Oem4, 0x1A, '['},
        {vk::Oem6, 0x1B, ']'},
        {vk::Oem1, 0x27, ';'},
        {vk::Oem7, 0x28, '\''},
        {vk::Oem3, 0x29, '`'},
        {vk::Oem5, 0x2B, '\\'},
        {vk::OemComma, 0x33, ','},
        {vk::OemPeriod, 0x34, '.'},
        {vk::Oem2, 0x35, '/'},
        {vk::Oem102, 0x56, '\\'},
        // By virtual key, whatever the scan code.
        {vk::Return, 0x1C, 13},
        {vk::Back, 0x0E, 8},
        {vk::Tab, 0, 9},
        {vk::Escape, 0x01, 27},
        {vk::Space, 0x39, ' '},
        {vk::Numpad0 + 7, 0x47, '7'},
        {vk::Add, 0x4E, '+'},
        {vk::Divide, 0x35, '/'},
        {vk::Multiply, 0x37, '*'},
        {vk::Subtract, 0x4A, '-'},
        {vk::Decimal, 0x53, '.'},
        // Keys that type nothing, and a layout key on an empty position.
        {vk::Home, 0x47, 0},
        {vk::Shift, 0x2A, 0},
        {vk::F1, 0x3B, 0},
        {vk::Capital, 0x3A, 0},
        {'A', 0x3B, 0},
        {'A', 256, 0},
        {vk::Left, 0x4B, 0},
    };
    for (const CharacterCase& c : us) {
        EXPECT_EQ(window.KeyCharacter(c.virtualKey, c.scanCode), c.character)
            << "vk " << c.virtualKey << " scan " << c.scanCode;
    }
    // A French layout types 'a' from the key where the US one types 'q'; the character decides.
    InputScript s;
    s.Layout(1, 0x10, 'a');
    s.Layout(1, 0x1E, 'q');
    s.Layout(1, 0x27, 246);
    window.SetScript(s);
    // The layout lines belong to frame 1, so the US layout still answers here, and scan code 0x10
    // gives 'q' although the virtual key says 'A'.
    EXPECT_EQ(window.KeyCharacter('A', 0x10), 'q');
    window.BeginPump();
    EXPECT_EQ(window.KeyCharacter('A', 0x10), 'a');
    EXPECT_EQ(window.KeyCharacter('Q', 0x1E), 'q');
    // 246 is above 127, so it would come back negative if the character passed through a signed
    // byte.
    EXPECT_EQ(window.KeyCharacter(vk::Oem3, 0x27), 246);
}

// A small game loop: what it sees each frame, written out so that two runs compare as text.
std::vector<std::string> RunLoop(Window& window, InputDevices& input, int frames) {
    std::vector<std::string> log;
    std::ostringstream line;
    // Stores the finished line and empties the buffer. The open and acquire lines take entries 0
    // and 1, so frame n is entry n + 1.
    auto next = [&] {
        log.push_back(line.str());
        line.str("");
    };
    window.Create(WindowSettings{});
    line << "open k" << input.OpenKeyboard() << " m" << input.OpenMouse();
    next();
    line << "acquire k" << input.AcquireKeyboard() << " m" << input.AcquireMouse();
    next();
    for (int frame = 1; frame <= frames; ++frame) {
        line << "frame " << frame << ":";
        for (const std::string& e : Pump(window)) line << " [" << e << "]";
        std::vector<MouseEvent> mouse;
        // Reading at most four events makes a busy frame spill into the next, so the order and
        // size of reads show up in the log.
        DeviceRead read = input.ReadMouse(mouse, 4);
        line << " mouse " << static_cast<int>(read);
        for (const MouseEvent& m : mouse) {
            line << " " << static_cast<int>(m.axis) << ":" << m.value << ":" << int(m.button) << m.down;
        }
        // Any failed read leads to one attempt to acquire again, whose result is logged. The
        // recorder therefore has to capture acquire results as well as reads.
        if (read != DeviceRead::Ok) line << " reacquire " << input.AcquireMouse();
        JoystickState joystick;
        const bool present = input.JoystickPresent();
        // The state is filled by ReadJoystick earlier in the same statement; since C++17 the
        // operands of << are evaluated from left to right, so the axis and buttons printed after
        // it are the new ones.
        line << " joy " << present << input.ReadJoystick(joystick) << " " << joystick.axes[0] << " "
             << joystick.buttons;
        KeyboardState keys{};
        read = input.ReadKeyboard(keys);
        line << " keys " << static_cast<int>(read);
        for (int i = 0; i < 256; ++i) {
            if (keys[i] & 0x80) line << " " << i;
        }
        // Unlike the mouse, the keyboard is acquired again for Lost alone.
        if (read == DeviceRead::Lost) line << " reacquire " << input.AcquireKeyboard();
        line << " char(A,0x10)=" << int(window.KeyCharacter('A', 0x10));
        next();
    }
    return log;
}

InputScript RichRun() {
    InputScript s;
    // The screen size and layout are set at frame 0, so they hold before the loop creates its
    // window.
    s.Screen(0, 1280, 960);
    s.Layout(0, 0x10, 'a');
    s.Key(1, 'A', 0x10, true);
    s.Character(1, 'a');
    for (int i = 0; i < 6; ++i) s.MouseMove(1, i + 1, -i);  // more than one read takes
    s.MouseButton(2, 1, true);
    s.Fault(2, ScriptDevice::Joystick, DeviceFault::Present);
    JoystickState j;
    j.axes[0] = 1000;
    j.buttons = 5;
    s.Joystick(3, j);
    s.Fault(3, ScriptDevice::Mouse, DeviceFault::Lost);
    // Makes the attempt to acquire after Lost fail in the same frame. The mouse is then still
    // unacquired in frame 4, where the loop tries again.
    s.Fault(3, ScriptDevice::Mouse, DeviceFault::AcquireFail);
    s.Fault(4, ScriptDevice::Keyboard, DeviceFault::Lost);
    s.Key(4, VirtualKey::Control, 0x9D, true);
    s.Fault(5, ScriptDevice::Joystick, DeviceFault::Failed);
    s.Key(5, 'A', 0x10, false);
    // The wheel is scripted twice because it arrives two ways: as a window event and as an event
    // in the mouse device's buffer.
    s.Wheel(5, 240);
    s.MouseWheel(5, 240);
    s.Fault(6, ScriptDevice::Joystick, DeviceFault::Absent);
    s.Activate(6, false);
    // The run lasts 8 frames, so one pump after the quit is compared too.
    s.Quit(7);
    return s;
}

TEST(InputRecorderTest, ARecordedRunReplaysHeadlessReadForRead) {
    HeadlessInput liveInput;
    HeadlessWindow live(&liveInput);
    live.SetScript(RichRun());
    // The recorder wraps the live pair. The loop has to use the recorder's window and input, since
    // calls made straight to the live ones would bypass it.
    InputRecorder recorder(live, liveInput);
    const std::vector<std::string> original =
        RunLoop(recorder.RecordingWindow(), recorder.RecordingInput(), 8);

    // Through the text form, as a recording file would go.
    InputScript replayScript;
    std::string error;
    // Writing the script as text and parsing it back means a value lost in either direction would
    // show up as a difference between the logs.
    ASSERT_TRUE(ParseInputScript(FormatInputScript(recorder.Script()), replayScript, error)) << error;
    HeadlessInput replayInput;
    HeadlessWindow replay(&replayInput);
    replay.SetScript(replayScript);
    const std::vector<std::string> replayed = RunLoop(replay, replayInput, 8);
    EXPECT_EQ(replayed, original);
    EXPECT_EQ(replay.ScreenWidth(), 1280);
    // The recording holds the window's own activation, so the replay must not add one.
    EXPECT_EQ(original[2].rfind("frame 1: [activate] [down 65/16] [char 97]", 0), 0u) << original[2];
    // Entry 4 is frame 3: the mouse read reports Lost, printed as 1, and the injected failure
    // makes the acquire return 0.
    EXPECT_NE(original[4].find("mouse 1 reacquire 0"), std::string::npos) << original[4];
}

TEST(InputRecorderTest, StreamsLinesToAFileAtEveryPump) {
    test::TempFolder folder;
    HeadlessInput input;
    HeadlessWindow window(&input);
    InputScript s;
    s.Character(1, 'x');
    s.Quit(2);
    window.SetScript(s);
    InputRecorder recorder(window, input);
    std::string error;
    // Streaming has to start before the pumps. The file then opens with a header and the frame 0
    // lines for activation and screen size, ahead of the events.
    ASSERT_TRUE(recorder.StreamTo(folder.Join("rec.txt"), error)) << error;
    Pump(recorder.RecordingWindow());
    Pump(recorder.RecordingWindow());
    recorder.RecordingWindow().BeginPump();  // flushes what frame 2 gave
    EXPECT_EQ(folder.ReadFile("rec.txt").value_or(""),
              "# kov input script: <frame> <what> <arguments>, frame n is the n-th pump\n"
              "0 autoactivate 0\n"
              "0 screen 1024 768\n"
              "1 char 120\n"
              "2 quit\n");
    // Lines that have gone to the file are not kept in memory as well.
    EXPECT_TRUE(recorder.Script().Empty());
    // The folder "none" does not exist and is not created, so opening the file fails.
    EXPECT_FALSE(recorder.StreamTo(folder.Join("none/rec.txt"), error));
}

// Sets or clears one environment variable for a scope.
class ScopedVariable {
public:
    // A null value clears the variable. The name is kept as a pointer, so its text must outlive
    // this object.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // Copies the old text before any change, because setenv may invalidate the pointer from
        // getenv. A variable that was not set stays apart from one set to "".
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class StartDevicesTest : public ::testing::Test {
protected:
    // The platform is shared by the whole process, so each test leaves a working headless one
    // behind. TearDown runs before the folder member is destroyed, so files there are still in
    // place while the old backend goes.
    void TearDown() override { Start(Backend::Headless); }
    test::TempFolder folder;
};

TEST_F(StartDevicesTest, HeadlessInstallsWindowInputAndCursorAndStopTakesThemBack) {
    Start(Backend::Headless, StartOptions{folder.Path(), ""});
    EXPECT_EQ(CurrentBackend(), Backend::Headless);
    auto* window = dynamic_cast<HeadlessWindow*>(&GetWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<HeadlessInput*>(&GetInput()), nullptr);
    // The headless window is itself the cursor, so a position set through GetCursor shows in the
    // window's own record.
    EXPECT_EQ(&GetCursor(), static_cast<Cursor*>(window));
    GetCursor().SetCursorPosition(5, 6);
    EXPECT_EQ(window->CursorRecord().LastPosition(), (CursorPosition{5, 6}));
    Stop();
    // Defaults that still answer.
    EXPECT_NE(dynamic_cast<HeadlessWindow*>(&GetWindow()), nullptr);
    // After Stop the accessors still return usable objects: a window that is not open, a keyboard
    // that reads as Failed and a cursor with Control up.
    EXPECT_FALSE(GetWindow().IsOpen());
    KeyboardState state;
    EXPECT_EQ(GetInput().ReadKeyboard(state), DeviceRead::Failed);
    EXPECT_FALSE(GetCursor().IsControlHeld());
}

TEST_F(StartDevicesTest, InstallReplacesAndRestoresWindowAndInput) {
    HeadlessInput input;
    HeadlessWindow window(&input);
    Window* before = &GetWindow();
    // Install returns the services in use before, so the caller can put them back.
    Services previous = Install(Services{nullptr, nullptr, nullptr, nullptr, &window, &input});
    EXPECT_EQ(previous.window, before);
    EXPECT_EQ(&GetWindow(), static_cast<Window*>(&window));
    EXPECT_EQ(&GetInput(), static_cast<InputDevices*>(&input));
    // Needed before the end of the test: the platform points at the local window and input, which
    // are destroyed on return.
    Install(previous);
    EXPECT_EQ(&GetWindow(), before);
}

TEST_F(StartDevicesTest, HeadlessPlaysAScriptFileAndRecordsWhatTheGameGot) {
    folder.WriteFile("in.txt", "1 char 65\n2 quit\n");
    StartOptions options(folder.Path());
    options.inputScriptPath = folder.Join("in.txt");
    options.recordInputPath = folder.Join("out.txt");
    Start(Backend::Headless, options);
    // The loading screen's pumps come before the script's frames, which are the game's.
    for (int loading = 0; loading < 3; ++loading) EXPECT_EQ(Pump(GetWindow()), Events{}) << loading;
    // Starts the script's frame count, so the next pump is frame 1 however many came before it.
    BeginGameInput();
    EXPECT_EQ(Pump(GetWindow()), (Events{"char 65"}));
    EXPECT_EQ(Pump(GetWindow()), (Events{"quit"}));
    // The recording is read after Stop has ended the run.
    Stop();
    const std::string recorded = folder.ReadFile("out.txt").value_or("");
    // The recording counts frames from BeginGameInput too: the character is at frame 1, not frame
    // 4 after the three loading pumps.
    EXPECT_NE(recorded.find("\n1 char 65\n2 quit\n"), std::string::npos) << recorded;

    // A bad script or recording file is reported and left out; the game still gets a window.
    folder.WriteFile("bad.txt", "1 char 65\nnonsense\n");
    options.inputScriptPath = folder.Join("bad.txt");
    options.recordInputPath = folder.Join("no/such/out.txt");
    ::testing::internal::CaptureStderr();
    Start(Backend::Headless, options);
    const std::string message = ::testing::internal::GetCapturedStderr();
    // The message names the file and the line at fault, here the second, since the first one
    // parses.
    EXPECT_NE(message.find("kov: input script left out: " + folder.Join("bad.txt") + ": line 2:"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("kov: input not recorded: " + folder.Join("no/such/out.txt")), std::string::npos)
        << message;
    EXPECT_NE(dynamic_cast<HeadlessWindow*>(&GetWindow()), nullptr);
    EXPECT_EQ(Pump(GetWindow()), Events{});
}

TEST_F(StartDevicesTest, SdlWithoutADisplayFallsBackToHeadless) {
    // SDL knows no driver by this name, so its video start fails and the fallback is taken on a
    // machine with or without a screen.
    ScopedVariable driver("SDL_VIDEODRIVER", "no-such-driver");
    ::testing::internal::CaptureStderr();
    Start(Backend::Sdl, StartOptions{folder.Path(), folder.Join("settings.txt")});
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("kov: cannot start SDL ("), std::string::npos) << message;
    EXPECT_NE(message.find("); running headless"), std::string::npos) << message;
    EXPECT_EQ(CurrentBackend(), Backend::Headless);
    EXPECT_NE(dynamic_cast<HeadlessWindow*>(&GetWindow()), nullptr);
    // The fallback must be usable, not just installed: the window opens and is activated as in a
    // normal headless start.
    ASSERT_TRUE(GetWindow().Create(WindowSettings{}));
    EXPECT_EQ(Pump(GetWindow()), (Events{"activate"}));
}

TEST_F(StartDevicesTest, AVideoDriverThatShowsNothingIsNoDisplay) {
    // What SDL picks by itself when DISPLAY names an X server that is not there.
    for (const char* driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        // These drivers can start without error, so the driver's name has to be checked as well as
        // SDL's result.
        ScopedVariable forced("SDL_VIDEODRIVER", driver);
        ::testing::internal::CaptureStderr();
        Start(Backend::Sdl, StartOptions{folder.Path(), folder.Join("settings.txt")});
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(std::string("kov: cannot start SDL (no display: the video driver is \"") +
                               driver + "\"); running headless"),
                  std::string::npos)
            << message;
        EXPECT_EQ(CurrentBackend(), Backend::Headless);
        EXPECT_NE(dynamic_cast<HeadlessWindow*>(&GetWindow()), nullptr);
        // Ends this round's platform so the next driver begins from a stopped one.
        Stop();
    }
}

TEST(SdlVideoDriverTest, OnlyDriversThatShowWindowsAreADisplay) {
    for (const char* driver : {"x11", "wayland", "KMSDRM"})
        EXPECT_TRUE(IsDisplayVideoDriver(driver)) << driver;
    // An empty or null name also counts as no display.
    for (const char* driver : {"offscreen", "dummy", "evdev", ""})
        EXPECT_FALSE(IsDisplayVideoDriver(driver)) << driver;
    EXPECT_FALSE(IsDisplayVideoDriver(nullptr));
}

TEST(SdlVideoModesTest, AScreenOfAnotherShapeStillOffersTheFourByThreeSizesItHolds) {
    const auto sizes = [](const std::vector<DisplayMode>& modes) {
        std::vector<std::string> out;
        for (const DisplayMode& m : modes) out.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bits));
        return out;
    };
    // The screen is 5:4 and lists just its own size. The smaller 4:3 sizes are added after it,
    // largest first, each in 16 and 32 bits.
    std::vector<DisplayMode> fiveByFour{{1280, 1024, 16}, {1280, 1024, 32}};
    AddFourByThreeModes(fiveByFour);
    EXPECT_EQ(sizes(fiveByFour), (std::vector<std::string>{"1280x1024x16", "1280x1024x32", "1024x768x16", "1024x768x32",
                                                           "800x600x16", "800x600x32", "640x480x16", "640x480x32"}));
    // Nothing larger than the screen, nothing twice.
    std::vector<DisplayMode> small{{800, 600, 16}, {800, 600, 32}};
    AddFourByThreeModes(small);
    EXPECT_EQ(sizes(small), (std::vector<std::string>{"800x600x16", "800x600x32", "640x480x16", "640x480x32"}));
}

TEST(SdlMessageBoxesTest, ARunBoundedByAFrameLimitPrintsItsBoxesInsteadOfWaitingForAClick) {
    const struct {
        const char* mode;
        const char* frames;
        bool printed;
    } rows[] = {
        {nullptr, nullptr, false}, {nullptr, "300", true},  {"stderr", nullptr, true},
        {"window", "300", false},  {"stderr", "300", true}, {"other", "300", true},
        {nullptr, "", false},
    };
    // The mode decides when it is "stderr" or "window", so "window" waits for a click even with a
    // frame limit. For a missing or unknown mode the frame limit decides, and an empty limit
    // counts as none.
    for (const auto& row : rows) {
        ScopedVariable mode("KOV_MESSAGE_BOXES", row.mode);
        ScopedVariable frames("KOV_FRAMES", row.frames);
        // Built after both variables are set, so it sees this row's values whether it reads them
        // now or when asked.
        const SdlMessageBoxes boxes(nullptr);
        EXPECT_EQ(boxes.PrintsOnly(), row.printed) << (row.mode ? row.mode : "-") << " " << (row.frames ? row.frames : "-");
    }
}

TEST(SdlVideoDriverTest, AFallBackFromAnUnreachableServerSaysSo) {
    const struct {
        const char* asked;
        const char* x11;
        const char* wayland;
        const char* reason;
    } rows[] = {
        {nullptr, ":97", nullptr, "no display: the X server DISPLAY=\":97\" could not be reached"},
        {"", ":97", "wayland-0", "no display: the X server DISPLAY=\":97\" could not be reached"},
        {nullptr, nullptr, "wayland-3", "no display: the Wayland display WAYLAND_DISPLAY=\"wayland-3\" could not be reached"},
        {"offscreen", ":97", nullptr, "no display: the video driver is \"offscreen\""},
        {nullptr, nullptr, nullptr, "no display: the video driver is \"offscreen\""},
    };
    // An explicit request for a driver is reported by its name. Otherwise, with an empty request
    // counting as none, the X server is blamed if DISPLAY is set, then the Wayland display; with
    // neither set, the driver's name is all there is to report.
    for (const auto& row : rows)
        EXPECT_EQ(NoDisplayReason("offscreen", row.asked, row.x11, row.wayland), row.reason);
}

}  // namespace
}  // namespace kov::platform
