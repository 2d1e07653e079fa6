// Console symbols: registration, the interpretation of typed lines and the texts they print.
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/shell/console_test_support.h"

namespace kov::test {
namespace {

using shell::RegisterCommand;
using shell::RegisterCommandWithIntArg;
using shell::RegisterCommandWithStringArg;
using shell::RegisterFixedVariable;
using shell::RegisterIntVariable;

// What the test commands were called with, in order.
std::vector<std::string> calls;

// Each handler puts its own prefix on the record, so a test can tell which one ran, with what
// argument and in what order. "SAY HELLO" leaves "SAY:HELLO", and the second handler of that name
// leaves "SAY2:HELLO".
void SayHandler(const char* text) { calls.push_back(std::string("SAY:") + text); }
void SecondSayHandler(const char* text) { calls.push_back(std::string("SAY2:") + text); }
void NumberHandler(int n) { calls.push_back("NUM:" + std::to_string(n)); }
void FpsHandler() { calls.push_back("FPS"); }

// The variables and commands of a normal start, as far as these tests need them, and one variable over
// the whole 32-bit range.
class ConsoleLineTest : public ConsoleTest {
protected:
    // The base constructor has already emptied the console, so these registrations alone decide
    // the order and indexes that the tests rely on. `calls` outlives each fixture and has to be
    // cleared here, or records of an earlier test would show up in the next.
    ConsoleLineTest() {
        calls.clear();
        // Fixed-point values count in 1/65536 steps, so the range 0 to 10 * 65536 prints as
        // 0.000000 to 10.000000. The last argument makes the name case-sensitive.
        RegisterFixedVariable(&leanScale, "LEANSCALE", "1.0 IS DEFAULT, HIGHER MEANS MORE TILT", 0, 10 * 65536, true);
        RegisterFixedVariable(&trackerVolume, "MOTIONTRACKERVOLUME", "1.0 IS NORMAL", 0, 65536, false);
        RegisterIntVariable(&crouchMode, "CROUCHMODE", "0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE", 0, 1, false);
        // WIDE has to be registered before WIDEFIXED. A leading part of a name is enough for an
        // assignment and the first match wins, so in the other order "WIDE 2.9" would store into
        // wideFixed.
        RegisterIntVariable(&wide, "WIDE", "FULL RANGE", INT_MIN, INT_MAX, true);
        // The empty description is deliberate test input: the listing then ends in the space that
        // follows the range.
        RegisterFixedVariable(&wideFixed, "WIDEFIXED", "", INT_MIN, INT_MAX, true);
        RegisterCommandWithStringArg("SAY", "BROADCAST MESSAGE", &SayHandler, false);
        RegisterCommandWithIntArg("NUM", "A NUMBER", &NumberHandler, false);
        RegisterCommand("SHOWFPS", "DISPLAY THE FRAMERATE", &FpsHandler, true);
    }

    // Finds the fixture word behind a full variable name, so that table rows can set and check it
    // without going through the console. Every name not compared here yields wideFixed, so a new
    // variable needs its own line.
    int32_t* Word(const std::string& name) {
        if (name == "LEANSCALE") return &leanScale;
        if (name == "MOTIONTRACKERVOLUME") return &trackerVolume;
        if (name == "CROUCHMODE") return &crouchMode;
        if (name == "WIDE") return &wide;
        return &wideFixed;
    }

