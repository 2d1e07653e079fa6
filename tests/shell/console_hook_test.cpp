// The console's hooks into the game's flow, batch files, the console font and the console log.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/shell/console_test_support.h"
#include "world/game_options.h"

namespace kov::test {
namespace {

std::vector<std::string> calls;

void SayHandler(const char* text) { calls.push_back(text); }
void BlankHandler(const char* text) { calls.push_back(std::string("BLANK:") + text); }
void RemoveStartupHandler() { platform::Files().Remove("STARTUP.CFG"); }

class HookTest : public ConsoleTest {
protected:
    HookTest() {
        calls.clear();
        shell::RegisterIntVariable(&crouchMode, "CROUCHMODE", "0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE", 0, 1,
                                   false);
        shell::RegisterCommandWithStringArg("SAY", "BROADCAST MESSAGE", &SayHandler, false);
    }

    int32_t crouchMode = 0;
};

struct BatchCase {
    const char* name;
    std::string contents;
    std::vector<std::string> calls;
    int32_t crouchMode;
};

TEST_F(HookTest, BatchFileLines) {
    const std::string longLine = "say " + std::string(400, 'x');
    const BatchCase cases[] = {
        // Upper-cased, so the case-sensitive assignment matches a line typed in lower case.
        {"lower case", "crouchmode 1\n", {}, 1},
        {"comments", "#SAY NO\nSAY YES\n#\n", {"YES"}, 0},
        {"last line without newline", "SAY ONE\nSAY TWO", {"ONE", "TWO"}, 0},
        {"CR-LF", "SAY ONE\r\nCROUCHMODE 1\r\nSAY TWO\r\n", {"ONE", "TWO"}, 1},
        {"CR-LF last line", "SAY ONE\r", {"ONE"}, 0},
        {"only the last CR goes", "SAY A\rB\r\r\n", {"A\rB\r"}, 0},
        {"cut at 300", longLine + "\nSAY NEXT\n", {std::string(296, 'X'), "NEXT"}, 0},
        {"accented letters stay", "say caf\xe9\n", {"CAF\xe9"}, 0},
        {"empty", "", {}, 0},
        {"blank lines", "\n\n\r\n", {}, 0},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        crouchMode = 0;
        platform.files.AddFile("STARTUP.CFG", c.contents);
        EXPECT_TRUE(shell::RunBatchFile("STARTUP.CFG"));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(crouchMode, c.crouchMode);
        const std::vector<std::string> output = TakeOutput();
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output.front(), "EXECUTING BATCH FILE STARTUP.CFG");
    }
}

TEST_F(HookTest, LinesWithSpacesBeforeTheHashAreRun) {
    // A command with an empty name takes every line that starts with a space.
    shell::RegisterCommandWithStringArg("", "", &BlankHandler, false);
    platform.files.AddFile("STARTUP.CFG", "  #NOT A COMMENT\n#COMMENT");
    shell::RunBatchFile("STARTUP.CFG");
    EXPECT_EQ(calls, std::vector<std::string>{"BLANK: #NOT A COMMENT"});
}

TEST_F(HookTest, AllLinesAreReadBeforeAnyRuns) {
    shell::RegisterCommand("REMOVEIT", "", &RemoveStartupHandler, false);
    platform.files.AddFile("STARTUP.CFG", "REMOVEIT\nSAY AFTER\n");
    EXPECT_TRUE(shell::RunBatchFile("STARTUP.CFG"));
    EXPECT_FALSE(platform.files.Contents("STARTUP.CFG").has_value());
    EXPECT_EQ(calls, std::vector<std::string>{"AFTER"});
}

TEST_F(HookTest, MissingBatchFilesAreSkippedSilently) {
    EXPECT_FALSE(shell::RunBatchFile("STARTUP.CFG"));
    EXPECT_TRUE(TakeOutput().empty());
    // The name is printed as it was passed in, whatever the stored spelling.
    platform.files.AddFile("Startup.Cfg", "");
    EXPECT_TRUE(shell::RunBatchFile("startup.cfg"));
    EXPECT_EQ(TakeOutput(), std::vector<std::string>{"EXECUTING BATCH FILE startup.cfg"});
}

TEST_F(HookTest, InitMakesTheFontTheRootAndTheConsoleCommandsOnce) {
    player::ResetHUDGadgets();
    platform.files.AddFile("ConsoleLog.txt", "old lines\n");
    shell::KESTHOOK_Init();
    player::IndexedFont* font = player::GetIndexedFont(player::kConsoleFontSlot);
    ASSERT_NE(dynamic_cast<player::ConsoleFont*>(font), nullptr);
    EXPECT_TRUE(player::HasRootGadget());
    ASSERT_NE(shell::ConsoleLog(), nullptr);
    EXPECT_EQ(platform.files.Contents("ConsoleLog.txt"), "");

    shell::KESTHOOK_Init();
    EXPECT_EQ(player::GetIndexedFont(player::kConsoleFontSlot), font);
    std::vector<std::string> symbols;
    for (const shell::ConsoleSymbol* symbol : shell::ConsoleSymbolList()) {
        symbols.push_back(std::string(symbol->Name().GetText()) + (symbol->CaseSensitive() ? "=" : "~"));
    }
    EXPECT_EQ(symbols, (std::vector<std::string>{"CROUCHMODE~", "SAY~", "EXPV~", "LISTCMD~", "LISTEXP~",
                                                 "LISTVAR~", "LISTBIND~", "UNBIND-ALL~"}));

    player::RecreateHUDGadget();
    Run("LISTCMD");
    Run("listvar");
    Run("EXPV 1");
    Run("EXP+ BRB BACK");
    Run("LISTEXP");
    Run("BIND A SAY HI");
    Run("LISTBIND");
    Run("UNBIND-ALL");
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "LIST OF ALL CONSOLE COMMANDS:",
                                "\"SAY\" BROADCAST MESSAGE",
                                "\"LISTCMD\" LIST ALL CONSOLE COMMANDS",
                                "\"LISTEXP\" LIST ALL TEXT EXPANSIONS",
                                "\"LISTVAR\" LIST ALL CONSOLE VARIABLES",
                                "\"LISTBIND\" LIST ALL KEY BINDINGS",
                                "\"UNBIND-ALL\" GET RID OF ALL KEY BINDINGS",
                                "LIST OF ALL CONSOLE VARIABLES:",
                                "CROUCHMODE = 0 INT:(0,1) 0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE",
                                "EXPV = 0 INT:(0,1) (VERBOSE REPORTS OF TEXT EXPANSIONS)",
                                "EXPV 0 -> 1",
                                "EXPANSION DEFINED: \"BRB\" -> \"BACK\"",
                                "\"BRB\" -> \"BACK\"",
                                "BOUND \"SAY HI\" TO A",
                                "LIST OF ALL KEY BINDINGS:",
                                "A -> \"SAY HI\"",
                                "DESTROYING ALL KEY BINDINGS",
                            }));
    EXPECT_EQ(*player::TextExpansionVerboseWord(), 1);

    shell::KESTHOOK_UnInit();
    EXPECT_EQ(player::GetIndexedFont(player::kConsoleFontSlot), nullptr);
    EXPECT_FALSE(player::HasRootGadget());
    EXPECT_EQ(shell::ConsoleLog(), nullptr);
}

