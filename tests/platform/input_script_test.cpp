// The text form of input scripts: exact lines, the round trip, what the reader tolerates and what it
// refuses.
#include "platform/headless/input_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// One script holding every kind of entry, in frame order.
InputScript EveryKind() {
    // The next test compares the entries by position with a list of lines, so a change here needs
    // the same change there. These 26 calls make 30 entries, because Key and MouseMove add two
    // each.
    InputScript s;
    s.AutoActivate(0, false);
    s.Screen(0, 1280, 1024);
    s.Layout(0, 0x10, 'a');
    s.Activate(1, true);
    // Adds a window message and a change of the device's key state: "keydown 0x41 0x1e" and "press
    // 0x1e".
    s.Key(1, 'A', 0x1E, true);
    s.Character(1, 'a');
    // The two lines carry the scan code differently. The window message splits 0x9D into 0x1d and
    // "extended", while the press keeps 0x9d whole.
    s.Key(2, VirtualKey::Control, 0x9D, true);
    // A release marked as a system key: the first flag is down or up, the second adds "system".
    s.Key(2, VirtualKey::Menu, 0x38, false, true);
    s.Wheel(2, -240);
    s.Moved(3, Rect{10, 20, 818, 648});
    // Built by hand to carry a client rectangle as well, which the Moved call above does not set.
    ScriptEntry moved;
    moved.frame = 3;
    moved.event.type = WindowEventType::Moved;
    moved.rect = Rect{-4, -24, 1028, 772};
    moved.client = Rect{0, 0, 1024, 768};
    // With this set, the line gets the client's four numbers after the window's four.
    moved.hasClient = true;
    s.Add(moved);
    s.MusicFinished(4, 7);
    // Changes the device's key state alone: one "press" line and no window message.
    s.KeyState(4, 0xC8, true);
    // Becomes one entry for each axis, "mouse x 5" and "mouse y -3".
    s.MouseMove(4, 5, -3);
    s.MouseWheel(4, 120);
    s.MouseButton(4, 3, true);
    JoystickState joystick;
    // The first and last axes take the two ends of the range. The four between are left alone and
    // come out as 32768.
    joystick.axes[0] = 0;
    joystick.axes[5] = 65535;
    joystick.pov = 27000;
    // The lowest and highest of the sixteen buttons.
    joystick.buttons = 0x8001;
    s.Joystick(5, joystick);
    s.Fault(5, ScriptDevice::Keyboard, DeviceFault::Lost);
    s.Fault(5, ScriptDevice::Keyboard, DeviceFault::OpenFail);
    s.Fault(5, ScriptDevice::Mouse, DeviceFault::NotAcquired);
    s.Fault(5, ScriptDevice::Mouse, DeviceFault::AcquireFail);
    s.Fault(5, ScriptDevice::Mouse, DeviceFault::Failed);
    s.Fault(6, ScriptDevice::Joystick, DeviceFault::Present);
    s.Fault(6, ScriptDevice::Joystick, DeviceFault::Failed);
    s.Fault(6, ScriptDevice::Joystick, DeviceFault::Absent);
    // The largest frame number that 32 bits hold, so it must be neither cut nor read as negative.
    s.Quit(4294967295u);
    return s;
}

TEST(InputScriptTest, WritesEachKindAsItsLine) {
    const std::vector<std::string> expected = {
        "0 autoactivate 0",
        "0 screen 1280 1024",
        "0 layout 0x10 97",
        "1 activate 1",
        "1 keydown 0x41 0x1e",
        "1 press 0x1e",
        "1 char 97",
        "2 keydown 0x11 0x1d extended",
        "2 press 0x9d",
        "2 keyup 0x12 0x38 system",
        "2 release 0x38",
        "2 wheel -240",
        "3 moved 10 20 818 648",
        "3 moved -4 -24 1028 772 0 0 1024 768",
        "4 music 7",
        "4 press 0xc8",
        "4 mouse x 5",
        "4 mouse y -3",
        "4 mouse wheel 120",
        "4 mouse button 3 down",
        "5 joystick 0 32768 32768 32768 32768 65535 27000 0x8001",
        "5 keyboard lost",
        "5 keyboard openfail",
        "5 mouse notacquired",
        "5 mouse acquirefail",
        "5 mouse failed",
        "6 joystick present",
        "6 joystick failed",
        "6 joystick absent",
        "4294967295 quit",
    };
    const InputScript script = EveryKind();
    // Must stop the test on a mismatch, since the loop indexes the entries by the length of the
    // expected list.
    ASSERT_EQ(script.Entries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(FormatScriptEntry(script.Entries()[i]), expected[i]) << "entry " << i;
    }
}

TEST(InputScriptTest, ReadsBackWhatItWrites) {
    const InputScript script = EveryKind();
    const std::string text = FormatInputScript(script);
    InputScript read;
    std::string error;
    ASSERT_TRUE(ParseInputScript(text, read, error)) << error;
    // Comparing entries finds a field lost in reading; comparing the text again finds one that is
    // written differently the second time.
    EXPECT_EQ(read.Entries(), script.Entries());
    EXPECT_EQ(FormatInputScript(read), text);
    EXPECT_EQ(read.LastFrame(), 4294967295u);
}

