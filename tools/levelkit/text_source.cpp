/*
 * Turns the text of a source into lines of words and options, and hands their values out as
 * checked text, numbers, lists and choices. SplitSourceLines makes the SourceLine objects; their
 * readers look up a word or option, mark it as read, then parse and check it. CheckUsed relies on
 * those marks, so it belongs after the last read of a line. A failed check throws through
 * FailSource, so the code after it does not run. ParseInteger and ParseReal return an empty
 * optional instead and leave the message to the caller.
 */
#include "tools/levelkit/text_source.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kov::levelkit {

std::string SourceError::Text() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
}

void FailSource(const std::string& file, int line, const std::string& message) {
    throw SourceFailure(SourceError{file, line, message});
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    size_t start = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        start = 1;
    }
    int base = 10;
    // Needs at least one character after the prefix. A bare "0x" stays in base 10, where parsing
    // stops at the x and the text is rejected.
    if (text.size() > start + 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    if (start >= text.size()) return std::nullopt;
    uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, base);
    // The whole text must be consumed, so "12a" fails, and so does a second sign, which from_chars
    // does not take for an unsigned value. The limit of 2^62 keeps the cast and the negation below
    // from overflowing.
    if (error != std::errc() || end != last || value > (uint64_t{1} << 62)) return std::nullopt;
    const int64_t signedValue = static_cast<int64_t>(value);
    return negative ? -signedValue : signedValue;
}

