/*
 * Builds the two level lists, each with its built-in entries first and the custom levels after
 * them, and translates between a custom level's name and its index. BuildMultiplayerLevelLists
 * scans the folder into the shared names, from which MakeLists fills both lists. It has to run
 * before the first MultiplayerLevelList, which otherwise makes lists without custom levels and
 * marks them built, so that a later scan is skipped.
 */
#include "frontend/multiplayer_levels.h"

#include <strings.h>

#include <vector>

#include "frontend/multiplayer_levels_test_seam.h"
#include "platform/platform.h"
#include "shell/core/call_log.h"
#include "shell/core/language.h"

namespace kov::frontend {

namespace {

// Each list takes its first five texts from one base and the rest from the other: 703..707 and
// 708..716 for multiplayer, 717..721 and 722..729 for co-operative.
constexpr int kFirstMultiplayerText = 703;
constexpr int kFirstExtraMultiplayerText = 708;
constexpr int kFirstCoopText = 717;
constexpr int kFirstExtraCoopText = 722;
constexpr int kExtraText = 1350;
constexpr int kCustomText = 1351;
constexpr int kPlainBuiltInEntries = 5;

// Both lists end with the entries of names in the same order, so a custom level's index is the
// built-in count plus its position in names.
struct CustomLevels {
    std::vector<std::string> names;
    std::vector<std::string> multiplayer;
    std::vector<std::string> coop;
    bool built = false;
};

CustomLevels& State() {
    static CustomLevels state;
    return state;
}

int32_t BuiltInCount(int32_t gameType) {
    return gameType == kCoopGameType ? kCoopLevelCount : kMultiplayerLevelCount;
}

std::string Text(int id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

std::string CustomEntry(const std::string& name) {
    return name + " (" + Text(kCustomText) + ")";
}

void FillList(std::vector<std::string>& list, int32_t count, int firstText, int firstExtraText) {
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
        if (i < kPlainBuiltInEntries)
            list.push_back(Text(firstText + i));
        else
            list.push_back(Text(firstExtraText + i - kPlainBuiltInEntries) + " (" + Text(kExtraText) + ")");
    }
    for (const std::string& name : State().names) list.push_back(CustomEntry(name));
}

void MakeLists() {
    CustomLevels& s = State();
    FillList(s.multiplayer, kMultiplayerLevelCount, kFirstMultiplayerText, kFirstExtraMultiplayerText);
    FillList(s.coop, kCoopLevelCount, kFirstCoopText, kFirstExtraCoopText);
    s.built = true;
}

}  // namespace

void BuildMultiplayerLevelLists() {
    shell::LogServiceCall("BuildMultiplayerLevelLists");
    CustomLevels& s = State();
    if (s.built) return;
    s.names.clear();
    platform::FileSystem& fs = platform::Files();
    for (const std::string& file : fs.List(kCustomLevelPattern)) {
        // Hidden files start with a dot here; a name is what comes before its first dot.
        if (file.empty() || file[0] == '.') continue;
        if (fs.IsDirectory(std::string("kov_rifs\\custom\\") + file)) continue;
        s.names.push_back(file.substr(0, file.find('.')));
    }
    MakeLists();
}

const std::vector<std::string>& MultiplayerLevelList(int32_t gameType) {
    if (!State().built) MakeLists();
    return gameType == kCoopGameType ? State().coop : State().multiplayer;
}

std::string GetCustomLevelName(int32_t index, int32_t gameType) {
    // Widened to 64 bits so that a very low index cannot overflow. Index 14 is the first custom
    // level in the multiplayer list (14 - 14 = 0) but the second in the co-operative one (14 - 13
    // = 1).
    const int64_t custom = int64_t{index} - BuiltInCount(gameType);
    if (custom < 0 || custom >= static_cast<int64_t>(State().names.size())) return {};
    return State().names[static_cast<size_t>(custom)];
}

// The first match wins when names differ only in letter case.
int32_t FindCustomLevelIndex(const std::string& name, int32_t gameType) {
    const std::vector<std::string>& names = State().names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0) return BuiltInCount(gameType) + static_cast<int32_t>(i);
    }
    return -1;
}

// A name outranks the index, which is then ignored. A custom level's index without its name gives
// -1.
int32_t ResolveMultiplayerLevelIndex(int32_t index, const std::string& name, int32_t gameType) {
    shell::LogServiceCall("ResolveMultiplayerLevelIndex");
    if (!name.empty()) return FindCustomLevelIndex(name, gameType);
    return index >= 0 && index < BuiltInCount(gameType) ? index : -1;
}

// Marks the lists built, so BuildMultiplayerLevelLists keeps these names until a reset.
void SetCustomLevelsForTesting(std::vector<std::string> names) {
    State().names = std::move(names);
    MakeLists();
}

void ResetMultiplayerLevelLists() {
    State() = CustomLevels{};
}

}  // namespace kov::frontend
