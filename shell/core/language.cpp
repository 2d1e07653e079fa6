/*
 * Builds and serves a table of text pointers indexed by id, and turns a line-based text source
 * into the quoted format the table is loaded from. LoadLanguageTexts reads the file;
 * LoadLanguageTextsFromBytes then resets the old state, decompresses if needed and keeps the bytes
 * in one block, which ScanLanguageTexts cuts into strings in place. GetTextString only looks up
 * the result. A keeper must be registered before the load, because texts are handed over only
 * there. The source parser and the file writer touch none of this shared state.
 */
#include "shell/core/language.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/platform.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/dx_log.h"
#include "shell/core/huffman.h"
#include "shell/core/memory.h"
#include "shell/core/registry.h"

namespace kov::shell {
namespace {

constexpr const char* kLanguageErrorCaption = "Kov Error";

// Room of an empty text handed out for an id without one: its NUL, and a second one behind it, so that
// a caller writing a character into it still has a terminated text, and one that no other id shares.
constexpr size_t kEmptyTextRoom = 2;

// The block the table points into, the table itself, the empty texts of the ids without one, and the
// texts tests put in.
struct LanguageState {
    std::vector<char> block;
    char* table[kLanguageTableSize] = {};
    char emptyTexts[kLanguageTableSize][kEmptyTextRoom] = {};
    // Given for ids outside the table, emptied again on every such request.
    char outsideText[kEmptyTextRoom] = {};
    int loaded = 0;
    bool badIdReported = false;
    // A map because its nodes stay put: adding another id does not move the strings the table
    // already points at.
    std::map<int, std::string> testTexts;
};

// Outside the state, so that emptying the table keeps the registration.
LanguageTextKeeper& Keeper() {
    static LanguageTextKeeper keeper;
    return keeper;
}

LanguageState& State() {
    static LanguageState state;
    return state;
}

// Points every id at its own empty text and wipes what callers wrote into those texts since the
// last clear.
void ClearTable(LanguageState& s) {
    for (int id = 0; id < kLanguageTableSize; ++id) {
        std::memset(s.emptyTexts[id], 0, kEmptyTextRoom);
        s.table[id] = s.emptyTexts[id];
    }
}

// The program cannot go on without its texts: the box says why, the debug log keeps the same words.
[[noreturn]] void TextsFileFailed(const char* path) {
    char message[512];
    std::snprintf(message, sizeof message,
                  "Failed to load texts file %s. Is working directory set to Kov directory?", path);
    LogDxErrorString(message, __LINE__, __FILE_NAME__);
    platform::GetMessageBoxes().Show(kLanguageErrorCaption, message, platform::MessageBoxKind::Error);
    std::fflush(nullptr);
    std::exit(1);
}

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    return p;
}

}  // namespace

char* GetTextString(int id) {
    LanguageState& s = State();
    if (id < 0 || id >= kLanguageTableSize) {
        if (!s.badIdReported) {
            // Only the first bad id is logged; the flag stays set until ResetLanguageTexts, so a
            // lookup repeated every frame cannot flood the log.
            s.badIdReported = true;
            LogDxFileLine(__LINE__, __FILE_NAME__);
            LogDxFormatted("GetTextString: no text has id %d", id);
        }
        std::memset(s.outsideText, 0, kEmptyTextRoom);
        return s.outsideText;
    }
    char* text = s.table[id];
    // Entries are null until the first load or reset, so a lookup before that still gets the id's
    // own empty text.
    return text ? text : s.emptyTexts[id];
}

int ScanLanguageTexts(char* block, size_t size, char** starts, int capacity) {
    int found = 0;
    size_t pos = 0;
    // Each round takes one pair of quotes and resumes behind the closing one. For the six bytes 1
    // "Go" the opening quote is at 2, the text starts at 3, the quote at 5 becomes the NUL and pos
    // ends at 6, giving one text.
    while (found < capacity && pos < size) {
        const void* open = std::memchr(block + pos, '"', size - pos);
        if (!open) break;
        const size_t start = static_cast<size_t>(static_cast<const char*>(open) - block) + 1;
        if (start >= size) break;
        void* close = std::memchr(block + start, '"', size - start);
        if (!close) break;
        char* end = static_cast<char*>(close);
        *end = '\0';
        starts[found++] = block + start;
        pos = static_cast<size_t>(end - block) + 1;
    }
    return found;
}

std::optional<int> LoadLanguageTextsFromBytes(std::vector<uint8_t> bytes, const char* sourceName) {
    // The table is cleared before the bytes are looked at, so damaged compressed data leaves empty
    // texts, not the previous ones.
    ResetLanguageTexts();
    LanguageState& s = State();
    if (Keeper().reset) Keeper().reset();
    if (HasHuffmanMagic(bytes.data(), bytes.size())) {
        HuffmanError error = HuffmanError::None;
        std::optional<std::vector<uint8_t>> plain = HuffmanDecompress(bytes.data(), bytes.size(), &error);
        if (!plain) {
            LogDxFileLine(__LINE__, __FILE_NAME__);
            LogDxFormatted("%s: %s", sourceName, HuffmanErrorText(error));
            return std::nullopt;
        }
        bytes = std::move(*plain);
    }
    // One zero byte past the end, so the last text is terminated even when a user scans past its NUL.
    s.block.assign(bytes.begin(), bytes.end());
    s.block.push_back('\0');
    std::vector<uint8_t>().swap(bytes);

    // The scan gets the size without the added zero byte. Text i goes to id i + 1, which leaves id
    // 0 empty: with two texts found, ids 1 and 2 point into the block and ids 3 to 1416 keep their
    // empty texts.
    char* starts[kLanguageTextCount];
    s.loaded = ScanLanguageTexts(s.block.data(), s.block.size() - 1, starts, kLanguageTextCount);
    for (int i = 0; i < s.loaded; ++i) s.table[i + 1] = starts[i];
    if (s.loaded < kLanguageTextCount) {
        LogDxFileLine(__LINE__, __FILE_NAME__);
        LogDxFormatted("%s holds %d of %d texts; the others are empty", sourceName, s.loaded,
                       kLanguageTextCount);
    }
    // Ids without a text are handed over too, so the order of the calls matches the ids.
    if (Keeper().add) {
        for (int id = 0; id < kLanguageTableSize; ++id) Keeper().add(s.table[id]);
    }
    return s.loaded;
}

