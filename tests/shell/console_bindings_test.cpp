// Console key bindings: key names, BIND and UNBIND, running bound lines each frame, and "CONFIG.CFG".
#include <string>
#include <vector>

#include "shell/core/dx_log.h"
#include "shell/shell_test_seam.h"
#include "tests/shell/console_test_support.h"

namespace kov::test {
namespace {

using shell::KeyBindingList;

// The text each SAY received, in the order the lines ran; this is how the tests see that a bound
// line was executed.
std::vector<std::string> calls;

void SayHandler(const char* text) { calls.push_back(text); }

// Gives each test a known set of key names and a SAY command that only records its text, so
// parsing, listing and running of bindings can be checked exactly.
class BindingTest : public ConsoleTest {
protected:
    BindingTest() {
        // The list is at namespace scope and outlives the fixture, so what an earlier test
        // recorded must be dropped here.
        calls.clear();
        // Key names as a language file would give them, with the overlaps that matter to parsing: names
        // beginning with a letter or digit name, a name that begins another, names with spaces, and two
        // codes sharing one name.
        LoadKeyNames({
            {shell::KeyLeft, "Left"},
            {shell::KeyReturn, "Return"},
            {shell::KeyPageUp, "Page Up"},
            {shell::KeySpace, "Space"},
            {shell::KeyCapsLock, "Caps Lock"},
            {shell::KeyCapsLockAgain, "Caps Lock"},
            {shell::KeyF1, "F1"},
            {shell::KeyF10, "F10"},
            {shell::KeyNumpad1, "Num 1"},
            {shell::KeyMouseLeft, "Left Mouse"},
            {shell::KeyWheelBackwards, "Wheel Down"},
        });
        shell::RegisterCommandWithStringArg("SAY", "BROADCAST MESSAGE", &SayHandler, false);
    }

    // The bindings as "code:line" in list order, which is the order they were made in. A is code
    // 11, B is 12 and F10 is 100, so "11:SAY HELLO" is a line bound to A.
    static std::vector<std::string> Bindings() {
        std::vector<std::string> out;
        for (const shell::KeyBinding* binding : KeyBindingList()) {
            out.push_back(std::to_string(binding->KeyCode()) + ":" + binding->Command().GetText());
        }
        return out;
    }