    // These starting values are what the listing test expects to see printed: 65536 shows as
    // 1.000000.
    int32_t leanScale = 65536;
    int32_t trackerVolume = 65536;
    int32_t crouchMode = 0;
    int32_t wide = 0;
    int32_t wideFixed = 0;
};

// One typed line with the value of crouchMode before and after it. `output` holds the complete
// lines expected, and an empty list means that the console must stay silent.
struct LineCase {
    const char* line;
    int32_t crouchBefore;
    std::vector<std::string> output;
    int32_t crouchAfter;
};

// The space after the name separates showing from assigning. "CROUCHMODE" prints the variable,
// while "CROUCHMODE " assigns an empty number, read as 0, and so reports 1 -> 0. A fraction is cut
// before storing (0.9 becomes 0), and a value outside 0 to 1 goes to the nearer bound (7 becomes
// 1).
TEST_F(ConsoleLineTest, IntegerVariableLines) {
    const LineCase cases[] = {
        {"CROUCHMODE", 0, {"CROUCHMODE = 0 INT:(0,1) 0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE"}, 0},
        // Shown ignoring case, but assigned only with the exact spelling; the command list has no match.
        {"crouchmode", 1, {"CROUCHMODE = 1 INT:(0,1) 0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE"}, 1},
        {"crouchmode 1", 0, {}, 0},
        {"CROUCHMODE ", 1, {"CROUCHMODE 1 -> 0"}, 0},
        {"CROUCHMODE 0.9", 1, {"CROUCHMODE 1 -> 0"}, 0},
        {"CROUCHMODE 7", 0, {"CROUCHMODE 0 -> 1"}, 1},
        {"CROUCHMODE -7", 1, {"CROUCHMODE 1 -> 0"}, 0},
        {"CROUCHMODE   +1xyz", 0, {"CROUCHMODE 0 -> 1"}, 1},
        {"CROUCHMODE abc", 1, {"CROUCHMODE 1 -> 0"}, 0},
        // A leading part of a name is enough; the first variable whose name begins with it wins.
        {"CROUCH 1", 0, {"CROUCHMODE 0 -> 1"}, 1},
        {"C 1", 0, {"CROUCHMODE 0 -> 1"}, 1},
        {"CROUCHMODEX 1", 0, {}, 0},
        {" CROUCHMODE 1", 0, {}, 0},
        {"NOTHING AT ALL", 0, {}, 0},
        {"", 0, {}, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Set directly rather than by a console line, so that nothing is printed and no row
        // depends on the one before.
        crouchMode = c.crouchBefore;
        Run(c.line);
        // Taking the output also empties the report, which keeps these lines out of the next row's
        // comparison.
        EXPECT_EQ(TakeOutput(), c.output);
        EXPECT_EQ(crouchMode, c.crouchAfter);
    }
}

// `variable` is the full name used to find the word to check. It can differ from the spelling in
// `line`, as with "LEAN 3", which must change LEANSCALE.
struct StoreCase {
    const char* line;
    const char* variable;
    int32_t before;
    int32_t after;
    const char* report;
};

// A fixed variable stores the number times 65536: 2.75 becomes 180224 and -0.5 becomes -32768. The
// largest word, INT_MAX, is just under 32768 and prints as 32767.999985. Infinities end at the
// bound of their sign and NaN at the lower bound, which is 0 for LEANSCALE and INT_MIN for WIDE.
TEST_F(ConsoleLineTest, AssignmentsConvertTruncateAndClamp) {
    const StoreCase cases[] = {
        {"MOTIONTRACKERVOLUME 0.5", "MOTIONTRACKERVOLUME", 65536, 32768, "MOTIONTRACKERVOLUME 1.000000 -> 0.500000"},
        {"MOTIONTRACKERVOLUME 0", "MOTIONTRACKERVOLUME", 65536, 0, "MOTIONTRACKERVOLUME 1.000000 -> 0.000000"},
        {"MOTIONTRACKERVOLUME 2", "MOTIONTRACKERVOLUME", 0, 65536, "MOTIONTRACKERVOLUME 0.000000 -> 1.000000"},
        {"LEANSCALE 2.75", "LEANSCALE", 65536, 180224, "LEANSCALE 1.000000 -> 2.750000"},
        // A leading part of the name, matched case-sensitively.
        {"LEAN 3", "LEANSCALE", 65536, 3 * 65536, "LEANSCALE 1.000000 -> 3.000000"},
        // 40000 << 16 does not fit in 32 bits: the clamp works on the whole value.
        {"LEANSCALE 40000", "LEANSCALE", 65536, 10 * 65536, "LEANSCALE 1.000000 -> 10.000000"},
        {"LEANSCALE -40000", "LEANSCALE", 65536, 0, "LEANSCALE 1.000000 -> 0.000000"},
        {"LEANSCALE 99999999999999999999", "LEANSCALE", 65536, 10 * 65536, "LEANSCALE 1.000000 -> 10.000000"},
        {"LEANSCALE 1.0E30", "LEANSCALE", 65536, 10 * 65536, "LEANSCALE 1.000000 -> 10.000000"},
        {"LEANSCALE 1.0E300", "LEANSCALE", 65536, 10 * 65536, "LEANSCALE 1.000000 -> 10.000000"},
        {"LEANSCALE -1.0E300", "LEANSCALE", 65536, 0, "LEANSCALE 1.000000 -> 0.000000"},
        {"LEANSCALE NAN.", "LEANSCALE", 65536, 0, "LEANSCALE 1.000000 -> 0.000000"},
        // Without a '.' the value is read as an integer, up to its first other character.
        {"LEANSCALE 1E30", "LEANSCALE", 0, 65536, "LEANSCALE 0.000000 -> 1.000000"},
        {"WIDE 2147483647", "WIDE", 0, INT_MAX, "WIDE 0 -> 2147483647"},
        {"WIDE 2147483648", "WIDE", 0, INT_MAX, "WIDE 0 -> 2147483647"},
        {"WIDE 99999999999999999999999999999999", "WIDE", 0, INT_MAX, "WIDE 0 -> 2147483647"},
        {"WIDE -2147483648", "WIDE", 0, INT_MIN, "WIDE 0 -> -2147483648"},
        {"WIDE -99999999999999999999999999999999", "WIDE", 0, INT_MIN, "WIDE 0 -> -2147483648"},
        {"WIDE 2.9", "WIDE", 0, 2, "WIDE 0 -> 2"},
        {"WIDE -2.9", "WIDE", 0, -2, "WIDE 0 -> -2"},
        {"WIDE 1.0E30", "WIDE", 0, INT_MAX, "WIDE 0 -> 2147483647"},
        {"WIDE -1.0E30", "WIDE", 0, INT_MIN, "WIDE 0 -> -2147483648"},
        {"WIDE INF.", "WIDE", 0, INT_MAX, "WIDE 0 -> 2147483647"},
        {"WIDE NAN.", "WIDE", 5, INT_MIN, "WIDE 5 -> -2147483648"},
        {"WIDEFIXED 32767", "WIDEFIXED", 0, 32767 * 65536, "WIDEFIXED 0.000000 -> 32767.000000"},
        {"WIDEFIXED 32768", "WIDEFIXED", 0, INT_MAX, "WIDEFIXED 0.000000 -> 32767.999985"},
        {"WIDEFIXED -32768", "WIDEFIXED", 0, INT_MIN, "WIDEFIXED 0.000000 -> -32768.000000"},
        {"WIDEFIXED -0.5", "WIDEFIXED", 0, -32768, "WIDEFIXED 0.000000 -> -0.500000"},
        {"WIDEFIXED -1.0E30", "WIDEFIXED", 0, INT_MIN, "WIDEFIXED 0.000000 -> -32768.000000"},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.line);
        *Word(c.variable) = c.before;
        Run(c.line);
        EXPECT_EQ(*Word(c.variable), c.after);
        // Exactly one report line is expected, showing the value before and the value actually
        // stored, after clamping.
        EXPECT_EQ(TakeOutput(), std::vector<std::string>{c.report});
    }
}

// Four lines are run before the output is taken once. The three expected entries therefore also
// show that the last line printed nothing.
TEST_F(ConsoleLineTest, ShowTextsGiveValueRangeAndDescription) {
    trackerVolume = 32768;
    Run("MOTIONTRACKERVOLUME");
    Run("motiontrackervolume");
    Run("LEANSCALE");
    Run("leanscale");  // case-sensitive: no display, and nothing else matches
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "MOTIONTRACKERVOLUME = 0.500000 FRAC:(0.000000,1.000000) 1.0 IS NORMAL",
                                "MOTIONTRACKERVOLUME = 0.500000 FRAC:(0.000000,1.000000) 1.0 IS NORMAL",
                                "LEANSCALE = 1.000000 FRAC:(0.000000,10.000000) 1.0 IS DEFAULT, HIGHER MEANS MORE TILT",
                            }));

    // Index 2 is CROUCHMODE, the third variable registered by the fixture.
    const shell::ConsoleVariable* crouch = shell::ConsoleVariableList().GetEntryAt(2);
    // The caller owns a reference to the returned text and must release it. The base destructor
    // compares the number of live strings with the count at the start, so a forgotten release
    // fails the test.
    shell::RefCountedString* range = crouch->RangeText();
    EXPECT_STREQ(range->GetText(), " INT:(0,1) ");
    range->R_Release();
    // ValueText formats the number it is given, not the variable's current value, and does not
    // clamp it: -98304 / 65536 is -1.5, although LEANSCALE starts at 0.
    shell::RefCountedString* value = shell::ConsoleVariableList().GetEntryAt(0)->ValueText(-98304);
    EXPECT_STREQ(value->GetText(), "-1.500000");
    value->R_Release();
}

