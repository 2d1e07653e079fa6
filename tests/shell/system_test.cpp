/*
 * Checks the shell's start-up, shut-down, mode switches, input order and on-screen text on a
 * scripted platform, together with the gamma, palette and processor arithmetic beneath them. The
 * text tests queue characters, flush them and read back what was drawn. The order tests switch on
 * the service call log, run an operation and compare the whole list of logged names, so an added,
 * missing or moved call fails them. Much of the state is global, so fixtures and loose tests reset
 * it around their work.
 */
#include "shell/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/display.h"
#include "render/image_iff.h"
#include "render/render_test_seam.h"
#include "shell/core/call_log.h"
#include "shell/core/gamma.h"
#include "shell/core/maths.h"
#include "shell/game_console.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "tests/shell/window_test_support.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"

namespace kov::shell {
namespace {

// The print queue, the cursor and the screen size are global. They are reset before a test as well
// as after it, because some tests narrow or widen the screen while the edge checks count on the
// default size.
class Textprint : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSystem();
        render::ResetDisplay();
    }
    void TearDown() override {
        ResetSystem();
        render::ResetDisplay();
    }
};

TEST_F(Textprint, QueueHoldsTwoThousandCharactersAndDropsTheRestAsTextLost) {
    // Position and letter repeat with periods 600 and 26, so the pair first recurs after 7800
    // characters. Within one full queue the pair is therefore unique, and a lost, doubled or
    // swapped entry shows up in the comparison after the flush.
    for (int i = 0; i < kTextprintQueueSize; ++i)
        QueueTextprintChar(i % 600, 20, static_cast<char>('A' + i % 26));
    EXPECT_EQ(TextprintQueueLength(), kTextprintQueueSize);
    EXPECT_FALSE(TextprintTextLost());

    // One character too many. Had it overwritten the last slot, entry 1999 would be 'Z' at x 0
    // instead of 'X' at x 199; had it wrapped round to the first, entry 0 would no longer be 'A'.
    QueueTextprintChar(0, 20, 'Z');
    EXPECT_EQ(TextprintQueueLength(), kTextprintQueueSize);
    EXPECT_TRUE(TextprintTextLost());

    FlushTextprintBuffer();
    const std::vector<render::DrawnTextprintChar> drawn = render::TakeDrawnTextprintChars();
    // Stops the test on a wrong count, since the loop below indexes the drawn list up to the full
    // queue size.
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kTextprintQueueSize));
    for (int i = 0; i < kTextprintQueueSize; ++i) {
        EXPECT_EQ(drawn[static_cast<size_t>(i)].character, static_cast<char>('A' + i % 26));
        EXPECT_EQ(drawn[static_cast<size_t>(i)].x, i % 600);
    }
    // The flush clears the lost-text flag as well as the queue, so a loss is reported for one
    // frame's text and does not stick.
    EXPECT_EQ(TextprintQueueLength(), 0);
    EXPECT_FALSE(TextprintTextLost());

    // A flush empties the queue, so the next frame has its whole 2000 again.
    QueueTextprintChar(0, 20, 'x');
    EXPECT_EQ(TextprintQueueLength(), 1);
    EXPECT_FALSE(TextprintTextLost());
}

TEST_F(Textprint, OnlyRowsOnTheScreenAreQueued) {
    // 480 lines: the bottom edge is 470.
    EXPECT_EQ(GetTextprintBottomEdge(), 470);
    // The right edge is the screen width less 8, the same rule that gives 56 on the 64-pixel
    // screen further down; the bottom edge is the height less 10.
    EXPECT_EQ(GetTextprintRightEdge(), 632);
    // Both ends of the range are inclusive: 0 and 470 are queued, while their neighbours -1 and
    // 471 are not.
    const struct {
        int32_t y;
        bool queued;
    } rows[] = {{-1, false}, {0, true}, {470, true}, {471, false}, {100000, false}};
    for (const auto& row : rows) {
        // Clears the queue and the lost-text flag between rows. Without it the refusal of row -1
        // would still be flagged when row 0 is checked.
        InitialiseTextprint();
        QueueTextprintChar(5, row.y, 'q');
        EXPECT_EQ(TextprintQueueLength(), row.queued ? 1 : 0) << row.y;
        // A character refused for its row counts as lost text, just like one refused by a full
        // queue.
        EXPECT_EQ(TextprintTextLost(), !row.queued) << row.y;
    }
}