// The shell knows the HUD only through what the player registers; without it the console still runs.
TEST_F(HookTest, WithoutARegisteredHudTheConsoleRunsAndReachesNothingOfThePlayer) {
    player::ResetHUDGadgets();
    shell::SetConsoleHud({});
    shell::KESTHOOK_Init();
    EXPECT_EQ(player::GetIndexedFont(player::kConsoleFontSlot), nullptr);
    EXPECT_FALSE(player::HasRootGadget());
    Run("EXPV 1");
    Run("EXP+ BRB BACK");
    Run("BIND A SAY HI");
    EXPECT_EQ(*player::TextExpansionVerboseWord(), 0);
    EXPECT_EQ(shell::KeyBindingList().Count(), 1);
    shell::KESTHOOK_StartLevel();
    EXPECT_FALSE(player::HasHUDGadget());
    shell::KESTHOOK_UnInit();

    player::RegisterConsoleHud();
    player::CreateRootGadget();
    player::RecreateHUDGadget();
    Run("EXP+ BRB BACK");
    EXPECT_EQ(TakeOutput(), std::vector<std::string>{"EXPANSION DEFINED: \"BRB\" -> \"BACK\""});
}

TEST_F(HookTest, TheShutDownGivesBackEverythingTheConsoleHolds) {
    shell::KESTHOOK_Init();
    Run("BIND A SAY HI");
    ASSERT_NE(shell::ConsoleLog(), nullptr);
    ASSERT_GT(shell::ConsoleSymbolList().Count(), 0);
    ASSERT_EQ(shell::KeyBindingList().Count(), 1);
    shell::KESTHOOK_UnInit();

    shell::ShutDownConsole();
    EXPECT_EQ(shell::ConsoleLog(), nullptr);
    EXPECT_EQ(shell::KeyBindingList().Count(), 0);
    EXPECT_EQ(shell::ConsoleSymbolList().Count(), 0);
    // With the HUD gone too, no string is left: the names, descriptions and bound lines were released.
    EXPECT_EQ(shell::CountLiveRefCountedStrings(), 0);
    shell::ShutDownConsole();
    EXPECT_EQ(shell::ConsoleSymbolList().Count(), 0);
}