// One space after the command name is dropped and the remainder is passed on unchanged, so "say
// hi" delivers " hi". Integer commands skip leading spaces, stop at the first character that is no
// digit, and limit huge numbers to the 32-bit range.
TEST_F(ConsoleLineTest, CommandsRunWithTheirArguments) {
    RegisterCommandWithStringArg("SAY", "SECOND", &SecondSayHandler, false);
    struct Case {
        const char* line;
        // Expected records for this line. Inside the loop, plain `calls` is still the shared
        // record and `c.calls` is this member.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Two commands of one name both run, in registration order, with the rest of the line.
        {"SAY HELLO THERE", {"SAY:HELLO THERE", "SAY2:HELLO THERE"}},
        {"say  hi", {"SAY: hi", "SAY2: hi"}},
        {"SAY", {"SAY:", "SAY2:"}},
        {"SAYX HI", {}},
        {"NUM 42", {"NUM:42"}},
        {"NUM   -7x", {"NUM:-7"}},
        {"NUM abc", {"NUM:0"}},
        {"NUM", {"NUM:0"}},
        {"NUM 99999999999999999999", {"NUM:2147483647"}},
        {"NUM -99999999999999999999", {"NUM:-2147483648"}},
        {"SHOWFPS", {"FPS"}},
        {"SHOWFPS EXTRA", {"FPS"}},
        {"showfps", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        calls.clear();
        Run(c.line);
        EXPECT_EQ(calls, c.calls);
        // Neither a command that ran nor a line that matched nothing prints a message.
        EXPECT_TRUE(TakeOutput().empty());
    }
    // The return value tells whether a command took the line. SetConsoleVariableFromLine likewise
    // answers false for a name that belongs only to a command, which lets the line go on to the
    // commands.
    EXPECT_TRUE(shell::ProcessConsoleCommand("SHOWFPS"));
    EXPECT_FALSE(shell::ProcessConsoleCommand("NOSUCHCOMMAND 1"));
    EXPECT_FALSE(shell::SetConsoleVariableFromLine("SAY HELLO"));
}

TEST_F(ConsoleLineTest, VariablesComeBeforeCommands) {
    // A command named like a variable never runs: the variable takes the line.
    RegisterCommandWithIntArg("CROUCHMODE", "", &NumberHandler, false);
    Run("CROUCHMODE 1");
    // Had the command run as well, NumberHandler would have recorded "NUM:1".
    EXPECT_EQ(crouchMode, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(TakeOutput(), std::vector<std::string>{"CROUCHMODE 0 -> 1"});
}

// EXP+ takes exactly two arguments, so the three words of the first line are refused and BRB is
// still free for the second. EXP- is given the replacement text, LAUGH, not the abbreviation LOL.
// BIND accepts the key in either case but keeps the case of the bound text.
TEST_F(ConsoleLineTest, KeywordsAreRecognisedIgnoringCase) {
    Run("exp+ BRB BE RIGHT");
    Run("EXP+ BRB BACK");
    Run("Exp+ LOL LAUGH");
    Run("EXP- LAUGH");
    Run("BIND A SAY HELLO");
    Run("bind b say bye");
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "EXPECTING TWO ARGUMENTS",
                                "EXPANSION DEFINED: \"BRB\" -> \"BACK\"",
                                "EXPANSION DEFINED: \"LOL\" -> \"LAUGH\"",
                                "EXPANSION REMOVED: \"LOL\" -> \"LAUGH\"",
                                "BOUND \"SAY HELLO\" TO A",
                                "BOUND \"say bye\" TO B",
                            }));
    Run("UNBIND a");
    EXPECT_TRUE(TakeOutput().empty());
    // ASSERT stops the test here if the list is empty, before the next line uses its first entry.
    ASSERT_EQ(shell::KeyBindingList().Count(), 1);
    EXPECT_EQ(shell::KeyBindingList().GetFirstEntry()->KeyCode(), shell::KeyB);
    // The keyword needs its space.
    Run("BINDA SAY X");
    Run("EXP+BRB X");
    EXPECT_TRUE(TakeOutput().empty());
    EXPECT_EQ(shell::KeyBindingList().Count(), 1);
}