std::optional<double> ParseReal(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // errno had to be cleared first because strtod does not reset it on success. The end test
    // refuses trailing characters, and isfinite refuses the inf and nan that strtod accepts.
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

SourceLine::SourceLine(std::string file, int number, std::vector<std::string> words,
                       std::vector<std::pair<std::string, std::string>> options)
    : file_(std::move(file)), number_(number), options_(std::move(options)) {
    keyword_ = words.empty() ? std::string() : words.front();
    // With the keyword gone, index 0 is the first word after it. wordUsed_ is sized after this, so
    // it matches words_ one to one.
    if (!words.empty()) words.erase(words.begin());
    words_ = std::move(words);
    used_.assign(options_.size(), false);
    wordUsed_.assign(words_.size(), false);
}

void SourceLine::Fail(const std::string& message) const {
    FailSource(file_, number_, message);
}

const std::string& SourceLine::Word(size_t index, const char* what) const {
    if (index >= words_.size()) Fail(keyword_ + ": missing " + what);
    wordUsed_[index] = true;
    return words_[index];
}

int32_t SourceLine::WordInt(size_t index, const char* what, int64_t low, int64_t high) const {
    return ParseInt(Word(index, what), what, low, high);
}

// Returns the first option with this key and marks only that one. In "a=1 a=2" the second stays
// unread, so CheckUsed reports it. The pointer leads into options_ and must not outlive the line.
const std::string* SourceLine::Find(std::string_view key) const {
    for (size_t i = 0; i < options_.size(); ++i) {
        if (options_[i].first == key) {
            used_[i] = true;
            return &options_[i].second;
        }
    }
    return nullptr;
}

// Leaves the option unmarked, so a key that is only tested here is still reported by CheckUsed.
// Bare words are not looked at.
bool SourceLine::Has(std::string_view key) const {
    for (const auto& option : options_)
        if (option.first == key) return true;
    return false;
}

std::string SourceLine::Text(std::string_view key) const {
    const std::string* value = Find(key);
    if (!value) Fail(keyword_ + ": missing " + std::string(key) + "=");
    if (value->empty()) Fail(std::string(key) + "= is empty");
    return *value;
}

// Unlike the required form, this accepts an empty value: "key=" gives an empty text, not the
// fallback.
std::string SourceLine::Text(std::string_view key, std::string_view fallback) const {
    const std::string* value = Find(key);
    return value ? *value : std::string(fallback);
}

int32_t SourceLine::ParseInt(const std::string& text, const std::string& what, int64_t low, int64_t high) const {
    const std::optional<int64_t> value = ParseInteger(text);
    if (!value) Fail(what + ": '" + text + "' is not a whole number");
    if (*value < low || *value > high) {
        Fail(what + ": " + text + " is outside " + std::to_string(low) + " to " + std::to_string(high));
    }
    // The cast keeps the value only if low and high lie in the int32_t range themselves, so
    // callers must pass such limits.
    return static_cast<int32_t>(*value);
}

int32_t SourceLine::Int(std::string_view key, int64_t low, int64_t high) const {
    return ParseInt(Text(key), std::string(key), low, high);
}

int32_t SourceLine::Int(std::string_view key, int32_t fallback, int64_t low, int64_t high) const {
    const std::string* value = Find(key);
    return value ? ParseInt(*value, std::string(key), low, high) : fallback;
}

double SourceLine::Real(std::string_view key, double fallback, double low, double high) const {
    const std::string* text = Find(key);
    if (!text) return fallback;
    const std::optional<double> value = ParseReal(*text);
    if (!value) Fail(std::string(key) + ": '" + *text + "' is not a number");
    if (*value < low || *value > high) {
        Fail(std::string(key) + ": " + *text + " is outside " + std::to_string(low) + " to " +
             std::to_string(high));
    }
    return *value;
}

// Bare words are tried first, so positional words must be read with Word before a Flag call that
// could match them. If a line holds both loop and loop=no, the bare word wins and the option is
// left for CheckUsed.
bool SourceLine::Flag(std::string_view key) const {
    // A word read already (a name) is not a flag, whatever it says.
    for (size_t i = 0; i < words_.size(); ++i) {
        if (!wordUsed_[i] && words_[i] == key) {
            wordUsed_[i] = true;
            return true;
        }
    }
    const std::string* value = Find(key);
    if (!value) return false;
    if (*value == "yes") return true;
    if (*value == "no") return false;
    Fail(std::string(key) + "= must be yes or no, not '" + *value + "'");
}

// Keeps empty parts: "1,,2" gives three and an empty text gives one, so the callers can refuse
// them.
static std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

std::vector<int32_t> SourceLine::Ints(std::string_view key, size_t count, int64_t low, int64_t high) const {
    std::optional<std::vector<int32_t>> values = OptionalInts(key, count, low, high);
    if (!values) Fail(keyword_ + ": missing " + std::string(key) + "=");
    return *values;
}

std::optional<std::vector<int32_t>> SourceLine::OptionalInts(std::string_view key, size_t count, int64_t low,
                                                             int64_t high) const {
    const std::string* text = Find(key);
    if (!text) return std::nullopt;
    std::vector<int32_t> values;
    for (const std::string& part : SplitList(*text)) values.push_back(ParseInt(part, std::string(key), low, high));
    if (count != 0 && values.size() != count) {
        Fail(std::string(key) + "= needs " + std::to_string(count) + " numbers, not " +
             std::to_string(values.size()));
    }
    return values;
}

std::vector<std::string> SourceLine::List(std::string_view key) const {
    return List(key, true);
}

std::vector<std::string> SourceLine::List(std::string_view key, bool required) const {
    const std::string* text = Find(key);
    if (!text) {
        if (required) Fail(keyword_ + ": missing " + std::string(key) + "=");
        return {};
    }
    std::vector<std::string> parts = SplitList(*text);
    // Holds for optional lists too: "key=" is one empty part and fails, while a missing key gives
    // an empty list.
    for (const std::string& part : parts)
        if (part.empty()) Fail(std::string(key) + "= has an empty entry");
    return parts;
}

// Matching is exact, including case. The names passed over are gathered in known, which is
// complete just when none matched and the message needs it. The fallback need not be an index into
// choices.
int SourceLine::Choice(std::string_view key, std::initializer_list<const char*> choices, int fallback) const {
    const std::string* text = Find(key);
    if (!text) return fallback;
    int index = 0;
    std::string known;
    for (const char* choice : choices) {
        if (*text == choice) return index;
        known += (index ? ", " : "") + std::string(choice);
        ++index;
    }
    Fail(std::string(key) + "=" + *text + " is not one of " + known);
}

void SourceLine::CheckUsed() const {
    for (size_t i = 0; i < words_.size(); ++i)
        if (!wordUsed_[i]) Fail(keyword_ + ": unexpected word '" + words_[i] + "'");
    for (size_t i = 0; i < options_.size(); ++i)
        if (!used_[i]) Fail(keyword_ + ": unknown option '" + options_[i].first + "'");
}

std::vector<SourceLine> SplitSourceLines(std::string_view text, const std::string& file) {
    std::vector<SourceLine> lines;
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::vector<std::string> words;
        std::vector<std::pair<std::string, std::string>> options;
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t') {
                ++i;
                continue;
            }
            if (c == '#') break;
            // An "=" outside quotes, after the keyword, makes the word an option.
            std::string word;
            std::optional<std::string> key;
            // A '#' ends a word even in its middle: a#b gives the word a. Inside quotes, blanks,
            // '#' and '=' are plain characters, because that branch copies everything up to the
            // closing quote.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
                if (line[i] == '"') {
                    // The search covers this line only, so a quote cannot run on to the next.
                    // Quoted text joins what stands beside it: a"b c"d is the single word ab cd.
                    const size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos) FailSource(file, number, "a quote is not closed");
                    word.append(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                } else if (line[i] == '=' && !key && !word.empty() && !words.empty()) {
                    // Only the first '=' splits, so a=b=c has key a and value b=c. A leading '='
                    // is an ordinary character.
                    key = std::move(word);
                    word.clear();
                    ++i;
                } else {
                    word.push_back(line[i++]);
                }
            }
            if (key) {
                options.emplace_back(std::move(*key), std::move(word));
            } else {
                words.push_back(std::move(word));
            }
        }
        // An option needs a keyword before it, so a line without words has no options to lose.
        if (!words.empty()) lines.emplace_back(file, number, std::move(words), std::move(options));
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace kov::levelkit