TEST(InputScriptTest, AddKeepsFramesInOrderAndEachFrameInItsOwnOrder) {
    InputScript s;
    s.Character(3, 'c');
    s.Character(1, 'a');
    s.Character(3, 'd');
    s.Character(2, 'b');
    s.Character(1, 'e');
    std::string order;
    for (const ScriptEntry& e : s.Entries()) order += static_cast<char>(e.event.character);
    // A new entry goes behind those of its own frame and before later ones: c, then ac, acd, abcd,
    // and at last e behind a.
    EXPECT_EQ(order, "aebcd");
}

TEST(InputScriptTest, ToleratesLayoutOfTheText) {
    const std::string text =
        "# a comment\r\n"
        "\r\n"
        "   \t  \n"
        "  1\tkeydown   65 30  system extended \r\n"
        "0001 char 0x61\n"
        "2 moved -1 -2 3 4\n"
        "2 MUSIC 1\n";
    InputScript read;
    std::string error;
    EXPECT_FALSE(ParseInputScript(text, read, error));
    EXPECT_EQ(error, "line 7: unknown entry \"MUSIC\"");
    InputScript expected;
    // Added through Event because Key would also add a "press" entry, which the text does not
    // contain.
    WindowEvent key;
    key.type = WindowEventType::KeyDown;
    key.virtualKey = 65;
    key.scanCode = 30;
    // The text has "system" before "extended": the reader takes the two words in either order.
    key.extended = true;
    key.system = true;
    expected.Event(1, key);
    // Leading zeros in "0001" do not matter, and 0x61 is 97, the code of 'a'.
    expected.Character(1, 'a');
    expected.Moved(2, Rect{-1, -2, 3, 4});
    // The same text without its last line, to show that everything before the refused line is
    // accepted.
    ASSERT_TRUE(ParseInputScript(text.substr(0, text.rfind("2 MUSIC")), read, error)) << error;
    EXPECT_EQ(read.Entries(), expected.Entries());
    // No final line break, and an empty script.
    ASSERT_TRUE(ParseInputScript("5 quit", read, error)) << error;
    // One entry, not four: reading replaces the script given and does not add to the three it
    // held.
    EXPECT_EQ(read.Entries().size(), 1u);
    ASSERT_TRUE(ParseInputScript("", read, error));
    EXPECT_TRUE(read.Empty());
}

// Both are std::string because some cases are put together at run time and one holds a zero byte,
// at which a plain C string would end.
struct BadScript {
    std::string text;
    std::string error;
};

