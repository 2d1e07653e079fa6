/*
 * Keeps the default key-binding tables of the three species and reads the player's live ones. The
 * primary defaults sit in one shared state object that starts from the built-in tables and can be
 * replaced by a file, a direct set or a reset; the secondary defaults and the common keys are
 * constants. File bytes and source text are both checked in full before a caller's table changes.
 * The live tables and the mouse and joystick words are fetched from the profile on every call, so
 * nothing here holds a copy that could go stale.
 */
#include "player/key_config.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "frontend/user_profiles.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/core/dx_log.h"
#include "shell/core/registry.h"
#include "shell/keys.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

constexpr uint8_t U = kKeyUnbound;

// By function; past a species' last function the primary tables hold 0.
// clang-format off
constexpr KeyConfigTables kBuiltInPrimary = {{
    // marine
    {39, 40, 66, 68, 56, 37, 38, 27, 36, 11, 53, 58, 54, 52, 119, 121,
     79, 78, 49, 84, 51, 81, 80, 91, 101, 102, 42, 28, 0, 0, 0, 0},
    // Zharkrin
    {39, 40, 66, 68, 56, 37, 38, 27, 36, 11, 53, 58, 54, 52, 119, 121,
     79, 78, 49, 51, 84, 47, 48, 81, 50, 80, 91, 101, 102, 42, 0, 0},
    // Vrask
    {39, 40, 66, 68, 56, 37, 38, 27, 36, 11, 53, 58, 54, 52, 119, 121,
     84, 51, 91, 101, 102, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
}};
// Keypad look keys, middle mouse to jump, Return to operate, keypad fire keys; the wheel steps the
// marine's weapons and the Zharkrin's zoom.
constexpr KeyConfigTables kSecondary = {{
    {U, U, U, U, U, U, U, 70, 64, 67, U, U, 120, 41, 62, 74, 123, 124, U, U, U, U, U, U, U, U, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, 70, 64, 67, U, U, 120, 41, 62, 74, U, U, U, U, U, 123, 124, U, U, U, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, 70, 64, 67, U, U, 120, 41, 62, 74, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U},
}};
// clang-format on

constexpr std::array<uint8_t, kCommonKeyCount> kCommonKeys = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 0, U, U, U, U, U};

// Only the primary tables are mutable. Their initialiser is the built-in set, so a freshly
// constructed object is also what ResetKeyConfig assigns.
struct KeyConfigState {
    KeyConfigTables primary = kBuiltInPrimary;
};

// Built on first use, so a call made during another file's static initialisation still finds the
// tables filled.
KeyConfigState& State() {
    static KeyConfigState state;
    return state;
}

// Tables are indexed marine, Zharkrin, Vrask. A negative or too large species falls back to index
// 0, the marine, which keeps every lookup inside the arrays.
size_t SpeciesIndex(int32_t species) {
    return species >= 0 && species < kKeySpeciesCount ? static_cast<size_t>(species) : 0;
}

// When no edition folder path can be made, the bare file name is used, so loading and saving still
// agree on one path.
std::string EditionPath() {
    char path[256];
    if (!shell::MakeEditionFolderPath(path, kKeyConfigFileName)) return kKeyConfigFileName;
    return path;
}

// The profile keeps its columns in the order marine, Vrask, Zharkrin.
int ProfileColumn(int32_t species, bool secondary) {
    // The species number can't index the columns directly because the profile orders them
    // differently from the tables here. Each species' secondary column follows its primary one,
    // hence the added 1; an unknown species gets the marine's columns.
    int column = frontend::kMarineKeys1;
    if (species == world::kSpeciesVrask) column = frontend::kVraskKeys1;
    if (species == world::kSpeciesZharkrin) column = frontend::kZharkrinKeys1;
    return column + (secondary ? 1 : 0);
}

// The match is exact and case-sensitive: "Marine" is not found.
std::optional<int32_t> SpeciesByName(std::string_view name) {
    if (name == "marine") return world::kSpeciesMarine;
    if (name == "zharkrin") return world::kSpeciesZharkrin;
    if (name == "vrask") return world::kSpeciesVrask;
    return std::nullopt;
}

