// The HUD's text gadgets: the typed-key queue, the text entry's editing, history and completion, the
// text report's teletype lines and their timers, and text expansions typed in the entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/console_hud.h"
#include "player/hud_gadgets.h"
#include "player/text_expansions.h"
#include "player/text_gadgets.h"
#include "shell/console.h"
#include "shell/daemon.h"
#include "player/game_input.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

using namespace kov::player;

// Drives the HUD's text entry and text report through their queue and timers. Characters and
// virtual keys wait in a queue until a flush hands them to the entry, which edits its line,
// recalls history, completes names or submits on a carriage return. Posted text is split into
// lines that wait in the report and are revealed one after another as daemon passes add up time.
// Queue, gadgets, console symbols, expansions and overwrite mode are shared by the whole program,
// so the fixture builds the gadgets afresh for each test and clears what a test leaves.
constexpr int32_t kOne = 1 << 16;

class TextGadgets : public ::testing::Test {
protected:
    TextGadgets() {
        // Every character 6 pixels wide in the console font: 50 fit the report's 300 pixels.
        for (int c = 0; c < 256; ++c) world::SetMenuFontWidth(static_cast<unsigned char>(c), 6);
        // Made once the widths are set and before the gadgets that lay out text with it; the
        // destructor removes the gadgets first and the font after them.
        CreateConsoleFont();
        CreateRootGadget();
        RecreateHUDGadget();
        shell::SetTextEntryActive(true);
    }
    ~TextGadgets() override {
        shell::SetTextEntryActive(false);
        ResetHUDGadgets();
        DeleteConsoleFont();
        world::ResetMenuFontWidths();
        ResetTextExpansions();
        shell::ResetConsole();
        shell::ResetDaemons();
        world::GameState() = {};
        // Two tests press insert and end in overwrite mode, which would change how the next test's
        // typing lands.
        SetOverwriteMode(false);
    }

    // The whole text is queued before the single flush, so at most 256 characters can arrive from
    // one call. A "\r" in it submits the line.
    static void Type(const std::string& text) {
        for (char c : text) QueueTypedCharacter(c);
        FlushTypedKeysToHUD();
    }
    static void Press(int32_t virtualKey) {
        QueueTypedKey(virtualKey);
        FlushTypedKeysToHUD();
    }
    // Looked up at each call, because RecreateHUDGadget replaces the entry and the report; a
    // reference kept across it would point at a deleted gadget.
    static TextEntryGadget& Entry() { return *CurrentTextEntry(); }
    static TextReportGadget& Report() { return *CurrentTextReport(); }
    // Daemon passes of a tenth of a second each.
    static void Run(int frames) {
        // kOne / 10 rounds down to 6553, a little under a tenth of a second, which matters where a
        // test counts passes up to a limit.
        for (int i = 0; i < frames; ++i) shell::UpdateDaemons(kOne / 10);
    }
};

TEST_F(TextGadgets, The257thQueuedKeyIsDropped) {
    for (int i = 0; i < 257; ++i) QueueTypedCharacter('a');
    EXPECT_EQ(TypedKeyQueueLength(), 256);
    FlushTypedKeysToHUD();
    // Two limits apply in turn: the queue holds 256 of the 257 characters, and the entry takes 250
    // of those. The flush still empties the queue, so the surplus does not turn up later.
    EXPECT_EQ(TextEntryText(), std::string(250, 'a'));
    EXPECT_EQ(TypedKeyQueueLength(), 0);
}

TEST_F(TextGadgets, KeysTypedWhileTheEntryIsClosedNeverArrive) {
    shell::SetTextEntryActive(false);
    Type("abc");
    shell::SetTextEntryActive(true);
    // The keys were discarded, not held back: a flush with the entry open again finds nothing of
    // them.
    FlushTypedKeysToHUD();
    EXPECT_EQ(TextEntryText(), "");
    // The grave accent belongs to the key that opens and closes the entry, so it never becomes
    // text.
    Type("a`b");
    EXPECT_EQ(TextEntryText(), "ab");
}

TEST_F(TextGadgets, EditingKeys) {
    Type("abcd");
    Press(37);  // left
    // The cursor went from 4 to 3, so backspace takes the 'c' before it and leaves the cursor at
    // 2.
    Press(8);   // backspace
    EXPECT_EQ(TextEntryText(), "abd");
    EXPECT_EQ(Entry().Cursor(), 2);
    Press(36);  // home
    // Nothing stands before the cursor at the start of the line, so backspace changes nothing;
    // delete at the end, further down, is the same case.
    Press(8);
    EXPECT_EQ(TextEntryText(), "abd");
    Press(46);  // delete
    EXPECT_EQ(TextEntryText(), "bd");
    Press(35);  // end
    Press(46);
    EXPECT_EQ(TextEntryText(), "bd");
    Press(45);  // insert: overwrite mode
    Press(36);
    // Overwriting replaces the 'b' under the cursor and moves on to 1.
    Type("x");
    EXPECT_EQ(TextEntryText(), "xd");
    Press(39);  // right
    // The cursor is now at the end, where overwrite mode has nothing to replace and appends.
    Type("yz");
    EXPECT_EQ(TextEntryText(), "xdyz");
}

