/*
 * Turns a player's profile and the network game settings into the numbers, text ids and strings
 * that the menu pages show. The episode functions all fetch their bytes through EpisodeProgress
 * and fall back to a fixed result when it gives null for an unknown species. The text functions
 * check their index first and then add it to a base id, so a bad index never reaches a
 * neighbouring text. Nothing is kept between calls and neither the profile nor the settings are
 * written, so the functions may be called in any order.
 */
#include "frontend/menu_choices.h"

#include <algorithm>

#include "frontend/level_names.h"
#include "frontend/multiplayer_levels.h"
#include "frontend/user_profiles.h"
#include "net/net_game_settings.h"
#include "shell/core/language.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

constexpr int32_t kDifficultiesOnThePage = 3;

// A std::string must not be built from a null pointer, so a missing text becomes an empty one.
std::string Text(int id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

// The episode's shape: how many leading levels decide what opens, and the last index of its list.
struct EpisodeShape {
    int32_t leading;
    int32_t last;
};
// Any species but the Vrask gets the longer shape, so callers must have turned away unknown
// species first.
EpisodeShape ShapeOf(int32_t species) {
    return species == world::kSpeciesVrask ? EpisodeShape{4, 9} : EpisodeShape{5, 10};
}

}  // namespace

const uint8_t* EpisodeProgress(const UserProfile& profile, int32_t species) {
    switch (species) {
        case world::kSpeciesMarine: return profile.MarineProgress;
        case world::kSpeciesZharkrin: return profile.ZharkrinProgress;
        case world::kSpeciesVrask: return profile.VraskProgress;
        default: return nullptr;
    }
}

OpenEpisodeLevels CountOpenEpisodeLevels(const UserProfile& profile, int32_t species) {
    const uint8_t* progress = EpisodeProgress(profile, species);
    if (!progress) return {};
    const EpisodeShape shape = ShapeOf(species);
    int32_t n = 0;
    while (n < shape.leading && progress[n] != 0) ++n;
    // The lowest byte is taken over one level more than the leading ones. A marine with levels 0
    // to 4 completed and level 5 still at 0 therefore gets {5, 5}; once level 5 is done too, a
    // lowest mark of 1 gives {10, 7}, 2 gives {10, 9} and 3 gives {10, 10}.
    const uint8_t lowest = *std::min_element(progress, progress + shape.leading + 1);
    switch (lowest) {
        case 1: return {shape.last, shape.last - 3};
        case 2: return {shape.last, shape.last - 1};
        case 3: return {shape.last, shape.last};
        default: return {n, n};
    }
}

int32_t FindFirstUncompletedEpisodeLevel(const UserProfile& profile, int32_t species) {
    const uint8_t* progress = EpisodeProgress(profile, species);
    if (!progress) return 0;
    const int32_t count = ShapeOf(species).last;  // 10 for the marine and the Zharkrin, 9 for the Vrask
    for (int32_t i = 0; i < count; ++i)
        if (progress[i] == 0) return i;
    // With no gap found the result is the last index of the list, which the loop itself does not
    // test.
    return count;
}

int32_t GetPreviousLevelDifficultyMark(const UserProfile& profile, int32_t species, int32_t level) {
    const uint8_t* progress = EpisodeProgress(profile, species);
    // Level 0 has no level before it, and 16 is the highest level whose predecessor still lies
    // inside the 16 progress bytes.
    if (!progress || level <= 0 || level > 16) return kDifficultiesOnThePage;
    // A byte past the highest difficulty would offer items the page does not hold.
    return std::clamp<int32_t>(progress[level - 1], 1, kDifficultiesOnThePage);
}

std::string GetMenuKeyName(int32_t code) {
    // Characters of the Windows code page the menu fonts draw, for codes 125..145.
    static constexpr unsigned char kCharacters[] = {186, 60,  43,  41,  42,  36,  217, 33,  58,  223, 196,
                                                    214, 220, 35,  161, 199, 209, 96,  180, 94,  168};
    // Code 1 is '0' and code 10 is '9'; the letters follow, from 11 for 'A' to 36 for 'Z'.
    if (code >= 1 && code <= 10) return std::string(1, static_cast<char>('0' + code - 1));
    if (code >= 11 && code <= 36) return std::string(1, static_cast<char>('A' + code - 11));
    if (code >= 37 && code <= 112) return Text(1084 + code);
    if (code >= 113 && code <= 118) return Text(1202 + code);
    // These ids do not follow the codes in order (120 gives 1199, 121 gives 1198), so each is
    // listed.
    switch (code) {
        case 119: return Text(1197);
        case 120: return Text(1199);
        case 121: return Text(1198);
        case 122: return Text(1200);
        case 123: return Text(1201);
        case 124: return Text(1202);
        default: break;
    }
    if (code >= 125 && code <= 145) return std::string(1, static_cast<char>(kCharacters[code - 125]));
    return {};
}