// The whole word must be a decimal number: "12" gives 12, while "12x", "+12" and a value too large
// for an int give nothing. "-1" does parse, so callers check the range themselves.
std::optional<int> ParseNumber(std::string_view word) {
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

const std::array<uint8_t, kCommonKeyCount>& CommonKeyTable() {
    return kCommonKeys;
}

// The reference points into the shared state, so a later load, set or reset shows through it. Copy
// the table to keep the present keys.
const KeyBindingTable& DefaultPrimaryKeyTable(int32_t species) {
    return State().primary[SpeciesIndex(species)];
}

const KeyBindingTable& DefaultSecondaryKeyTable(int32_t species) {
    return kSecondary[SpeciesIndex(species)];
}

// Codes are stored as given, so pass only those IsKeyBindingCode accepts: a file saved with any
// other is refused whole by the next load. An unknown species replaces the marine's table.
void SetDefaultPrimaryKeyTable(int32_t species, const KeyBindingTable& table) {
    State().primary[SpeciesIndex(species)] = table;
}

// 255 lies outside the range of key codes and is admitted separately. KeyNeverSet is within the
// range but is refused, so 255 is the one way to write an unbound function.
bool IsKeyBindingCode(uint8_t code) {
    return code == kKeyUnbound || (code < shell::kGameKeyCodeCount && code != shell::KeyNeverSet);
}

std::string KeyConfigErrorText(const KeyConfigResult& result) {
    switch (result.error) {
        case KeyConfigError::None: return "read";
        case KeyConfigError::Missing: return "missing";
        case KeyConfigError::BadKeyCode: return "byte " + std::to_string(result.offset) + " is not a key code";
        case KeyConfigError::WriteFailed: return "cannot be written";
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return "unknown error";
}

KeyConfigResult DecodeKeyConfig(std::span<const uint8_t> bytes, KeyConfigTables& tables) {
    // A short file fills what it holds; what lies past the three tables is not read.
    const size_t count = std::min(bytes.size(), kKeyConfigFileSize);
    // A code past the key tables would be read out of them: such a file is refused whole.
    for (size_t i = 0; i < count; ++i)
        if (!IsKeyBindingCode(bytes[i])) return {KeyConfigError::BadKeyCode, i};
    // Runs only after every byte has passed, which is what leaves the tables unchanged on refusal.
    // Byte 40, for example, goes to table 40 / 32 = 1, entry 40 % 32 = 8: the Zharkrin's look-down
    // key.
    for (size_t i = 0; i < count; ++i) tables[i / kKeyBindingTableSize][i % kKeyBindingTableSize] = bytes[i];
    return {};
}

// Writes the tables back to back in index order with no header, the layout DecodeKeyConfig
// expects.
std::vector<uint8_t> EncodeKeyConfig(const KeyConfigTables& tables) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kKeyConfigFileSize);
    for (const KeyBindingTable& table : tables) bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

// A file that exists but can't be read also returns Missing; only the log tells the two apart. In
// both cases the current defaults stay.
KeyConfigResult LoadDefaultKeyConfig() {
    const std::string path = EditionPath();
    platform::FileSystem& fs = platform::Files();
    std::vector<uint8_t> bytes;
    platform::FileError fileError = platform::FileError::None;
    if (!platform::ReadWholeFile(fs, path, bytes, &fileError)) {
        // No file is the usual case: the built-in tables serve.
        if (fileError == platform::FileError::NotFound) return {KeyConfigError::Missing, 0};
        shell::LogDxFormatted("%s cannot be read (%s); the built-in keys stay", path.c_str(),
                              platform::FileErrorText(fileError));
        return {KeyConfigError::Missing, 0};
    }
    // Decoding starts from a copy of the current defaults, so entries a short file doesn't reach
    // keep their present keys. A 40-byte file sets the marine's table and the Zharkrin's first 8
    // entries; an empty one changes nothing and still succeeds.
    KeyConfigTables tables = State().primary;
    const KeyConfigResult result = DecodeKeyConfig(bytes, tables);
    if (!result.ok()) {
        shell::LogDxFormatted("%s: %s; the default keys stay as they were", path.c_str(),
                              KeyConfigErrorText(result).c_str());
        return result;
    }
    State().primary = tables;
    return result;
}

// Saves the primary defaults as they stand now, including earlier loads and sets. The secondary
// tables never go to the file.
KeyConfigResult SaveDefaultKeyConfig() {
    const std::vector<uint8_t> bytes = EncodeKeyConfig(State().primary);
    const std::string path = EditionPath();
    const platform::FileError error = platform::WriteFileAtomically(platform::Files(), path, bytes.data(), bytes.size());
    if (error != platform::FileError::None) {
        shell::LogDxFormatted("%s cannot be written (%s)", path.c_str(), platform::FileErrorText(error));
        return {KeyConfigError::WriteFailed, 0};
    }
    return {};
}

void LogKeyConfigFileName() {
    shell::LogProgress("kovkey.cfg");
}

bool ParseKeyConfigSource(std::string_view text, KeyConfigTables& tables, std::string& error) {
    KeyConfigTables parsed = {};
    // Duplicates need their own record: an unlisted entry is 0 in the parsed tables, and 0 can
    // also be given as a code, so the value alone can't show whether an entry was set.
    std::array<std::array<bool, kKeyBindingTableSize>, kKeySpeciesCount> given = {};
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in a text editor.
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline. Without this test npos + 1 would wrap to 0, the text
        // would never shrink and the loop would not end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The comment is cut before splitting, so a '#' directly after a code, as in "marine 4
        // 56#x", still leaves three words.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> words;
        for (size_t at = 0; at < line.size();) {
            at = line.find_first_not_of(" \t\r", at);
            if (at == std::string_view::npos) break;
            // A word that runs to the end of the line finds no separator; the minimum turns npos
            // into the line's length. Counting '\r' as a separator keeps Windows line ends out of
            // the last word.
            const size_t stop = std::min(line.find_first_of(" \t\r", at), line.size());
            words.push_back(line.substr(at, stop - at));
            at = stop;
        }
        if (words.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (words.size() != 3) {
            error = where + "expected a species, a function and a key code";
            return false;
        }
        const std::optional<int32_t> species = SpeciesByName(words[0]);
        if (!species) {
            error = where + "unknown species '" + std::string(words[0]) + "' (marine, zharkrin or vrask)";
            return false;
        }
        const std::optional<int> function = ParseNumber(words[1]);
        if (!function || *function < 0 || *function >= static_cast<int>(kKeyBindingTableSize)) {
            error = where + "function '" + std::string(words[1]) + "' is not 0..31";
            return false;
        }
        const std::optional<int> code = ParseNumber(words[2]);
        // The range test must come before the narrowing cast: 295 would otherwise wrap to 39 and
        // pass as a key code.
        if (!code || *code < 0 || *code > 255 || !IsKeyBindingCode(static_cast<uint8_t>(*code))) {
            error = where + "'" + std::string(words[2]) + "' is not a key code";
            return false;
        }
        bool& seen = given[static_cast<size_t>(*species)][static_cast<size_t>(*function)];
        if (seen) {
            error = where + "function " + std::to_string(*function) + " of " + std::string(words[0]) +
                    " is given twice";
            return false;
        }
        seen = true;
        parsed[static_cast<size_t>(*species)][static_cast<size_t>(*function)] = static_cast<uint8_t>(*code);
    }
    // The caller's tables are assigned only here, after every line has passed. Text with no
    // entries at all succeeds and gives tables of zeros.
    tables = parsed;
    return true;
}

// The words are matched to fields by position, so the order of the fields in MouseSettings must
// follow the order of the profile's words. Moving a field there would silently swap settings.
MouseSettings MouseSettingsFromWords(std::span<const int32_t, 6> w) {
    return {w[0], w[1], w[2], w[3], w[4], w[5]};
}

// Positional like the mouse words: all thirteen are int32_t, so the compiler can't notice a
// changed field order.
JoystickSettings JoystickSettingsFromWords(std::span<const int32_t, 13> w) {
    return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]};
}

// Returns a snapshot; call again after the profile changes.
MouseSettings CurrentMouseSettings() {
    return MouseSettingsFromWords(world::LiveProfileSettings().MouseOptions);
}

JoystickSettings CurrentJoystickSettings() {
    return JoystickSettingsFromWords(world::LiveProfileSettings().JoystickOptions);
}

// A view of the profile's column, not a copy, so it must not outlive the storage behind it. An
// unknown species reads the marine's column.
std::span<const uint8_t, kKeyBindingTableSize> LivePrimaryKeyTable(int32_t species) {
    return world::LiveProfileSettings().KeyColumns[ProfileColumn(species, false)];
}

std::span<const uint8_t, kKeyBindingTableSize> LiveSecondaryKeyTable(int32_t species) {
    return world::LiveProfileSettings().KeyColumns[ProfileColumn(species, true)];
}

// Also drops tables loaded from the file; the file itself and the profile's live tables are
// untouched.
void ResetKeyConfig() {
    State() = KeyConfigState{};
}

}  // namespace kov::player