TEST_F(TextGadgets, The251stCharacterIsRefusedInInsertModeButOverwritesInside) {
    Type(std::string(250, 'a'));
    Type("b");
    EXPECT_EQ(TextEntryText(), std::string(250, 'a'));
    Press(36);
    Press(45);
    // Replacing a character keeps the length at 250, so the limit that refused the 'b' does not
    // apply.
    Type("c");
    EXPECT_EQ(TextEntryText(), "c" + std::string(249, 'a'));
}

TEST_F(TextGadgets, HistoryRecallsByPrefixAndWraps) {
    for (const char* line : {"alpha", "beta", "also"}) Type(std::string(line) + "\r");
    EXPECT_EQ(Entry().HistoryCount(), 3);
    // The walk goes from the newest line to the oldest, then wraps to the newest.
    const char* walk[] = {"also", "beta", "alpha", "also"};
    for (const char* expected : walk) {
        Press(38);
        EXPECT_EQ(TextEntryText(), expected);
    }
    // The other direction wraps too: from the newest line, "also", it steps to the oldest.
    Press(40);
    EXPECT_EQ(TextEntryText(), "alpha");
    // A typed prefix limits the walk to the lines that begin with it.
    Entry().Clear();
    Type("al");
    Press(38);
    EXPECT_EQ(TextEntryText(), "also");
    // The prefix stays the typed "al" although the entry now shows "also"; searching by the shown
    // text would never reach "alpha".
    Press(38);
    EXPECT_EQ(TextEntryText(), "alpha");
    Press(38);
    EXPECT_EQ(TextEntryText(), "also");
}

TEST_F(TextGadgets, TabCompletesByPrefixAndCase) {
    int32_t words[5] = {};
    shell::RegisterIntVariable(&words[0], "SAMPLE", "", 0, 1, false);
    shell::RegisterIntVariable(&words[1], "OTHER", "", 0, 1, false);
    shell::RegisterIntVariable(&words[2], "SAFE", "", 0, 1, false);
    shell::RegisterIntVariable(&words[3], "Salt", "", 0, 1, true);
    shell::RegisterIntVariable(&words[4], "sack", "", 0, 1, true);
    // Exactly five symbols means no name from elsewhere can slip into the cycle below.
    ASSERT_EQ(shell::ConsoleSymbolList().Count(), 5);
    Type("sa");
    // Names registered with true as the last argument must match in case: "sa" finds "sack" but
    // passes over "Salt". The others match in either case. Repeated tabs follow the order of
    // registration and wrap, still using the typed "sa".
    const char* expected[] = {"SAMPLE", "SAFE", "sack", "SAMPLE"};
    for (const char* name : expected) {
        Press(9);
        EXPECT_EQ(TextEntryText(), name);
    }
}

TEST_F(TextGadgets, TextExpansionReplacesTheWordBeforeTheCursor) {
    DefineTextExpansion("brb BE_RIGHT_BACK");
    Type("i brb");
    // The space triggers the replacement and is then typed itself, after the expansion.
    Type(" ");
    EXPECT_EQ(TextEntryText(), "i BE_RIGHT_BACK ");
    // Expansion words match by case, so "BRB" stays as typed.
    Type("BRB ");
    EXPECT_EQ(TextEntryText(), "i BE_RIGHT_BACK BRB ");
    // In the middle of the text, with the cursor right after the word.
    Press(36);
    Press(39);
    Press(39);
    Type("brb");
    // The word ends at the cursor even though "BE_RIGHT_BACK" follows it directly, so "brb" is
    // still found and replaced.
    Type(" ");
    EXPECT_EQ(TextEntryText(), "i BE_RIGHT_BACK BE_RIGHT_BACK BRB ");
}

TEST_F(TextGadgets, AnExpansionIsCutWhereTheLineIsFull) {
    DefineTextExpansion("x 0123456789");
    Type(std::string(244, 'a') + " x");
    Type(" ");
    // Taking out the "x" leaves 245 characters, so 5 of the expansion's 10 fit and the space that
    // triggered it finds no room.
    EXPECT_EQ(TextEntryText(), std::string(244, 'a') + " 01234");
    EXPECT_EQ(Entry().Length(), 250);
}

