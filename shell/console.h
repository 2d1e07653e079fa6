// The console: named commands and variables, and the interpreter of typed lines.
//
// A line (typed in the HUD's text entry, read from a batch file, or bound to a key) shows or sets a
// variable, runs commands, or is one of the keywords "EXP+ ", "EXP- ", "BIND " and "UNBIND ". Commands
// and variables put themselves on global lists when made; the lists are what the listing commands print
// and what the text entry's completion walks. Every line of output goes to the HUD's text report.
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/list.h"
#include "shell/core/refstring.h"

namespace kov::shell {

// Base of every named console entry; on the global symbol list from construction to destruction.
class ConsoleSymbol {
public:
    ConsoleSymbol(const char* name, bool caseSensitive);
    // Fatal when the symbol is missing from its list.
    virtual ~ConsoleSymbol();
    ConsoleSymbol(const ConsoleSymbol&) = delete;
    ConsoleSymbol& operator=(const ConsoleSymbol&) = delete;

    const RefCountedString& Name() const { return *name_; }
    // Nonzero: a typed name must equal the name exactly; zero: letter case is ignored.
    uint8_t CaseSensitive() const { return caseSensitive_; }
    // The whole text against the whole name, by the symbol's case rule.
    bool NameEquals(const char* text) const;

protected:
    uint8_t caseSensitive_;
    RefCountedString* name_;
};

class ConsoleCommand : public ConsoleSymbol {
public:
    ConsoleCommand(const char* name, const char* description, bool caseSensitive);
    ~ConsoleCommand() override;

    // The text after the command's name and one space ("" when the line is only the name).
    virtual void Execute(const char* argument) = 0;
    // Prints the name in double quotes, a space and the description.
    void Describe() const;

    const RefCountedString& Description() const { return *description_; }

protected:
    RefCountedString* description_;
};

using ConsoleCommandFunction = void (*)();
using ConsoleIntCommandFunction = void (*)(int);
using ConsoleStringCommandFunction = void (*)(const char*);

class ConsoleCommandNoArg final : public ConsoleCommand {
public:
    ConsoleCommandNoArg(const char* name, const char* description, ConsoleCommandFunction function,
                        bool caseSensitive);
    void Execute(const char* argument) override;

private:
    ConsoleCommandFunction function_;
};

// The argument read as a decimal integer (ReadConsoleInteger).
class ConsoleCommandIntArg final : public ConsoleCommand {
public:
    ConsoleCommandIntArg(const char* name, const char* description, ConsoleIntCommandFunction function,
                         bool caseSensitive);
    void Execute(const char* argument) override;

private:
    ConsoleIntCommandFunction function_;
};

class ConsoleCommandStringArg final : public ConsoleCommand {
public:
    ConsoleCommandStringArg(const char* name, const char* description, ConsoleStringCommandFunction function,
                            bool caseSensitive);
    void Execute(const char* argument) override;

private:
    ConsoleStringCommandFunction function_;
};

// A signed 32-bit word of some subsystem, read and set from the console within limits. The limits are in
// the variable's own representation (integer, or 16.16). Values outside them are clamped, the maximum
// applied first: max(minimum, min(maximum, value)).
class ConsoleVariable : public ConsoleSymbol {
public:
    ConsoleVariable(int32_t* value, const char* name, const char* description, int32_t minimum,
                    int32_t maximum, bool caseSensitive);
    ~ConsoleVariable() override;

    // The stored word.
    virtual int32_t GetValue() const;
    virtual void StoreFloat(float f) = 0;
    virtual void StoreInt(int32_t i) = 0;
    // New strings for the caller to release.
    virtual RefCountedString* RangeText() const = 0;
    virtual RefCountedString* ValueText(int32_t value) const = 0;

    // Store, then report the change.
    void SetFromInt(int32_t i);
    void SetFromFloat(float f);
    // Prints the name, a space, the old value, " -> " and the new value.
    void ReportChange(int32_t old) const;
    // Prints the name, " = ", the value, the range and the description.
    void Show() const;