TEST_F(Textprint, ALineLongerThanAHundredCharactersIsCut) {
    // Even the hundred characters that survive the cut take 800 pixels, which would pass the
    // default right edge of 632 and add a break.
    render::SetScreenSize(4000, 480);  // wide enough that nothing wraps
    const std::string line(150, 'a');
    // The return value is the number of line breaks made, not the number of characters printed.
    EXPECT_EQ(textprint("%s", line.c_str()), 0);
    EXPECT_EQ(TextprintQueueLength(), kTextprintLineLength);
    // The cursor stops after the last character kept, at 100 * 8 = 800, so a following print
    // continues there and leaves no gap for the fifty that were cut.
    EXPECT_EQ(TextprintPosition().x, kTextprintLineLength * TextprintCharWidth('a'));
    // Cutting a long line is silent: the lost-text flag reports characters refused by the queue,
    // not those dropped here.
    EXPECT_FALSE(TextprintTextLost());
}

// A drawn character reduced to the three values the layout tables state.
struct Placed {
    char character;
    int32_t x;
    int32_t y;
};

// The characters queued, in order, as the flush draws them.
std::vector<Placed> FlushAndTake() {
    // The characters reach the drawn list through the flush, so it has to come before the list is
    // taken.
    FlushTextprintBuffer();
    std::vector<Placed> placed;
    for (const render::DrawnTextprintChar& c : render::TakeDrawnTextprintChars())
        placed.push_back({c.character, c.x, c.y});
    return placed;
}

// The edge is tested after a character has been placed. Seven 'a's end at 56, which is not past
// the edge, so nothing breaks; the eighth is still drawn at 56, moves the cursor to 64 and causes
// the break. A break adds 15 to y.
TEST_F(Textprint, LayOutWrapsPastTheRightEdgeAndAtNewlines) {
    // 64 pixels wide: the right edge is 56; 'a' and 'b' are 8 wide.
    render::SetScreenSize(64, 480);
    const struct {
        const char* what;
        int32_t x, y;
        bool wrapAtZero;
        const char* text;
        // Counts wraps and newlines together. In "aaab\nb" from x 40 the third 'a' passes the edge
        // and the newline adds a second break.
        int breaks;
        std::vector<Placed> placed;
        int32_t endX, endY;
    } cases[] = {
        {"fits exactly up to the edge",
         0,
         0,
         true,
         "aaaaaaa",
         0,
         {{'a', 0, 0}, {'a', 8, 0}, {'a', 16, 0}, {'a', 24, 0}, {'a', 32, 0}, {'a', 40, 0}, {'a', 48, 0}},
         56,
         0},
        {"passing the edge breaks after the character",
         0,
         0,
         true,
         "aaaaaaaab",
         1,
         {{'a', 0, 0},
          {'a', 8, 0},
          {'a', 16, 0},
          {'a', 24, 0},
          {'a', 32, 0},
          {'a', 40, 0},
          {'a', 48, 0},
          {'a', 56, 0},
          {'b', 0, 15}},
         8,
         15},
        {"newlines break and are not drawn",
         0,
         30,
         true,
         "ab\n\nb",
         2,
         {{'a', 0, 30}, {'b', 8, 30}, {'b', 0, 60}},
         8,
         60},
        {"wrapped lines start at the given x",
         40,
         0,
         false,
         "aaab\nb",
         2,
         {{'a', 40, 0}, {'a', 48, 0}, {'a', 56, 0}, {'b', 40, 15}, {'b', 40, 30}},
         48,
         30},
        {"or at zero",
         40,
         0,
         true,
         "aaab",
         1,
         {{'a', 40, 0}, {'a', 48, 0}, {'a', 56, 0}, {'b', 0, 15}},
         8,
         15},
    };
    for (const auto& c : cases) {
        InitialiseTextprint();
        int breaks = 0;
        if (c.wrapAtZero) {
            // textprint lays out from the cursor and always wraps to x = 0.
            SetTextprintPosition(c.x, c.y);
            breaks = textprint("%s", c.text);
        } else {
            // Laying out a line with a wrap to its own start x needs the direct call, which takes
            // its text from the line buffer filled here and its start from the arguments instead
            // of the cursor.
            SetTextprintLineForTesting(c.text);
            breaks = LayOutTextprintLine(c.x, c.y, false);
        }
        const std::vector<Placed> placed = FlushAndTake();
        EXPECT_EQ(breaks, c.breaks) << c.what;
        // Must stop on a mismatch: the loop below indexes the expected list by the size of the
        // drawn one.
        ASSERT_EQ(placed.size(), c.placed.size()) << c.what;
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].character, c.placed[i].character) << c.what << " " << i;
            EXPECT_EQ(placed[i].x, c.placed[i].x) << c.what << " " << i;
            EXPECT_EQ(placed[i].y, c.placed[i].y) << c.what << " " << i;
        }
        // The cursor is left after the last character, on the line it was drawn on, whichever of
        // the two routes laid out the text.
        EXPECT_EQ(TextprintPosition().x, c.endX) << c.what;
        EXPECT_EQ(TextprintPosition().y, c.endY) << c.what;
    }
}