// Each listing starts with its heading. Commands print a quoted name and description, and
// variables print the same text as when shown singly.
TEST_F(ConsoleLineTest, ListingsPrintEveryEntryInRegistrationOrder) {
    shell::ListConsoleCommands();
    shell::ListConsoleVariables();
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "LIST OF ALL CONSOLE COMMANDS:",
                                "\"SAY\" BROADCAST MESSAGE",
                                "\"NUM\" A NUMBER",
                                "\"SHOWFPS\" DISPLAY THE FRAMERATE",
                                "LIST OF ALL CONSOLE VARIABLES:",
                                "LEANSCALE = 1.000000 FRAC:(0.000000,10.000000) 1.0 IS DEFAULT, HIGHER MEANS MORE TILT",
                                "MOTIONTRACKERVOLUME = 1.000000 FRAC:(0.000000,1.000000) 1.0 IS NORMAL",
                                "CROUCHMODE = 0 INT:(0,1) 0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE",
                                "WIDE = 0 INT:(-2147483648,2147483647) FULL RANGE",
                                "WIDEFIXED = 0.000000 FRAC:(-32768.000000,32767.999985) ",
                            }));
    // The symbol list holds commands and variables together, in creation order, with their case rule.
    std::vector<std::string> symbols;
    // "=" marks a case-sensitive symbol and "~" one that ignores case. The variables come first
    // because the fixture registers them first.
    for (const shell::ConsoleSymbol* symbol : shell::ConsoleSymbolList()) {
        symbols.push_back(std::string(symbol->Name().GetText()) + (symbol->CaseSensitive() ? "=" : "~"));
    }
    EXPECT_EQ(symbols, (std::vector<std::string>{"LEANSCALE=", "MOTIONTRACKERVOLUME~", "CROUCHMODE~", "WIDE=",
                                                 "WIDEFIXED=", "SAY~", "NUM~", "SHOWFPS="}));
}