TEST_F(TextGadgets, LinesTypeInTurnAndTheLast20Remain) {
    for (int i = 0; i < 25; ++i) PostTextReport(("line " + std::to_string(i)).c_str());
    // The first post starts typing at once and the other 24 wait; the shown count includes both, 1
    // + 24.
    EXPECT_EQ(Report().LineCount(), 1);
    EXPECT_EQ(Report().PendingCount(), 24);
    EXPECT_EQ(ShownTextReportLines(), 25);
    // One line finishes in each tenth of a second; the panel stays up for 5 s after the last.
    Run(30);
    EXPECT_EQ(Report().LineCount(), 20);
    EXPECT_EQ(Report().PendingCount(), 0);
    EXPECT_STREQ(Report().LineAt(0).Text().GetText(), "line 5");
    EXPECT_STREQ(Report().LineAt(19).Text().GetText(), "line 24");
    Report().Update();
    EXPECT_EQ(ShownTextReportLines(), 20);
}

TEST_F(TextGadgets, ALongTextBecomesSeveralLines) {
    // 60 characters of 6 pixels: two lines.
    PostTextReport("aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa");
    EXPECT_EQ(ShownTextReportLines(), 2);
    Run(10);
    ASSERT_EQ(Report().LineCount(), 2);
    // The break falls at a space: five words make 49 characters, 294 pixels, and the sixth word
    // moves down whole.
    EXPECT_STREQ(Report().LineAt(1).Text().GetText(), "aaaaaaaaa");
}

TEST_F(TextGadgets, A300PixelLineIsShownAfterAbout25Milliseconds) {
    // 43 characters of 6 pixels with a pixel between each: 300 pixels.
    PostTextReport(std::string(43, 'a').c_str());
    shell::UpdateDaemons(kOne / 50);  // 20 ms
    EXPECT_FALSE(Report().LineAt(0).IsFinished());
    shell::UpdateDaemons(kOne / 100);  // 30 ms
    EXPECT_TRUE(Report().LineAt(0).IsFinished());
    // At 300 pixels in about 25 ms, 20 ms reveal some 240. 30 ms would reveal some 360, so the
    // width must stop at the line's own 300.
    EXPECT_EQ(Report().LineAt(0).RevealedWidth(), 300 << 16);
}

TEST_F(TextGadgets, AnEmptyLineFinishesAtOnceAndStartsTheNext) {
    PostTextReport("");
    PostTextReport("next");
    EXPECT_EQ(Report().PendingCount(), 1);
    // The smallest possible time step is enough, since an empty line has no width to reveal, and
    // the same pass brings in the next line.
    shell::UpdateDaemons(1);
    EXPECT_TRUE(Report().LineAt(0).IsFinished());
    EXPECT_EQ(Report().LineCount(), 2);
    EXPECT_EQ(Report().PendingCount(), 0);
}

TEST_F(TextGadgets, AFloodOfLinesKeepsTheWaitingQueueBounded) {
    for (int i = 0; i < 2000; ++i) PostTextReport("flood");
    EXPECT_LE(Report().PendingCount(), TextReportGadget::kMaxPendingLines);
    Run(300);
    EXPECT_EQ(Report().LineCount(), 20);
    Report().Update();
    EXPECT_LE(ShownTextReportLines(), 20);
}

TEST_F(TextGadgets, ReportIsDeletedWhileItsLinesType) {
    for (int i = 0; i < 30; ++i) PostTextReport("typing");
    Run(3);
    RecreateHUDGadget();
    // These passes would reach deleted lines if deletion left their timers among the daemons.
    Run(3);
    EXPECT_EQ(ShownTextReportLines(), 0);
    EXPECT_EQ(Report().LineCount(), 0);
}

TEST_F(TextGadgets, ALineTypesWithItsSoundAndADeletedLineStopsIt) {
    sound::StartSoundSystemForTesting();
    PostTextReport(std::string(40, 'a').c_str());
    PostTextReport("second");
    const int32_t channel = Report().LineAt(0).TypingSound();
    ASSERT_GE(channel, 0);
    EXPECT_EQ(sound::GetSoundChannel(channel)->soundIndex, 56);
    // A full second still finishes just one line; the next has started but is not yet revealed.
    shell::UpdateDaemons(kOne);
    // Finished: its sound stopped; the next line types with its own.
    EXPECT_EQ(Report().LineAt(0).TypingSound(), -1);
    const int32_t next = Report().LineAt(1).TypingSound();
    ASSERT_GE(next, 0);
    // The channel number was taken beforehand, because the line that owns it goes with the old
    // gadget.
    RecreateHUDGadget();
    EXPECT_EQ(sound::GetSoundChannel(next)->handle, nullptr);
    sound::ResetSoundServices();
}