// "ab" fills x 0 and 8, so the '7' lands at 16 without any position being given. The reset then
// sends 'c' back to the top left corner, over the 'a'.
TEST_F(Textprint, SuccessivePrintsContinueAtTheCursorUntilItIsReset) {
    textprint("ab");
    textprint("%d", 7);
    ResetTextprintPosition();
    textprint("c");
    const std::vector<Placed> placed = FlushAndTake();
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[2].character, '7');
    EXPECT_EQ(placed[2].x, 2 * TextprintCharWidth('a'));
    EXPECT_EQ(placed[3].x, 0);
    EXPECT_EQ(placed[3].y, 0);
}

// The two halves of the final sum are truncated separately, which is why exact entries are tested.
// For gamma 128, entry 128: x is 32896, y is 32895, and the terms come to 64 and 63, giving 127
// instead of 128.
TEST(Gamma, EntriesAreTheFixedPointCurveExactly) {
    // Entry i of setting g, worked by hand in 16.16 with truncating products: x = (i << 16) / 255,
    // y = x*x + 2x(1 - x) * (g << 8), entry = y*y / 256 + 2y(1 - y) * g, clamped to 0..255.
    struct Row {
        int32_t gamma;
        int i;
        int entry;
    };
    // 128 is the identity but for the truncations (128 comes out one short); the top works out at 256
    // for every setting and is clamped.
    const Row rows[] = {
        {128, 1, 0},   {128, 32, 32},   {128, 64, 64},   {128, 128, 127}, {128, 192, 192}, {128, 254, 254},
        {0, 1, 0},     {0, 64, 1},      {0, 100, 6},     {0, 128, 16},    {0, 192, 82},    {0, 254, 251},
        {64, 32, 9},   {64, 64, 22},    {64, 128, 66},   {64, 160, 97},   {64, 224, 192},  {64, 254, 252},
        {200, 1, 2},   {200, 32, 68},   {200, 100, 169}, {200, 128, 196}, {200, 224, 248}, {200, 254, 255},
        {255, 1, 3},   {255, 32, 105},  {255, 64, 173},  {255, 128, 238}, {255, 160, 250}, {255, 192, 253},
        {0, 255, 255}, {128, 255, 255}, {255, 255, 255}, {0, 0, 0},       {255, 0, 0},
    };
    ResetSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "gamma " << row.gamma << " entry " << row.i);
        // Setting the level rebuilds the whole table at once, so the entry can be read straight
        // afterwards.
        SetGammaLevel(row.gamma);
        EXPECT_EQ(GammaSetting(), row.gamma);
        EXPECT_EQ(GammaTable()[static_cast<size_t>(row.i)], row.entry);
    }
    ResetSystem();
}