TEST(InputScriptTest, RefusesBadLinesWithTheLineAndTheReason) {
    // Each case names the first thing found wrong, so the order of the checks matters: "1 a b c
    // ..." is an unknown entry, not one with too many words. Quoted words are cut to 32 characters
    // plus "...", and unprintable bytes show as "?". The zero-byte case passes its length, 14,
    // because the constructor would otherwise stop at "1 qu".
    const BadScript cases[] = {
        {"x quit", "line 1: frame \"x\" is not a number in 0..4294967295"},
        {"-1 quit", "line 1: frame \"-1\" is not a number in 0..4294967295"},
        {"4294967296 quit", "line 1: frame \"4294967296\" is not a number in 0..4294967295"},
        {"99999999999999999999999 quit",
         "line 1: frame \"99999999999999999999999\" is not a number in 0..4294967295"},
        {"1", "line 1: nothing after the frame number"},
        {"1 jump", "line 1: unknown entry \"jump\""},
        {"1 quit now", "line 1: \"quit\" takes nothing"},
        {"1 activate", "line 1: \"activate\" takes 0 or 1"},
        {"1 activate 2", "line 1: activation \"2\" is not a number in 0..1"},
        {"1 keydown 65", "line 1: \"keydown\" takes <vk> <scan> [extended] [system]"},
        {"1 keydown 256 30", "line 1: virtual key \"256\" is not a number in 0..255"},
        {"1 keyup 65 0x100", "line 1: scan code \"0x100\" is not a number in 0..255"},
        {"1 keydown 65 30 shifted", "line 1: expected \"extended\" or \"system\" once each, not \"shifted\""},
        {"1 keydown 65 30 extended extended",
         "line 1: expected \"extended\" or \"system\" once each, not \"extended\""},
        {"1 keydown 65 30 extended system x", "line 1: \"keydown\" takes <vk> <scan> [extended] [system]"},
        {"1 char 300", "line 1: character \"300\" is not a number in 0..255"},
        {"1 char 0x", "line 1: character \"0x\" is not a number in 0..255"},
        {"1 char +5", "line 1: character \"+5\" is not a number in 0..255"},
        {"1 wheel 2147483648",
         "line 1: wheel delta \"2147483648\" is not a number in -2147483648..2147483647"},
        {"1 moved 1 2 3", "line 1: \"moved\" takes <left> <top> <right> <bottom> [the client's four]"},
        {"1 moved 1 2 3 4 5", "line 1: \"moved\" takes <left> <top> <right> <bottom> [the client's four]"},
        {"1 moved 1 2 3 x 5 6 7 8", "line 1: bottom \"x\" is not a number in -2147483648..2147483647"},
        {"1 press 0x1e0", "line 1: key index \"0x1e0\" is not a number in 0..255"},
        {"1 release", "line 1: \"release\" takes <index>"},
        {"1 mouse", "line 1: \"mouse\" takes x|y|wheel <value> or button <0..3> down|up"},
        {"1 mouse z 5", "line 1: unknown mouse axis \"z\" (x, y, wheel or button)"},
        {"1 mouse x", "line 1: \"mouse\" takes x|y|wheel <value>"},
        {"1 mouse button 4 down", "line 1: button \"4\" is not a number in 0..3"},
        {"1 mouse button 1 pressed", "line 1: expected down or up, not \"pressed\""},
        {"1 mouse present", "line 1: unknown mouse result \"present\""},
        {"1 keyboard absent", "line 1: unknown keyboard result \"absent\""},
        {"1 keyboard", "line 1: \"keyboard\" takes one result"},
        {"1 joystick lost", "line 1: unknown joystick result \"lost\""},
        {"1 joystick 1 2 3",
         "line 1: \"joystick\" takes <x> <y> <z> <r> <u> <v> <pov> <buttons>, or present|absent|failed"},
        {"1 joystick 1 2 3 4 5 65536 0 0", "line 1: axis \"65536\" is not a number in 0..65535"},
        {"1 joystick 1 2 3 4 5 6 36000 0", "line 1: pov must be below 36000, or 65535 for centred"},
        {"1 joystick 1 2 3 4 5 6 0 0x10000", "line 1: buttons \"0x10000\" is not a number in 0..65535"},
        {"1 screen 0 768", "line 1: width \"0\" is not a number in 1..65535"},
        {"1 layout 0x10", "line 1: \"layout\" takes <scan> <char>"},
        {"1 autoactivate yes", "line 1: autoactivate \"yes\" is not a number in 0..1"},
        {"1 quit\n3 quit\n2 quit", "line 3: frame 2 comes after frame 3"},
        {"1 quit\n1 a b c d e f g h i j k l m", "line 2: unknown entry \"a\""},
        {"1 char 1 2 3 4 5 6 7 8 9 10 11", "line 1: \"char\" takes <code>"},
        {"# fine\n1 char \x01\xff", "line 2: character \"\?\?\" is not a number in 0..255"},
        {"1 " + std::string(600, 'q'), "line 1: longer than 512 characters"},
        {"1 " + std::string(40, 'q'), "line 1: unknown entry \"" + std::string(32, 'q') + "...\""},
        {std::string("1 quit\n1 qu\0it", 14), "line 2: unknown entry \"qu?it\""},
    };
    for (const BadScript& c : cases) {
        // Cut to 60 characters because one case is over 600 long.
        SCOPED_TRACE(c.text.substr(0, 60));
        InputScript script;
        // A marker that none of the cases contains. The case with frames 1, 3 and 2 has two good
        // lines before the bad one, and even those must not reach this script.
        script.Quit(9);
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, script, error));
        EXPECT_EQ(error, c.error);
        // A refused script leaves the one given untouched.
        ASSERT_EQ(script.Entries().size(), 1u);
        EXPECT_EQ(script.Entries()[0].frame, 9u);
    }
}

TEST(InputScriptTest, FilesRoundTripAndErrorsNameThePath) {
    test::TempFolder folder;
    const std::string path = folder.Join("run.txt");
    std::string error;
    ASSERT_TRUE(SaveInputScriptFile(path, EveryKind(), error)) << error;
    // A finished save leaves no temporary beside the file.
    EXPECT_FALSE(folder.ReadFile("run.txt.tmp").has_value());
    InputScript read;
    ASSERT_TRUE(LoadInputScriptFile(path, read, error)) << error;
    EXPECT_EQ(read.Entries(), EveryKind().Entries());

    folder.WriteFile("bad.txt", "1 quit\n2 fly\n");
    EXPECT_FALSE(LoadInputScriptFile(folder.Join("bad.txt"), read, error));
    // The reader's own message, with its line number, follows the path.
    EXPECT_EQ(error, folder.Join("bad.txt") + ": line 2: unknown entry \"fly\"");
    EXPECT_FALSE(LoadInputScriptFile(folder.Join("missing.txt"), read, error));
    // Only the start is compared, because the rest is the reason the file could not be opened.
    EXPECT_EQ(error.rfind(folder.Join("missing.txt") + ": ", 0), 0u) << error;
    // Saving does not create missing folders, and the error must name the path that failed.
    EXPECT_FALSE(SaveInputScriptFile(folder.Join("no/such/folder/run.txt"), read, error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace kov::platform