TEST_F(ConsoleLineTest, DeletingASymbolTakesItOffEveryList) {
    // Index 1 is NUM and index 0 is LEANSCALE. Deleting the objects is enough to unlist them: 3
    // commands become 2, 5 variables become 4, and the joint list drops from 8 to 6.
    delete shell::ConsoleCommandList().GetEntryAt(1);
    delete shell::ConsoleVariableList().GetEntryAt(0);
    EXPECT_EQ(shell::ConsoleCommandList().Count(), 2);
    EXPECT_EQ(shell::ConsoleVariableList().Count(), 4);
    EXPECT_EQ(shell::ConsoleSymbolList().Count(), 6);
    // Both names must now be unknown. Otherwise the first line would leave a record and the second
    // would store 131072.
    Run("NUM 1");
    Run("LEANSCALE 2");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(leanScale, 65536);
}

// Needs no fixture, as the two number readers are called directly on plain text.
TEST(ConsoleNumbers, ReadIntegerAndFloat) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading white space and a single sign are accepted, so "--5" and "- 5" give 0. Overflow
    // stops at the bounds instead of wrapping: 4294967296 is 2 to the power 32 and would otherwise
    // become 0. Leading zeros do not count as overflow, however many there are.
    const Case integers[] = {
        {"", 0}, {"   ", 0}, {"12", 12}, {" \t\r\n 12", 12}, {"+5", 5}, {"-5", -5}, {"--5", 0}, {"- 5", 0},
        {"12abc", 12}, {"0x10", 0}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"4294967296", INT_MAX}, {"-4294967297", INT_MIN}, {"000000000000000000000000042", 42},
    };
    for (const Case& c : integers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shell::ReadConsoleInteger(c.text), c.value);
    }
    EXPECT_EQ(shell::ReadConsoleFloat(" 0.5"), 0.5f);
    EXPECT_EQ(shell::ReadConsoleFloat("x.5"), 0.0f);
    // 1e39 is beyond the largest float, about 3.4e38, and becomes an infinity with its sign kept.
    // Assignments then clamp that infinity to a bound.
    EXPECT_EQ(shell::ReadConsoleFloat(" 1e39."), std::numeric_limits<float>::infinity());
    EXPECT_EQ(shell::ReadConsoleFloat(" -1e39."), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(shell::ReadConsoleFloat(" nan.")));
}

}  // namespace
}  // namespace kov::test