void SetLanguageTextKeeper(const LanguageTextKeeper& keeper) {
    Keeper() = keeper;
}

void LoadLanguageTexts() {
    char path[256];
    MakeEditionFolderPath(path, kLanguageFileName);
    size_t size = 0;
    void* block = LoadWholeFile(path, &size);
    std::optional<int> loaded;
    if (block) {
        const auto* bytes = static_cast<const uint8_t*>(block);
        // The bytes are copied so that the file block can be released before parsing, whatever the
        // outcome.
        std::vector<uint8_t> copy(bytes, bytes + size);
        UnloadWholeFile(path, block);
        loaded = LoadLanguageTextsFromBytes(std::move(copy), path);
    }
    // Reached with no value when the file could not be read or its compressed data was damaged. A
    // count of 0 is still a value and does not end the program.
    if (!loaded) TextsFileFailed(path);
}

int CountLoadedLanguageTexts() {
    return State().loaded;
}

void SetTextStringForTesting(int id, std::string text) {
    if (id < 1 || id > kLanguageTextCount) return;
    LanguageState& s = State();
    // The pointer stays valid until this id is set again, which also renews the table entry, or
    // until a reset. The loaded count and the keeper are not updated.
    std::string& stored = s.testTexts[id];
    stored = std::move(text);
    s.table[id] = stored.data();
}

void ResetLanguageTexts() {
    LanguageState& s = State();
    // The table lets go of the block and the test texts before either is freed, so no entry is
    // left dangling.
    ClearTable(s);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<char>().swap(s.block);
    s.testTexts.clear();
    s.loaded = 0;
    s.badIdReported = false;
}

std::optional<std::vector<std::string>> ParseLanguageTextSource(std::string_view source,
                                                                LanguageSourceError* error) {
    std::vector<std::string> texts;
    const auto fail = [&](int line, std::string message) -> std::optional<std::vector<std::string>> {
        if (error) *error = {line, std::move(message)};
        return std::nullopt;
    };
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < source.size()) {
        size_t eol = source.find('\n', pos);
        // A last line without a line break ends at the end of the source; pos then passes the size
        // and the loop stops.
        if (eol == std::string_view::npos) eol = source.size();
        const char* p = source.data() + pos;
        const char* end = source.data() + eol;
        pos = eol + 1;
        ++lineNumber;

        p = SkipBlanks(p, end);
        if (p == end || *p == '#') continue;
        int id = 0;
        // At most six digits are read, so the id cannot overflow an int.
        const char* digits = p;
        while (p < end && *p >= '0' && *p <= '9' && p - digits < 6) id = id * 10 + (*p++ - '0');
        if (p == digits) return fail(lineNumber, "expected a text id");
        // The id must be one more than the number of texts so far: after two texts only 3 is
        // accepted, so gaps, repeats and reordering all fail here.
        const int expected = static_cast<int>(texts.size()) + 1;
        if (id != expected)
            return fail(lineNumber, "text id " + std::to_string(id) + " where " + std::to_string(expected) +
                                        " was expected");
        p = SkipBlanks(p, end);
        if (p == end || *p != '"') return fail(lineNumber, "expected a quoted text");
        ++p;
        std::string text;
        bool closed = false;
        while (p < end) {
            const char c = *p++;
            if (c == '"') {
                closed = true;
                break;
            }
            // There is no escape for a double quote, since the game's format could not hold one.
            if (c == '\\') {
                if (p == end) return fail(lineNumber, "a backslash ends the line");
                const char escaped = *p++;
                if (escaped == 'n') {
                    text += '\n';
                } else if (escaped == '\\') {
                    text += '\\';
                } else {
                    return fail(lineNumber, std::string("unknown escape \\") + escaped);
                }
                continue;
            }
            // A NUL would cut the text short for users of the table. A carriage return is accepted
            // only outside the quotes, as part of a line ending.
            if (c == '\r' || c == '\0') return fail(lineNumber, "a control character in a text");
            text += c;
        }
        if (!closed) return fail(lineNumber, "the text has no closing quote");
        p = SkipBlanks(p, end);
        if (p != end && *p != '#') return fail(lineNumber, "unexpected characters after the text");
        texts.push_back(std::move(text));
    }
    return texts;
}

std::optional<std::string> WriteLanguageFile(std::span<const std::string> texts) {
    // This line must hold no double quote, or the scan would take it for the first text.
    std::string out = "Veltrane language texts: the contents of each pair of double quotes, in id order.\n";
    for (size_t i = 0; i < texts.size(); ++i) {
        // A quote inside a text would end it early and shift the ids of all texts after it. Line
        // breaks and backslashes go out as they are, because the scan knows no escapes.
        if (texts[i].find('"') != std::string::npos) return std::nullopt;
        out += std::to_string(i + 1);
        out += " \"";
        out += texts[i];
        out += "\"\n";
    }
    return out;
}

}  // namespace kov::shell