int32_t GameTypeHelpText(int32_t gameType) {
    // The game type may come from a host's description: an unknown one must not pick another text.
    if (gameType < 0 || gameType > net::kHighestGameType) gameType = 0;
    return 648 + gameType;
}

int32_t GameTypeNameText(int32_t gameType) {
    if (gameType < 0 || gameType > net::kHighestGameType) return 0;
    return 567 + gameType;
}

std::array<int32_t, 5> EpisodeDescriptionTexts(int32_t species, int32_t level) {
    std::array<int32_t, 5> ids{};
    int32_t base = 0;
    int32_t length = 0;
    switch (species) {
        case world::kSpeciesMarine: base = 812, length = kMarineEpisodeLength; break;
        case world::kSpeciesZharkrin: base = 867, length = kZharkrinEpisodeLength; break;
        case world::kSpeciesVrask: base = 922, length = kVraskEpisodeLength; break;
        default: return ids;
    }
    // Five consecutive ids belong to each level: marine level 2 gives 822 to 826.
    if (level < 0 || level >= length) return ids;
    for (int32_t i = 0; i < 5; ++i) ids[static_cast<size_t>(i)] = base + 5 * level + i;
    return ids;
}

std::array<std::string, 5> BuildNetGameSummaryLines() {
    std::array<std::string, 5> lines;
    const net::NetGameSettings& s = net::GetNetGameSettings();
    const bool coop = s.gameType == kCoopGameType;
    const std::string custom = GetCustomLevelName(s.levelNumber, s.gameType);
    // A custom level shows its name alone, without the weapon lines.
    if (!custom.empty()) {
        lines[0] = custom;
        return lines;
    }
    const std::span<const int32_t> list = coop ? CoopLevels() : MultiplayerLevels();
    const int32_t builtIn = coop ? kCoopLevelCount : kMultiplayerLevelCount;
    if (s.levelNumber < 0 || s.levelNumber >= builtIn) return lines;
    lines[0] = Text((coop ? 717 : 703) + s.levelNumber);
    // The weapon exceptions below are matched against this table entry, not against the position
    // in the list.
    const int32_t tableIndex = list[static_cast<size_t>(s.levelNumber)];

    struct Option {
        int32_t allowed;
        int text;
        std::initializer_list<int32_t> offOn;  // levels where the weapon is absent whatever the setting
    };
    const Option options[] = {
        {s.weaponAllowed[0], 1020, {47}},
        {s.weaponAllowed[1], 1021, {48, 57}},
        {s.weaponAllowed[2], 1022, {18, 21, 37, 38, 44, 45, 46, 53, 54, 55}},
        {s.weaponAllowed[3], 1023, {}},
        {s.weaponAllowed[4], 1024, {17}},
        {s.weaponAllowed[10], 1026, {44, 53}},
        {s.weaponAllowed[11], 1025, {}},
        {s.weaponAllowed12, 1398, {}},
        {s.weaponAllowed[5], 1034, {}},
        {s.weaponAllowed[6], 1348, {}},
        {s.weaponAllowed[7], 1033, {}},
        {s.weaponAllowed[8], 1032, {}},
        {s.weaponAllowed[9], 1035, {}},
    };
    constexpr size_t kLineLimit = 100;
    constexpr const char* kSeparator = " , ";
    bool anyOff = false;
    for (const Option& o : options) {
        const bool off = o.allowed == 0 || std::find(o.offOn.begin(), o.offOn.end(), tableIndex) != o.offOn.end();
        if (!off) continue;
        anyOff = true;
        const std::string name = Text(o.text);
        auto shortest = std::min_element(lines.begin() + 2, lines.end(),
                                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        const size_t added = (shortest->empty() ? 0 : std::char_traits<char>::length(kSeparator)) + name.size();
        // A name that would pass the limit is left out, but a shorter one later may still fit.
        if (shortest->size() + added > kLineLimit) continue;
        if (!shortest->empty()) *shortest += kSeparator;
        *shortest += name;
    }
    // The heading depends on a weapon being off, even if its name found no room.
    if (anyOff) lines[1] = Text(1349);
    return lines;
}

}  // namespace kov::frontend