using HookDeathTest = HookTest;

// A program that ends with commands, variables and bindings still made gives them back on the way out,
// before the lists and the strings' registry they need are gone.
TEST_F(HookDeathTest, AProgramEndingWithTheConsoleFullExitsCleanly) {
    EXPECT_EXIT(
        {
            shell::KESTHOOK_Init();
            Run("BIND A SAY HI");
            Run("EXP+ BRB BACK");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HookTest, ConsoleFontMeasuresWithTheMenuFontWidths) {
    world::SetMenuFontWidth('A', 10);
    world::SetMenuFontWidth('B', 7);
    world::SetMenuFontWidth(0xC8, 9);
    shell::RefCountedString* before = shell::RefCountedString::ConstructFromText("AB");
    EXPECT_EQ(before->GetExtent(player::kConsoleFontSlot), (shell::StringExtent{0, 0}));

    shell::KESTHOOK_Init();
    const auto* font = dynamic_cast<player::ConsoleFont*>(player::GetIndexedFont(player::kConsoleFontSlot));
    ASSERT_NE(font, nullptr);
    // Characters above 127 are looked up as unsigned bytes.
    EXPECT_EQ(font->GetCharWidth('\xC8'), 9);
    EXPECT_EQ(font->GetCharWidth('A'), 10);
    EXPECT_EQ(font->GetCharWidth('Z'), 0);
    EXPECT_EQ(font->GetCharSize('B'), (shell::StringExtent{7, 17}));
    EXPECT_EQ(font->GetCharExtent('B'), (shell::StringExtent{7, 17}));
    EXPECT_EQ(font->GetHeight(), 17);
    EXPECT_EQ(font->GetLineHeight(), 17);
    EXPECT_EQ(font->GetMaxCharWidth(), 15);
    EXPECT_TRUE(font->CanRenderChar('\x01'));
    EXPECT_TRUE(font->CanRenderChar('\xFF'));
    EXPECT_EQ(font->GetStringExtentLimited("AB\xC8", 2), (shell::StringExtent{17, 17}));
    EXPECT_EQ(font->GetStringExtentLimited("AB\xC8", 99), (shell::StringExtent{26, 17}));
    EXPECT_EQ(font->GetStringExtentLimited("AB", 0), (shell::StringExtent{0, 17}));
    // The shared string measure puts one pixel between characters.
    EXPECT_EQ(font->GetStringExtent("AB\xC8"), (shell::StringExtent{28, 17}));
    EXPECT_EQ(font->GetStringExtent(""), (shell::StringExtent{0, 17}));

    // Live strings were measured when the font was made, and again when it goes.
    EXPECT_EQ(before->GetExtent(player::kConsoleFontSlot), (shell::StringExtent{18, 17}));
    EXPECT_TRUE(before->GetFits(player::kConsoleFontSlot));
    shell::KESTHOOK_UnInit();
    EXPECT_EQ(before->GetExtent(player::kConsoleFontSlot), (shell::StringExtent{0, 0}));
    EXPECT_FALSE(before->GetFits(player::kConsoleFontSlot));
    before->R_Release();
}

TEST_F(HookTest, LevelStartRunsTheBatchFilesInOrder) {
    shell::KESTHOOK_Init();
    player::PostTextReport("from before the level");
    platform.files.AddFile("CONFIG.CFG", "#This file generated by KOV\r\nBIND A SAY HELLO\r\n");
    platform.files.AddFile("STARTUP.CFG", "crouchmode 1\nsay started");
    shell::KESTHOOK_StartLevel();
    EXPECT_TRUE(shell::IsLevelStartFrame());
    EXPECT_EQ(crouchMode, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"STARTED"});
    // The report was rebuilt at the level start, so only the batch files' lines are in it.
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "EXECUTING BATCH FILE CONFIG.CFG",
                                "BOUND \"SAY HELLO\" TO A",
                                "EXECUTING BATCH FILE STARTUP.CFG",
                                "CROUCHMODE 0 -> 1",
                            }));
    ASSERT_EQ(shell::KeyBindingList().Count(), 1);
    EXPECT_STREQ(shell::KeyBindingList().GetFirstEntry()->Command().GetText(), "SAY HELLO");

    // The end of the game writes the bindings back, and the next game's start makes them again.
    shell::WriteConfigFile();
    EXPECT_EQ(platform.files.Contents("CONFIG.CFG"), "#This file generated by KOV\nBIND A SAY HELLO\n");
    EXPECT_EQ(shell::KeyBindingList().Count(), 0);
    shell::KESTHOOK_StartLevel();
    EXPECT_EQ(shell::KeyBindingList().Count(), 1);
}

