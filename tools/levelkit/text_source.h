// The line format every text source of the data tools shares.
//
// A source is lines of words: the first word is the line's keyword, the words after it are its
// positional words, and a word of the form key=value is an option. A word holding blanks is written in
// double quotes ("a b", or key="a b"). "#" starts a comment that runs to the end of the line; blank
// lines are skipped. Lists are comma-separated words ("1,2,3").
//
// Reading a line checks what it is asked for: a missing word, a number that is not one or is out of
// range, and (CheckUsed) an option nobody asked for all fail with the file, the line and what is wrong.
// Inside the kit a failure is thrown as SourceFailure; the entry points of the kit catch it and hand
// the caller a SourceError.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kov::levelkit {

// What is wrong with a text source, and where.
struct SourceError {
    std::string file;
    int line = 0;  // 0: the file as a whole
    std::string message;

    // "file:line: message" (or "file: message" for the whole file).
    std::string Text() const;
};

class SourceFailure : public std::exception {
public:
    explicit SourceFailure(SourceError error) : error_(std::move(error)) {}
    const char* what() const noexcept override { return error_.message.c_str(); }
    const SourceError& Error() const { return error_; }

private:
    SourceError error_;
};

// Throws a SourceFailure for the file (line 0) or a line of it.
[[noreturn]] void FailSource(const std::string& file, int line, const std::string& message);

class SourceLine {
public:
    SourceLine(std::string file, int number, std::vector<std::string> words,
               std::vector<std::pair<std::string, std::string>> options);

    const std::string& File() const { return file_; }
    int Number() const { return number_; }
    const std::string& Keyword() const { return keyword_; }

    [[noreturn]] void Fail(const std::string& message) const;

    // Positional words after the keyword.
    size_t WordCount() const { return words_.size(); }
    const std::string& Word(size_t index, const char* what) const;
    int32_t WordInt(size_t index, const char* what, int64_t low, int64_t high) const;

    bool Has(std::string_view key) const;
    std::string Text(std::string_view key) const;  // required
    std::string Text(std::string_view key, std::string_view fallback) const;
    int32_t Int(std::string_view key, int64_t low, int64_t high) const;  // required
    int32_t Int(std::string_view key, int32_t fallback, int64_t low, int64_t high) const;
    double Real(std::string_view key, double fallback, double low, double high) const;
    // A key given as a bare word ("loop") or as key=yes / key=no.
    bool Flag(std::string_view key) const;
    // A comma-separated list of exactly `count` integers (any count when `count` is 0).
    std::vector<int32_t> Ints(std::string_view key, size_t count, int64_t low, int64_t high) const;
    std::optional<std::vector<int32_t>> OptionalInts(std::string_view key, size_t count, int64_t low,
                                                     int64_t high) const;
    std::vector<std::string> List(std::string_view key) const;  // required, at least one entry
    std::vector<std::string> List(std::string_view key, bool required) const;
    // One of the given words; the index of the one given.
    int Choice(std::string_view key, std::initializer_list<const char*> choices, int fallback) const;

    // Fails for the first positional word, option or bare flag word no reader asked for.
    void CheckUsed() const;

private:
    const std::string* Find(std::string_view key) const;
    int32_t ParseInt(const std::string& text, const std::string& what, int64_t low, int64_t high) const;

    std::string file_;
    int number_;
    std::string keyword_;
    std::vector<std::string> words_;
    std::vector<std::pair<std::string, std::string>> options_;
    mutable std::vector<bool> used_;
    mutable std::vector<bool> wordUsed_;
};

// The lines of a source, comments and blank lines left out. An unterminated quote fails.
std::vector<SourceLine> SplitSourceLines(std::string_view text, const std::string& file);

// A number in the tools' forms: a decimal integer with an optional sign (also "0x" hexadecimal).
std::optional<int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseReal(std::string_view text);

}  // namespace kov::levelkit