    int32_t Minimum() const { return minimum_; }
    int32_t Maximum() const { return maximum_; }
    const RefCountedString& Description() const { return *description_; }

protected:
    // Clamps a value held in 64 bits, so no input wraps on the way in.
    int32_t Clamp(int64_t value) const;
    // Truncates towards zero, then clamps; not-a-number gives the minimum, infinities the limits.
    int32_t ClampTruncated(double value) const;

    int32_t minimum_;
    int32_t maximum_;
    RefCountedString* description_;
    int32_t* value_;
};

class IntConsoleVariable final : public ConsoleVariable {
public:
    using ConsoleVariable::ConsoleVariable;
    // Truncated towards zero, then clamped.
    void StoreFloat(float f) override;
    void StoreInt(int32_t i) override;
    // " INT:(minimum,maximum) ".
    RefCountedString* RangeText() const override;
    // "%i".
    RefCountedString* ValueText(int32_t value) const override;
};

class FixedConsoleVariable final : public ConsoleVariable {
public:
    using ConsoleVariable::ConsoleVariable;
    // f * 65536, truncated towards zero, then clamped.
    void StoreFloat(float f) override;
    // i << 16, worked in 64 bits before clamping.
    void StoreInt(int32_t i) override;
    // " FRAC:(minimum,maximum) ".
    RefCountedString* RangeText() const override;
    // value / 65536 with "%6f".
    RefCountedString* ValueText(int32_t value) const override;
};

// Each makes a new command or variable that lives for the rest of the program (or until ResetConsole).
ConsoleCommandNoArg* RegisterCommand(const char* name, const char* description,
                                     ConsoleCommandFunction function, bool caseSensitive);
ConsoleCommandIntArg* RegisterCommandWithIntArg(const char* name, const char* description,
                                                ConsoleIntCommandFunction function, bool caseSensitive);
ConsoleCommandStringArg* RegisterCommandWithStringArg(const char* name, const char* description,
                                                      ConsoleStringCommandFunction function,
                                                      bool caseSensitive);
// Null when out of memory.
IntConsoleVariable* RegisterIntVariable(int32_t* value, const char* name, const char* description,
                                        int32_t minimum, int32_t maximum, bool caseSensitive);
// Limits in 16.16.
FixedConsoleVariable* RegisterFixedVariable(int32_t* value, const char* name, const char* description,
                                            int32_t minimum, int32_t maximum, bool caseSensitive);

// The global lists, in registration order.
const List<ConsoleSymbol*>& ConsoleSymbolList();
const List<ConsoleCommand*>& ConsoleCommandList();
const List<ConsoleVariable*>& ConsoleVariableList();

// Runs one line: a variable display or assignment, else commands, else one of the keywords. Anything
// else is ignored without a message.
void ExecuteConsoleLine(const RefCountedString& line);

// Runs every command whose name equals the first word, in registration order, with the rest of the text
// after the first space as the argument. True when at least one ran.
bool ProcessConsoleCommand(const char* text);

// A whole line equal to a variable's name shows it; a first word that begins a variable's name
// (case-sensitively) sets that variable from the rest. False when neither applies.
bool SetConsoleVariableFromLine(const char* text);

// Leading white space skipped, an optional sign, then digits up to the first other character; no digits
// give 0, and values beyond 32 bits saturate.
int32_t ReadConsoleInteger(const char* text);
// Leading white space skipped, then a floating-point number (0 when there is none); magnitudes beyond
// the float range become infinities.
float ReadConsoleFloat(const char* text);

// Posts a line to the HUD text report.
void PrintConsoleText(const char* text);
// Posts the string and releases the caller's reference to it.
void PrintConsoleString(RefCountedString* text);

// LISTCMD and LISTVAR.
void ListConsoleCommands();
void ListConsoleVariables();

// Deletes every command and variable, for tests.
void ResetConsole();

}  // namespace kov::shell
