/*
 * Keeps named commands and variables on shared lists and interprets text lines against them.
 * ExecuteConsoleLine offers a line to the variables, then to the commands, then to the keyword
 * table, and the first stage that accepts it ends the search. A variable holds only a pointer to a
 * word stored elsewhere, so that word must outlive it. Messages are assembled from
 * reference-counted strings: JoinOwned uses up its parts and PrintConsoleString uses up the
 * result, so a string that must survive goes in through Shared.
 */
#include "shell/console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "shell/console_bindings.h"
#include "shell/console_hud.h"
#include "shell/console_state.h"
#include "shell/core/text.h"

namespace kov::shell {
namespace {

ConsoleLists& Lists() {
    return ConsoleSymbolLists();
}

RefCountedString* Text(const char* text) { return RefCountedString::ConstructFromText(text); }

// Joins owned parts and releases them.
RefCountedString* JoinOwned(RefCountedString* a, RefCountedString* b, RefCountedString* c, RefCountedString* d) {
    // The joined string is made before the releases, since the reference passed in may be the last
    // one a part has.
    RefCountedString* joined = RefCountedString::ConstructConcat4(*a, *b, *c, *d);
    a->R_Release();
    b->R_Release();
    c->R_Release();
    d->R_Release();
    return joined;
}

// Every argument must bring a reference of its own, because each is released once here; a member
// string passed without Shared would lose the reference its owner counts on.
RefCountedString* JoinOwned(RefCountedString* a, RefCountedString* b, RefCountedString* c, RefCountedString* d,
                            RefCountedString* e) {
    RefCountedString* joined = RefCountedString::ConstructConcat5(*a, *b, *c, *d, *e);
    a->R_Release();
    b->R_Release();
    c->R_Release();
    d->R_Release();
    e->R_Release();
    return joined;
}

// The added reference is the one JoinOwned later releases, leaving the owner's count as it was.
// The cast is needed because counting changes the object even though its text stays the same.
RefCountedString* Shared(const RefCountedString& s) {
    auto* shared = const_cast<RefCountedString*>(&s);
    shared->R_AddRef();
    return shared;
}

struct Keyword {
    const char* prefix;
    void (*handler)(const char* rest);
};

void DefineExpansion(const char* rest) {
    GetConsoleHud().defineTextExpansion(rest);
}
void RemoveExpansions(const char* rest) {
    GetConsoleHud().removeTextExpansions(rest);
}

// The trailing space belongs to each prefix, so "BIND" alone matches nothing here. No prefix
// begins another, so the order of the rows doesn't matter.
const Keyword kKeywords[] = {
    {"EXP+ ", &DefineExpansion},
    {"EXP- ", &RemoveExpansions},
    {"BIND ", &BindKey},
    {"UNBIND ", &UnbindKey},
};

}  // namespace

// ---- Symbols ----

ConsoleSymbol::ConsoleSymbol(const char* name, bool caseSensitive)
    : caseSensitive_(caseSensitive ? 1 : 0), name_(Text(name)) {
    // This runs before the derived constructor adds the entry to the command or variable list;
    // destruction undoes the two steps in reverse.
    Lists().symbols.AddEntry(this);
}

ConsoleSymbol::~ConsoleSymbol() {
    Lists().symbols.DeleteEntry(this);
    name_->R_Release();
}

// Walks both strings together until they differ or one ends. The final test wants both at their
// end, so "LIST" doesn't equal "LISTCMD", and an empty text equals only an empty name.
bool ConsoleSymbol::NameEquals(const char* text) const {
    const char* name = name_->GetText();
    for (; *name && *text; ++name, ++text) {
        if (!SameCharacter(*name, *text, caseSensitive_ != 0)) return false;
    }
    return *name == '\0' && *text == '\0';
}

ConsoleCommand::ConsoleCommand(const char* name, const char* description, bool caseSensitive)
    : ConsoleSymbol(name, caseSensitive), description_(Text(description)) {
    Lists().commands.AddEntry(this);
}

ConsoleCommand::~ConsoleCommand() {
    Lists().commands.DeleteEntry(this);
    description_->R_Release();
}

void ConsoleCommand::Describe() const {
    PrintConsoleString(JoinOwned(Text("\""), Shared(*name_), Text("\" "), Shared(*description_)));
}

ConsoleCommandNoArg::ConsoleCommandNoArg(const char* name, const char* description, ConsoleCommandFunction function,
                                         bool caseSensitive)
    : ConsoleCommand(name, description, caseSensitive), function_(function) {}

void ConsoleCommandNoArg::Execute(const char*) {
    // With a null function the command still matches and counts as run, but does nothing.
    if (function_) function_();
}

ConsoleCommandIntArg::ConsoleCommandIntArg(const char* name, const char* description,
                                           ConsoleIntCommandFunction function, bool caseSensitive)
    : ConsoleCommand(name, description, caseSensitive), function_(function) {}

void ConsoleCommandIntArg::Execute(const char* argument) {
    // An argument with no digits arrives as 0, so the function can't tell a missing number from a
    // typed 0.
    if (function_) function_(ReadConsoleInteger(argument));
}

ConsoleCommandStringArg::ConsoleCommandStringArg(const char* name, const char* description,
                                                 ConsoleStringCommandFunction function, bool caseSensitive)
    : ConsoleCommand(name, description, caseSensitive), function_(function) {}

void ConsoleCommandStringArg::Execute(const char* argument) {
    if (function_) function_(argument ? argument : "");
}

// ---- Variables ----

ConsoleVariable::ConsoleVariable(int32_t* value, const char* name, const char* description, int32_t minimum,
                                 int32_t maximum, bool caseSensitive)
    : ConsoleSymbol(name, caseSensitive),
      minimum_(minimum),
      maximum_(maximum),
      description_(Text(description)),
      value_(value) {
    // The word is not clamped here: it keeps its present value, even one outside the limits, until
    // the first store.
    Lists().variables.AddEntry(this);
}

ConsoleVariable::~ConsoleVariable() {
    Lists().variables.DeleteEntry(this);
    description_->R_Release();
}

int32_t ConsoleVariable::GetValue() const { return *value_; }

int32_t ConsoleVariable::Clamp(int64_t value) const {
    if (value > maximum_) value = maximum_;
    if (value < minimum_) value = minimum_;
    return static_cast<int32_t>(value);
}

int32_t ConsoleVariable::ClampTruncated(double value) const {
    // Comparisons with not-a-number are false, so it would pass both limits below and reach the
    // integer cast, where the result is undefined.
    if (std::isnan(value)) return minimum_;
    // Clamping must come before the cast, as converting a double outside the 32-bit range is
    // undefined too.
    value = std::trunc(value);
    if (value > maximum_) value = maximum_;
    if (value < minimum_) value = minimum_;
    return static_cast<int32_t>(value);
}

// The old value is read first because the store overwrites it. The report then reads the word
// back, so it shows the clamped result: with limits 0 to 100 and an old value of 20, setting 500
// prints "20 -> 100".
void ConsoleVariable::SetFromInt(int32_t i) {
    const int32_t old = GetValue();
    StoreInt(i);
    ReportChange(old);
}

void ConsoleVariable::SetFromFloat(float f) {
    const int32_t old = GetValue();
    StoreFloat(f);
    ReportChange(old);
}

void ConsoleVariable::ReportChange(int32_t old) const {
    PrintConsoleString(JoinOwned(Shared(*name_), Text(" "), ValueText(old), Text(" -> "), ValueText(GetValue())));
}

// RangeText brings its own space at either end, so no separators are added around it.
void ConsoleVariable::Show() const {
    PrintConsoleString(
        JoinOwned(Shared(*name_), Text(" = "), ValueText(GetValue()), RangeText(), Shared(*description_)));
}

void IntConsoleVariable::StoreFloat(float f) { *value_ = ClampTruncated(static_cast<double>(f)); }

void IntConsoleVariable::StoreInt(int32_t i) { *value_ = Clamp(i); }

RefCountedString* IntConsoleVariable::RangeText() const {
    return JoinOwned(Text(" INT:("), ValueText(minimum_), Text(","), ValueText(maximum_), Text(") "));
}

RefCountedString* IntConsoleVariable::ValueText(int32_t value) const {
    return RefCountedString::ConstructFromInt(value);
}

// The product is formed in double, which holds a float times 65536 exactly: 1.5 becomes 98304.
void FixedConsoleVariable::StoreFloat(float f) { *value_ = ClampTruncated(static_cast<double>(f) * 65536.0); }

// 40000 gives 2621440000, which would wrap in 32 bits; in 64 bits it stays above any maximum and
// is clamped to it.
void FixedConsoleVariable::StoreInt(int32_t i) { *value_ = Clamp(static_cast<int64_t>(i) * 65536); }

RefCountedString* FixedConsoleVariable::RangeText() const {
    return JoinOwned(Text(" FRAC:("), ValueText(minimum_), Text(","), ValueText(maximum_), Text(") "));
}

RefCountedString* FixedConsoleVariable::ValueText(int32_t value) const {
    char text[32];
    // 98304 prints as "1.500000". The longest result, "-32768.000000", has 13 characters and fits
    // the buffer with room to spare.
    std::snprintf(text, sizeof text, "%6f", static_cast<double>(value) / 65536.0);
    return Text(text);
}

// ---- Registration ----

ConsoleCommandNoArg* RegisterCommand(const char* name, const char* description, ConsoleCommandFunction function,
                                     bool caseSensitive) {
    // The constructor puts the object on the lists, and ResetConsole deletes it from there, so the
    // returned pointer is not the caller's to manage alone.
    return new ConsoleCommandNoArg(name, description, function, caseSensitive);
}

ConsoleCommandIntArg* RegisterCommandWithIntArg(const char* name, const char* description,
                                                ConsoleIntCommandFunction function, bool caseSensitive) {
    return new ConsoleCommandIntArg(name, description, function, caseSensitive);
}

ConsoleCommandStringArg* RegisterCommandWithStringArg(const char* name, const char* description,
                                                      ConsoleStringCommandFunction function, bool caseSensitive) {
    return new ConsoleCommandStringArg(name, description, function, caseSensitive);
}

IntConsoleVariable* RegisterIntVariable(int32_t* value, const char* name, const char* description, int32_t minimum,
                                        int32_t maximum, bool caseSensitive) {
    // If this allocation fails the constructor doesn't run, so nothing is added to the lists.
    return new (std::nothrow) IntConsoleVariable(value, name, description, minimum, maximum, caseSensitive);
}

FixedConsoleVariable* RegisterFixedVariable(int32_t* value, const char* name, const char* description,
                                            int32_t minimum, int32_t maximum, bool caseSensitive) {
    return new (std::nothrow) FixedConsoleVariable(value, name, description, minimum, maximum, caseSensitive);
}

const List<ConsoleSymbol*>& ConsoleSymbolList() { return Lists().symbols; }

const List<ConsoleCommand*>& ConsoleCommandList() { return Lists().commands; }

const List<ConsoleVariable*>& ConsoleVariableList() { return Lists().variables; }

// ---- Lines ----

void ExecuteConsoleLine(const RefCountedString& line) {
    const char* text = line.GetText();
    // Variables come first, so with a variable VOLUME the line "VOL 5" sets it even if a command
    // is called VOL.
    if (SetConsoleVariableFromLine(text)) return;
    if (ProcessConsoleCommand(text)) return;
    for (const Keyword& keyword : kKeywords) {
        if (StartsWith(text, keyword.prefix, false)) {
            keyword.handler(text + std::strlen(keyword.prefix));
            return;
        }
    }
}

bool ProcessConsoleCommand(const char* text) {
    // Only the first space separates: "CMD  5" passes " 5" on, with the second space kept.
    const char* space = std::strchr(text, ' ');
    const size_t wordLength = space ? static_cast<size_t>(space - text) : std::strlen(text);
    const char* argument = space ? space + 1 : "";
    // NameEquals needs a terminated string, hence the copy of the first word. The argument still
    // points into the caller's line, which must therefore stay alive while the commands run.
    char* word = new char[wordLength + 1];
    std::memcpy(word, text, wordLength);
    word[wordLength] = '\0';

    bool ran = false;
    // By index, re-reading the count: a command may register further commands.
    const List<ConsoleCommand*>& commands = Lists().commands;
    for (int32_t i = 0; i < commands.Count(); ++i) {
        ConsoleCommand* command = commands.GetEntryAt(i);
        if (command->NameEquals(word)) {
            command->Execute(argument);
            ran = true;
        }
    }
    delete[] word;
    return ran;
}

bool SetConsoleVariableFromLine(const char* text) {
    // The whole line is compared before it is split, so a name containing a space can still be
    // shown.
    for (ConsoleVariable* variable : Lists().variables) {
        if (variable->NameEquals(text)) {
            variable->Show();
            return true;
        }
    }

    const char* space = std::strchr(text, ' ');
    // A line starting with a space must stop here: its word length would be 0, and strncmp over 0
    // characters matches every name.
    if (!space || space == text) return false;
    const size_t wordLength = static_cast<size_t>(space - text);

    ConsoleVariable* chosen = nullptr;
    for (ConsoleVariable* variable : Lists().variables) {
        // The typed word need only begin the name, and the earliest registered match wins: "VOL 5"
        // sets VOLUME or VOLTAGE, whichever was registered first.
        if (std::strncmp(variable->Name().GetText(), text, wordLength) == 0) {
            chosen = variable;
            break;
        }
    }
    if (!chosen) return false;

    // The search starts at the space, so a point in the name doesn't count. "1.5" takes the float
    // path and an integer variable stores 1; "2" takes the integer path and a fixed variable
    // stores 131072.
    if (std::strchr(space, '.')) {
        chosen->SetFromFloat(ReadConsoleFloat(space));
    } else {
        chosen->SetFromInt(ReadConsoleInteger(space));
    }
    return true;
}

int32_t ReadConsoleInteger(const char* text) {
    if (!text) return 0;
    text = SkipWhiteSpace(text);
    bool negative = false;
    // One sign at most is taken: in "+-5" the minus is then a non-digit and the result is 0.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulated past the 32-bit range only far enough to know it saturates.
    constexpr int64_t kLimit = int64_t{1} << 32;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Once the magnitude reaches 2^32 further digits are skipped, as the result saturates
        // anyway. The last step starts below 2^32, so it stays far inside 64 bits.
        if (magnitude < kLimit) magnitude = magnitude * 10 + (*text - '0');
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float ReadConsoleFloat(const char* text) {
    if (!text) return 0.0f;
    const double value = std::strtod(text, nullptr);
    // Passed on as it is; ClampTruncated later turns it into the variable's minimum.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    // The range is tested in double because casting a finite value beyond the float range is
    // undefined.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// ---- Output and listings ----

void PrintConsoleText(const char* text) { PrintConsoleString(Text(text)); }

void PrintConsoleString(RefCountedString* text) {
    // Posting comes before the release, which may drop the last reference; callers must not touch
    // the string afterwards unless they hold another.
    GetConsoleHud().postTextReport(text);
    text->R_Release();
}

void ListConsoleCommands() {
    PrintConsoleText("LIST OF ALL CONSOLE COMMANDS:");
    for (ConsoleCommand* command : Lists().commands) command->Describe();
}

void ListConsoleVariables() {
    PrintConsoleText("LIST OF ALL CONSOLE VARIABLES:");
    for (ConsoleVariable* variable : Lists().variables) variable->Show();
}

// Each loop ends because the destructors take the entry off its lists, and the symbol list shrinks
// along with them. Pointers returned by the Register functions are dangling afterwards.
void ResetConsole() {
    ConsoleLists& lists = Lists();
    while (lists.variables.Count() > 0) delete lists.variables.GetFirstEntry();
    while (lists.commands.Count() > 0) delete lists.commands.GetFirstEntry();
}

}  // namespace kov::shell