TEST(Gamma, TheTableStartsNeutralAndRisesForEverySetting) {
    ResetSystem();
    // A copy, not a reference: if the table is rebuilt in place, a reference would compare it with
    // itself and the next check would prove nothing.
    const std::array<uint8_t, 256> neutral = GammaTable();
    SetGammaLevel(kNeutralGamma);
    EXPECT_EQ(GammaTable(), neutral);
    for (int gamma : {0, 64, 128, 200, 255}) {
        SCOPED_TRACE(gamma);
        SetGammaLevel(gamma);
        // In the comparison below, adding 1 promotes the byte to int, so an entry of 255 becomes
        // 256 and does not wrap to 0.
        const std::array<uint8_t, 256>& table = GammaTable();
        // Rising, but for the step of one that the truncations can take back near the top.
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(table[static_cast<size_t>(i)] + 1, table[static_cast<size_t>(i - 1)]) << i;
    }
    ResetSystem();
}

// Components are multiplied by 4, so the top value 63 becomes 252 and not 255. The count of 2 is
// in palette entries: six source bytes grow to eight, with the given fourth byte closing both
// entries.
TEST(Palette, SixBitComponentsBecomeEightBitWithTheFourthByte) {
    const uint8_t source[] = {0, 1, 63, 32, 16, 8};
    uint8_t destination[8] = {};
    ExpandPalette6To8(source, destination, 2, 0x7F);
    const uint8_t expected[] = {0, 4, 252, 0x7F, 128, 64, 32, 0x7F};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(destination[i], expected[i]) << i;
}

TEST(Processor, TypeFromTheSystemsProcessorAndMmx) {
    // MMX decides the type only for a 586, giving 4 with it and 2 without; the 486 row has MMX and
    // stays at 1. Systems outside the three named ones, even 0, come out as 6.
    const struct {
        int32_t system;
        bool mmx;
        int32_t type;
    } cases[] = {{386, false, 0}, {486, true, 1},  {586, true, 4}, {586, false, 2},
                 {686, false, 6}, {8664, true, 6}, {0, false, 6}};
    // The system's answer comes from the platform's host.
    test::ScopedHeadlessPlatform platform;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.system << (c.mmx ? " with MMX" : ""));
        EXPECT_EQ(ProcessorTypeFrom(c.system, c.mmx), c.type);
        platform.host.SetProcessor({c.system, c.mmx});
        EXPECT_EQ(GetProcessorType(), c.type);
        // The flag follows the processor type, not the host's own MMX answer: the 486 row reports
        // MMX and leaves the flag off, while the 686 row reports none and turns it on.
        EXPECT_EQ(MmxFlag(), c.type == 4 || c.type == 5 || c.type == 6);
    }
    ResetSystem();
}

// A toggle depends on the in-game menu being closed and is observed through the sound counters, so
// both are put into a known state and sound playing is switched on.
class TextEntryToggle : public ::testing::Test {
protected:
    void SetUp() override {
        ResetKeyTables();
        sound::ResetSoundServices();
        world::CloseInGameMenu();
        sound::SetSoundPlayEnabled(1);
    }
    void TearDown() override {
        ResetKeyTables();
        sound::ResetSoundServices();
        world::CloseInGameMenu();
    }
};