TEST_F(TextGadgets, ClosingTheEntryHidesTheLines) {
    PostTextReport("one");
    Run(2);
    EXPECT_EQ(Report().VerticalOffsetTarget(), 0);
    shell::SetTextEntryActive(false);
    HideTextReport();
    EXPECT_EQ(ShownTextReportLines(), 0);
    // Hidden, the panel is moved by the height of the 20 lines it can hold; shown, its offset is
    // 0.
    EXPECT_EQ(Report().VerticalOffsetTarget(), -20 * ConsoleFont::kHeight);
}

TEST_F(TextGadgets, TheHideCountdownFiresWhenNoLineArrives) {
    shell::SetTextEntryActive(false);
    EXPECT_TRUE(Report().HideCountdownRunning());
    // The countdown is 5 s, 327680 in 16.16. 50 passes of 6553 add up to 327650, just short, so
    // the 51st is needed.
    Run(51);
    EXPECT_FALSE(Report().HideCountdownRunning());
    EXPECT_EQ(Report().VerticalOffsetTarget(), -20 * ConsoleFont::kHeight);
}

TEST_F(TextGadgets, PostingWithoutAHUDGadgetDoesNothing) {
    ResetHUDGadgets();
    // The root gadget is back but no HUD gadget hangs from it, so the post has no report to go to.
    CreateRootGadget();
    PostTextReport("lost");
    EXPECT_TRUE(TextReportLines().empty());
    EXPECT_FALSE(HasHUDGadget());
}

TEST_F(TextGadgets, TheHUDGadgetIsMadeWhileFramesAreSkipped) {
    // Set before the gadget is rebuilt, so the frame skip is in force at the moment of creation.
    world::GameState().FrameSkip = 2;
    RecreateHUDGadget();
    ASSERT_TRUE(HasHUDGadget());
    PostTextReport("kept");
    EXPECT_EQ(TextReportLines(), std::vector<std::string>{"kept"});
}

TEST_F(TextGadgets, ChatKeysStartTheLine) {
    shell::SetTextEntryActive(false);
    BeginSaySpeciesCommandEntry();
    EXPECT_TRUE(shell::IsTextEntryActive());
    EXPECT_EQ(TextEntryText(), "SAY_SPECIES ");
    // The cursor stands after the trailing space, 11 + 1, so the message can be typed straight on.
    EXPECT_EQ(Entry().Cursor(), 12);
}

TEST_F(TextGadgets, ALineThatRebuildsTheHUDLeavesTheRestOfTheKeysUnread) {
    shell::RegisterCommand("RESTART", "", [] { RecreateHUDGadget(); }, false);
    // The carriage return runs the command in the middle of the flush and replaces the very entry
    // that is reading the keys. The flush must stop there, and "more" is dropped instead of
    // reaching the new entry.
    Type("RESTART\rmore");
    ASSERT_TRUE(HasHUDGadget());
    EXPECT_EQ(TextEntryText(), "");
    EXPECT_EQ(TypedKeyQueueLength(), 0);
    Type("next");
    EXPECT_EQ(TextEntryText(), "next");
}

TEST_F(TextGadgets, TheConsoleKeyOpensAndClosesTheEntry) {
    shell::SetTextEntryActive(false);
    shell::SetKeyStateForTesting(shell::KeyGrave, true, true);
    ReadPlayerGameInput(nullptr);
    EXPECT_TRUE(shell::IsTextEntryActive());
    // Still down but not newly pressed: a held key must not toggle the entry again on each frame.
    shell::SetKeyStateForTesting(shell::KeyGrave, true, false);
    ReadPlayerGameInput(nullptr);
    EXPECT_TRUE(shell::IsTextEntryActive());
    shell::SetKeyStateForTesting(shell::KeyGrave, true, true);
    ReadPlayerGameInput(nullptr);
    EXPECT_FALSE(shell::IsTextEntryActive());
    // The fixture does not reset the key table, so the key is released here.
    shell::SetKeyStateForTesting(shell::KeyGrave, false, false);
}

TEST_F(TextGadgets, TheEntryPanelHoldsAFullLine) {
    // 250 characters of 6 pixels wrap after every 48 (the pen stops 15 short of the edge).
    Type(std::string(250, 'a'));
    // Five lines of 48 hold 240 characters, and the last 10 need a sixth.
    EXPECT_EQ(Entry().PanelLines(), 6);
}

}  // namespace
}  // namespace kov::test