    static std::string KeyName(int code) {
        // GetKeyName hands over a reference that has to be released; the text is copied out first
        // because the string may go with it.
        shell::RefCountedString* name = shell::GetKeyName(code);
        std::string text = name->GetText();
        name->R_Release();
        return text;
    }
};

TEST_F(BindingTest, KeyNamesByCode) {
    struct Case {
        int code;
        const char* name;
    };
    // Letters and digits have names without being loaded. Escape and the right arrow were given
    // none, so they yield an empty string, as do codes outside 0 to 255 such as -1 and 256.
    const Case cases[] = {
        {shell::KeyEscape, ""}, {shell::Key0, "0"},  {shell::Key9, "9"},           {shell::KeyA, "A"},
        {shell::KeyZ, "Z"},     {shell::KeyLeft, "Left"}, {shell::KeyRight, ""},   {shell::KeyF10, "F10"},
        {shell::KeyWheelBackwards, "Wheel Down"},   {125, ""},   {145, ""},        {255, ""},
        {-1, ""},               {256, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyName(c.code), c.name);
    }
    // Text ids exist for codes 37 to 124 at least at both ends, and the codes just outside are
    // refused. Both ends fit one offset: 37 + 1084 = 1121 and 124 + 1084 = 1208.
    int32_t id = 0;
    EXPECT_TRUE(shell::GetKeyNameTextId(37, &id));
    EXPECT_EQ(id, 1121);
    EXPECT_TRUE(shell::GetKeyNameTextId(124, &id));
    EXPECT_EQ(id, 1208);
    EXPECT_FALSE(shell::GetKeyNameTextId(36, &id));
    EXPECT_FALSE(shell::GetKeyNameTextId(125, &id));
}

TEST_F(BindingTest, ParseKeyNameTakesTheLongestName) {
    struct Case {
        const char* text;
        bool found;
        int code;
        const char* rest;
    };
    // Matching ignores case and skips blanks before the name and after it, but keeps those at the
    // end of the rest. No blank is needed after a name, so "LEFTX" is Left with "X" left over.
    // When a longer name does not match in full the single letter wins: "RETUR X" is R followed by
    // "ETUR X".
    const Case cases[] = {
        {"A SAY HI", true, shell::KeyA, "SAY HI"},
        {" \t a   say hi ", true, shell::KeyA, "say hi "},
        {"0 X", true, shell::Key0, "X"},
        {"L", true, shell::KeyL, ""},
        {"LEFT X", true, shell::KeyLeft, "X"},
        {"left mouse FIRE", true, shell::KeyMouseLeft, "FIRE"},
        {"LEFTX", true, shell::KeyLeft, "X"},
        {"RETURN QUICKSAVE", true, shell::KeyReturn, "QUICKSAVE"},
        {"RETUR X", true, shell::KeyR, "ETUR X"},
        {"F10 QUICKLOAD", true, shell::KeyF10, "QUICKLOAD"},
        {"F1 QUICKLOAD", true, shell::KeyF1, "QUICKLOAD"},
        {"F2 X", true, shell::KeyF, "2 X"},
        {"PAGE UP  SAY UP", true, shell::KeyPageUp, "SAY UP"},
        {"PAGE DOWN", true, shell::KeyP, "AGE DOWN"},
        {"NUM 1 X", true, shell::KeyNumpad1, "X"},
        // Two codes of one name: the lower wins.
        {"CAPS LOCK X", true, shell::KeyCapsLock, "X"},
        {"", false, 0, nullptr},
        {"   ", false, 0, nullptr},
        {"# X", false, 0, nullptr},
        {"\xC4 X", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t code = -1;
        const char* rest = nullptr;
        ASSERT_EQ(shell::ParseKeyName(c.text, &code, &rest), c.found);
        // Code and rest are compared only for a name that was found.
        if (!c.found) continue;
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(rest, c.rest);
    }
}

TEST_F(BindingTest, BindUnbindAndList) {
    Run("BIND A SAY HELLO");
    Run("BIND F10 QUICKSAVE");
    // A second BIND of the same key adds a binding and leaves the first in place. Key names match
    // in either case, while the bound text keeps the case it was typed in.
    Run("BIND a say again");
    // A key with nothing after it is still bound, to an empty line. The next two commands name no
    // known key, so they print nothing and bind nothing.
    Run("BIND SPACE");
    Run("BIND # SAY NOTHING");
    Run("BIND    ");
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "BOUND \"SAY HELLO\" TO A",
                                "BOUND \"QUICKSAVE\" TO F10",
                                "BOUND \"say again\" TO A",
                                "BOUND \"\" TO Space",
                            }));
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"11:SAY HELLO", "100:QUICKSAVE", "11:say again", "52:"}));

    shell::ListKeyBindings();
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "LIST OF ALL KEY BINDINGS:",
                                "A -> \"SAY HELLO\"",
                                "F10 -> \"QUICKSAVE\"",
                                "A -> \"say again\"",
                                "Space -> \"\"",
                            }));

    // UNBIND removes every binding of the key, silently; an unknown key changes nothing.
    Run("UNBIND #");
    // Only the key name counts and the words after it are ignored. Both of A's bindings go,
    // leaving F10 and Space.
    Run("UNBIND   a trailing words");
    EXPECT_TRUE(TakeOutput().empty());
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"100:QUICKSAVE", "52:"}));

    shell::UnbindAllKeys();
    EXPECT_EQ(TakeOutput(), std::vector<std::string>{"DESTROYING ALL KEY BINDINGS"});
    EXPECT_TRUE(Bindings().empty());
}

TEST_F(BindingTest, BoundLinesRunWhenTheirKeyIsPressed) {
    Run("BIND A SAY FIRST");
    Run("BIND B SAY OTHER");
    Run("BIND A SAY SECOND");
    TakeOutput();

    PressOnly({shell::KeyA});
    shell::RunKeyBindings();
    EXPECT_EQ(calls, (std::vector<std::string>{"FIRST", "SECOND"}));

    // Held but not newly pressed: nothing.
    calls.clear();
    // Down, but without the newly pressed mark, as in the later frames of a held key.
    shell::SetKeyStateForTesting(shell::KeyA, true, false);
    shell::RunKeyBindings();
    EXPECT_TRUE(calls.empty());

    PressOnly({shell::KeyB, shell::KeyA});
    shell::RunKeyBindings();
    // The lines run in the order they were bound, not grouped by key: B's line falls between A's
    // two.
    EXPECT_EQ(calls, (std::vector<std::string>{"FIRST", "OTHER", "SECOND"}));

    // With the text entry open, keys typed into it never trigger bindings.
    calls.clear();
    // A and B are still marked as newly pressed, so the open text entry is all that holds their
    // lines back.
    shell::SetTextEntryActive(true);
    shell::RunKeyBindings();
    EXPECT_TRUE(calls.empty());
}