TEST_F(TextEntryToggle, OpensWithSound104AndClosesWithSound105DroppingThePendingReport) {
    EnableServiceCallLog(true);
    // Discards whatever has been logged so far, so that the lists below hold the toggle's calls
    // alone.
    TakeServiceCalls();
    ToggleTextEntry();
    EXPECT_TRUE(IsTextEntryActive());
    EXPECT_EQ(sound::CountSoundsPlayed(), 1);
    EXPECT_EQ(sound::LastSoundPlayed(), 104);
    EXPECT_EQ(TakeServiceCalls(), std::vector<std::string>{"Sound_Play"});
    ToggleTextEntry();
    EXPECT_TRUE(IsTextEntryInactive());
    EXPECT_EQ(sound::CountSoundsPlayed(), 2);
    EXPECT_EQ(sound::LastSoundPlayed(), 105);
    // Closing logs the flush of the pending report after the sound. Opening logged the sound
    // alone, so the flush belongs to the closing half.
    EXPECT_EQ(TakeServiceCalls(), (std::vector<std::string>{"Sound_Play", "FlushPendingTextReport"}));
    EnableServiceCallLog(false);
}

TEST_F(TextEntryToggle, DoesNothingWhileTheInGameMenuIsOpen) {
    // The blocked toggle must leave no trace at all: no state change, no sound and no logged call.
    // The fixture closes the menu again afterwards.
    world::OpenInGameMenu();
    EnableServiceCallLog(true);
    TakeServiceCalls();
    ToggleTextEntry();
    EXPECT_FALSE(IsTextEntryActive());
    EXPECT_EQ(sound::CountSoundsPlayed(), 0);
    EXPECT_TRUE(TakeServiceCalls().empty());
    EnableServiceCallLog(false);
}

class PlatformStart : public test::ScriptedWindowTest {};
using PlatformStartDeathTest = PlatformStart;

TEST_F(PlatformStart, InitialiseSystemStartsEverythingInOrder) {
    // A held key and a moved cursor are planted before the start, so the zeros checked at the end
    // prove that start-up cleared them and not that they were untouched.
    SetKeyStateForTesting(KeyA, true, true);
    SetTextprintPosition(30, 40);
    SetWindowed(1);
    EnableServiceCallLog(true);
    InitialiseSystem(nullptr, kShowNormal);
    const std::vector<std::string> expected = {
        "GetProcessorType",         "CreateDirectDrawObject",
        "ProbeDirect3DDevice",      "DecideVideoMemoryBackBuffer",
        "InitialiseWindow",         "InitialiseDirectInput",
        "InitialiseDirectKeyboard", "InitialiseDirectMouse",
        "InitialiseJoystick",       "InitialiseTextprint",
    };
    EXPECT_EQ(TakeServiceCalls(), expected);

    EXPECT_TRUE(render::DirectDrawObjectExists());
    // The surfaces come with the video mode.
    EXPECT_EQ(render::lpDDSPrimary(), nullptr);
    EXPECT_TRUE(GameWindowExists());
    EXPECT_TRUE(input.KeyboardOpen());
    EXPECT_TRUE(input.KeyboardAcquired());
    EXPECT_TRUE(input.MouseOpen());
    EXPECT_EQ(KeyDownTable()[KeyA], 0);
    EXPECT_EQ(TextprintPosition().x, 0);
    EXPECT_EQ(TextprintPosition().y, 0);
    EXPECT_EQ(PlatformWindowed(), 1);
    EXPECT_EQ(PlatformVideoModeKind(), render::GetVideoSettings().modeKind);
    // Start-up also has to fill the trigonometry tables. Angles count 1024 to a right angle, and
    // the result is 16.16 fixed point, where 65536 is 1.0.
    EXPECT_NEAR(GetOneOverSin(1024), 65536, 1);  // 1/sin of a right angle
}