// A daemon that counts the frames it was updated in.
class CountingDaemon final : public shell::Daemon {
public:
    CountingDaemon() : Daemon(true) {}
    void Update() override { ++updates; }
    int updates = 0;
};

TEST_F(HookTest, UpdateRunsDaemonsBindingsAndTypedKeys) {
    shell::KESTHOOK_Init();
    platform.files.AddFile("CONFIG.CFG", "BIND A SAY BOUND\n");
    shell::KESTHOOK_StartLevel();
    CountingDaemon daemon;
    shell::SetTextEntryActive(true);

    // Keys typed while the level loaded are discarded in the first frame, even with the entry open.
    player::QueueTypedCharacter('x');
    player::QueueTypedCharacter('y');
    shell::KESTHOOK_Update();
    EXPECT_EQ(daemon.updates, 1);
    EXPECT_FALSE(shell::IsLevelStartFrame());
    EXPECT_EQ(player::TypedKeyQueueLength(), 0);
    EXPECT_EQ(player::TextEntryText(), "");

    // Later frames hand them to the open entry; the backquote that toggles it never arrives.
    for (char c : std::string("say `typed")) player::QueueTypedCharacter(c);
    shell::KESTHOOK_Update();
    EXPECT_EQ(daemon.updates, 2);
    EXPECT_EQ(player::TextEntryText(), "say typed");
    player::QueueTypedCharacter('\r');
    shell::KESTHOOK_Update();
    EXPECT_EQ(calls, std::vector<std::string>{"typed"});
    EXPECT_EQ(player::TextEntryText(), "");

    // A bound key runs its line only while the entry is closed.
    calls.clear();
    PressOnly({shell::KeyA});
    shell::KESTHOOK_Update();
    EXPECT_TRUE(calls.empty());
    shell::SetTextEntryActive(false);
    player::QueueTypedCharacter('z');
    shell::KESTHOOK_Update();
    EXPECT_EQ(calls, std::vector<std::string>{"BOUND"});
    EXPECT_EQ(player::TextEntryText(), "");
    EXPECT_EQ(player::TypedKeyQueueLength(), 0);
}

}  // namespace
}  // namespace kov::test