TEST_F(BindingTest, LinesThatChangeBindingsTakeEffectNextFrame) {
    // Only the first key name is taken off, so the line bound to A is itself the command "BIND A
    // SAY ADDED".
    Run("BIND A BIND A SAY ADDED");
    Run("BIND B UNBIND-ALL");
    Run("BIND B SAY STILL RUNS");
    // Registered after it was bound: a binding stores plain text, and the command is looked up
    // when the line runs.
    shell::RegisterCommand("UNBIND-ALL", "GET RID OF ALL KEY BINDINGS", &shell::UnbindAllKeys, false);
    TakeOutput();

    PressOnly({shell::KeyA});
    shell::RunKeyBindings();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"11:BIND A SAY ADDED", "12:UNBIND-ALL", "12:SAY STILL RUNS",
                                                    "11:SAY ADDED"}));
    // The press is still set, so A's lines run again. SAY ADDED now runs once, while the first
    // line adds another copy that has to wait for the next run.
    shell::RunKeyBindings();
    EXPECT_EQ(calls, std::vector<std::string>{"ADDED"});

    // Both of B's lines were collected before the first deleted every binding.
    calls.clear();
    PressOnly({shell::KeyB});
    shell::RunKeyBindings();
    EXPECT_EQ(calls, std::vector<std::string>{"STILL RUNS"});
    EXPECT_TRUE(Bindings().empty());
}

TEST_F(BindingTest, ConfigFileIsWrittenAndReadBack) {
    Run("BIND A SAY HELLO");
    Run("BIND F10 quicksave");
    Run("BIND PAGE UP SAY UP");
    // Drops the BOUND messages so that the output checked below comes from the batch file alone.
    TakeOutput();

    // Writes one BIND line per binding with the key's loaded name, hence "Page Up" for the typed
    // "PAGE UP", and then empties the list. Reading the file back therefore does not double the
    // bindings.
    shell::WriteConfigFile();
    EXPECT_EQ(platform.files.Contents("CONFIG.CFG"),
              "#This file generated by KOV\nBIND A SAY HELLO\nBIND F10 quicksave\nBIND Page Up SAY UP\n");
    EXPECT_TRUE(Bindings().empty());

    // Run back as a batch file, the lines are upper-cased and every binding comes back.
    EXPECT_TRUE(shell::RunBatchFile("config.cfg"));
    // The file's first line starts with # and is skipped as a comment. The upper-casing shows in
    // "quicksave", which returns as "QUICKSAVE".
    EXPECT_EQ(TakeOutput(), (std::vector<std::string>{
                                "EXECUTING BATCH FILE config.cfg",
                                "BOUND \"SAY HELLO\" TO A",
                                "BOUND \"QUICKSAVE\" TO F10",
                                "BOUND \"SAY UP\" TO Page Up",
                            }));
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"11:SAY HELLO", "100:QUICKSAVE", "47:SAY UP"}));
}

TEST_F(BindingTest, AnUnwritableConfigFileKeepsTheBindings) {
    platform.files.AddFile("CONFIG.CFG", "#This file generated by KOV\nBIND B SAY OLD\n");
    platform.files.SetReadOnly("CONFIG.CFG");
    Run("BIND A SAY NEW");
    shell::ResetDxLog();
    // A failed write returns 0 and must leave the list alone, since the new binding exists nowhere
    // else; the old file also keeps its contents.
    EXPECT_EQ(shell::WriteKeyBindingsFile("CONFIG.CFG"), 0);
    EXPECT_EQ(Bindings(), std::vector<std::string>{"11:SAY NEW"});
    EXPECT_EQ(platform.files.Contents("CONFIG.CFG"), "#This file generated by KOV\nBIND B SAY OLD\n");
    // The failure is not silent: the debug log says which file and why.
    const std::string log = platform.files.Contents(shell::kDxLogFileName).value_or("");
    EXPECT_NE(log.find("Key bindings not saved: CONFIG.CFG: "), std::string::npos) << log;

    // The next game's start adds the file's old bindings beside them.
    shell::RunBatchFile("CONFIG.CFG");
    // Running the file appends to the list and replaces nothing, so the unsaved binding stays
    // first.
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"11:SAY NEW", "12:SAY OLD"}));

    platform.files.SetReadOnly("CONFIG.CFG", false);
    // Once the file is writable the whole of it is replaced, so B's old line appears once, after
    // A's.
    EXPECT_EQ(shell::WriteKeyBindingsFile("CONFIG.CFG"), 1);
    EXPECT_EQ(platform.files.Contents("CONFIG.CFG"),
              "#This file generated by KOV\nBIND A SAY NEW\nBIND B SAY OLD\n");
}

}  // namespace
}  // namespace kov::test