TEST_F(PlatformStartDeathTest, NoDirectDrawObjectEndsTheProgram) {
    EXPECT_EXIT(
        {
            render::FailDirectDrawCreationForTesting(true);
            InitialiseSystem();
        },
        ::testing::ExitedWithCode(kExitDirectDrawCreate & 0xFF), "");
}

TEST_F(PlatformStartDeathTest, NoWindowEndsTheProgramWithAMessage) {
    EXPECT_EXIT(
        {
            window.FailNextCreate();
            InitialiseSystem();
        },
        ::testing::ExitedWithCode(1), "Could not create the game window");
}

TEST_F(PlatformStartDeathTest, ExitSystemReportsTheImageFilesObjectsStillAlive) {
    // A clean exit leaves the table following objects.
    StartSystem(1);
    ExitSystem();
    // Compares against a starting count, because this first part runs in the test process, where
    // other objects may be alive.
    const int32_t before = render::IffLiveObjects();
    auto* chunk = new render::IffRawChunk;
    EXPECT_EQ(render::IffLiveObjects(), before + 1);
    chunk->Release();
    // The child leaks one chunk across the exit, which prints the report, and releases it
    // afterwards. Exit code 0 then shows that the report neither freed the object nor stopped the
    // count from following it.
    EXPECT_EXIT(
        {
            StartSystem(1);
            auto* leaked = new render::IffRawChunk;
            ExitSystem();
            leaked->Release();
            std::exit(render::IffLiveObjects() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Memory Leaks!(.|\n)*Number of Objects: 1\nNumber of References: 1");
}

TEST_F(PlatformStart, ExitSystemReleasesInOrder) {
    // The full-screen window goes with the display and sound objects and asks the program to quit.
    for (const int32_t windowed : {1, 0}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        ResetShell();
        StartSystem(windowed);
        EnableServiceCallLog(true);
        ExitSystem();
        std::vector<std::string> expected = {"UnloadHUDRifs", "ReleaseAllDirectXObjects", "DeallocateAllImages",
                                             "DestroyGameWindow"};
        if (!windowed) {
            expected.insert(expected.end(),
                            {"ReleaseAllDirectXObjects", "DeallocateAllImages", "SoundSys_ReleaseDirectSound"});
        }
        EXPECT_EQ(TakeServiceCalls(), expected);
        EXPECT_FALSE(render::DirectDrawObjectExists());
        EXPECT_FALSE(window.IsOpen());
        EXPECT_FALSE(input.KeyboardOpen());
        // Leaving full screen asks the program to quit; leaving a window does not.
        EXPECT_EQ(QuitRequested(), windowed == 0);
        // Without a window nothing more goes.
        TakeServiceCalls();
        DestroyGameWindow();
        EXPECT_TRUE(TakeServiceCalls().empty());
    }
}

TEST_F(PlatformStart, ChangeDisplayModeRecreatesTheWindowOnlyWhenTheWindowedFlagChanges) {
    StartSystem(1);
    const struct {
        int32_t windowed;
        bool recreated;
    } rows[] = {{1, false}, {0, true}, {0, false}, {1, true}};
    for (const auto& row : rows) {
        EnableServiceCallLog(true);
        TakeServiceCalls();
        // The window's call list keeps growing through the loop, so creations are counted before
        // and after the switch and compared as a difference.
        const size_t creates = std::count_if(window.Calls().begin(), window.Calls().end(),
                                             [](const std::string& c) { return c.rfind("Create", 0) == 0; });
        EXPECT_TRUE(ChangeDisplayMode(nullptr, kShowNormal, 4, row.windowed, 7, 1, 0, 2)) << row.windowed;
        std::vector<std::string> expected = {"DeallocateAllImages", "ReleaseDirect3DNotDD", "DeallocateAllImages",
                                             "finiObjectsExceptDD"};
        // The old window goes before the DirectDraw object is changed and the new one comes after
        // it; both steps are missing when the flag stays the same.
        if (row.recreated) expected.push_back("DestroyGameWindowForModeChange");
        expected.push_back("ChangeDirectDrawObject");
        if (row.recreated) expected.push_back("InitialiseWindow");
        expected.push_back("SetUpVideoMode");
        expected.push_back("LoadShapeTextures");
        expected.push_back("DeallocateAllImages");
        EXPECT_EQ(TakeServiceCalls(), expected) << row.windowed;
        const size_t createsAfter =
            std::count_if(window.Calls().begin(), window.Calls().end(),
                          [](const std::string& c) { return c.rfind("Create", 0) == 0; });
        EXPECT_EQ(createsAfter - creates, row.recreated ? 1u : 0u) << row.windowed;
        EXPECT_TRUE(GameWindowExists());
        EXPECT_EQ(render::GetVideoSettings().windowed, row.windowed);
        EXPECT_EQ(render::GetVideoSettings().modeKind, 4);
        EXPECT_EQ(render::GetVideoSettings().further, (std::array<int32_t, 4>{7, 1, 0, 2}));
        EXPECT_EQ(PlatformWindowed(), row.windowed);
        EXPECT_EQ(PlatformVideoModeKind(), 4);
        // Nothing of the switch asks the program to end.
        PumpWindowsMessages();
        EXPECT_FALSE(QuitRequested());
        EXPECT_TRUE(input.KeyboardOpen());
    }
    // The last row left the game windowed, so asking for full screen needs a new window. With an
    // unchanged flag no creation would happen and the planted failure would not be met.
    window.FailNextCreate();
    EXPECT_FALSE(ChangeDisplayMode(nullptr, kShowNormal, 4, 0, 0, 1, 0, 0));
}

TEST_F(PlatformStart, ReadUserInputReadsMouseJoystickThenKeyboard) {
    // The keyboard read folds in this frame's mouse buttons: the mouse must be read first.
    script.MouseButton(1, 0, true);
    window.SetScript(script);
    StartSystem(1);
    PumpWindowsMessages();
    ReadUserInput();
    EXPECT_EQ(KeyDownTable()[KeyMouseLeft], 1);
    // Down and pressed in the very first read. With the keyboard read ahead of the mouse, the
    // button would be missing here.
    EXPECT_EQ(KeyPressedTable()[KeyMouseLeft], 1);
}

TEST_F(PlatformStart, WaitForReturnKeyDoesNotCountAsFrameTime) {
    script.Key(3, platform::VirtualKey::Return, 0x1C, true);
    window.SetScript(script);
    StartSystem(1);
    ResetFrameCounter();
    clock.Advance(30);
    textprint("paused");
    const int32_t flips = render::FlipCount();
    // The wait polls every 10 ms of the clock until Return comes in frame 3.
    WaitForReturnKey();
    // The first two pumps find no Return and are followed by a sleep of 10 ms; the third finds it
    // and ends the wait without another sleep.
    EXPECT_EQ(window.Frame(), 3u);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{10, 10}));
    EXPECT_EQ(render::FlipCount(), flips + 1);
    EXPECT_EQ(TextprintQueueLength(), 0);
    EXPECT_EQ(render::TakeDrawnTextprintChars().size(), 6u);
    clock.Advance(10);
    UpdateFrameCounter();
    // The measured frame is the 30 ms before the wait plus the 10 ms after it, giving 25. If the
    // 20 ms of waiting counted, the result would be 1000 / 60, or 16.
    EXPECT_EQ(FramesPerSecond(), 1000 / 40);
}

TEST_F(PlatformStart, WaitForReturnKeyEndsWhenTheProgramIsAskedToQuit) {
    script.Quit(2);
    window.SetScript(script);
    StartSystem(1);
    WaitForReturnKey();
    // The wait ends but leaves the quit request standing, so the caller can still see it.
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(window.Frame(), 2u);
}

}  // namespace
}  // namespace kov::shell
