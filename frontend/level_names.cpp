/*
 * Turns a menu's choice into the name of a level file and makes it the current level. Index lists
 * order the entries of one name table into episodes, multiplayer and co-operative choices; a
 * built-in choice goes through its list to a table index, then to the name given to
 * world::SetCurrentLevelName. Single-player choices also record their place for the saves.
 * Separately, a target table built on first use holds what a level demands before it opens a
 * special mode.
 */
#include "frontend/level_names.h"

#include <array>
#include <cstring>
#include <string>

#include "frontend/multiplayer_levels.h"
#include "frontend/save_slots.h"
#include "shell/core/call_log.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

// The three demo levels are shipped, and so is each species's first level, as another name of one of
// them; the rest name levels this data set does not hold. Names the game itself compares or starts with
// are kept; the others are plain: the species (or game kind) and the place in its list.
constexpr std::array<LevelFileName, kLevelFileNameCount> kLevelFileNames = {{
    {"derelict", true}, {"demo", true}, {"demo_tower", true}, {"marine4", false},
    {"marine5", false}, {"hangar", false}, {"fall", true}, {"zharkrin2", false},
    {"zharkrin3", false}, {"zharkrin4", false}, {"zharkrin5", false}, {"zharkrin6", false},
    {"vrask3", false}, {"temple", true}, {"vrask4", false}, {"vrask2", false},
    {"battle", false}, {"demo_ring", true}, {"multiplayer2", false}, {"multiplayer3", false},
    {"multiplayer4", false}, {"multiplayer5", false}, {"vrask6", false}, {"vrask7", false},
    {"vrask8", false}, {"vrask10", false}, {"vrask9", false}, {"zharkrin7", false},
    {"zharkrin11", false}, {"zharkrin9", false}, {"zharkrin8", false}, {"zharkrin10", false},
    {"marine11", false}, {"marine8", false}, {"marine9", false}, {"marine7", false},
    {"marine10", false}, {"coop1", false}, {"coop2", false}, {"coop3", false},
    {"coop4", false}, {"coop5", false}, {"zharbit6", false}, {"Not a Level", false},
    {"multiplayer6", false}, {"multiplayer7", false}, {"multiplayer8", false}, {"multiplayer9", false},
    {"multiplayer10", false}, {"multiplayer11", false}, {"multiplayer12", false}, {"multiplayer13", false},
    {"multiplayer14", false}, {"coop6", false}, {"coop7", false}, {"coop8", false},
    {"coop9", false}, {"coop10", false}, {"coop11", false}, {"coop12", false},
    {"coop13", false},
}};

// The lists hold positions in kLevelFileNames, so inserting or moving a name there shifts what
// they choose. Marine place 6, for example, is entry 35, "marine7".
constexpr int32_t kMarineList[] = {0, 1, 2, 3, 4, 5, 35, 33, 34, 36, 32, kNotALevel};
constexpr int32_t kZharkrinList[] = {6, 7, 8, 9, 10, 11, 27, 30, 29, 31, 28, kNotALevel};
constexpr int32_t kVraskList[] = {13, 15, 12, 14, 16, 22, 23, 24, 26, 25, kNotALevel};
constexpr int32_t kMultiplayerList[] = {17, 18, 19, 20, 21, 44, 45, 46, 47, 48, 49, 50, 51, 52, kNotALevel};
constexpr int32_t kCoopList[] = {37, 38, 39, 40, 41, 53, 54, 55, 56, 57, 58, 59, 60, kNotALevel};
// The multiplayer and co-operative selections switch to custom levels at these counts, so a list
// that grew alone would hide its last entries.
static_assert(std::size(kMultiplayerList) == kMultiplayerLevelCount + 1);
static_assert(std::size(kCoopList) == kCoopLevelCount + 1);

// One level's targets and the mode that meeting them all opens; the level is an index into
// kLevelFileNames, not a place in an episode. The first row below asks level 0 for 80 in statistic
// 53 and opens mode 12.
struct LevelTargetRow {
    int32_t level;
    int32_t mode;
    std::array<std::pair<int32_t, int32_t>, 3> targets;  // (statistic, target); statistic -1 ends
};

// The targets of difficulties 1 and 2.
constexpr LevelTargetRow kTargetRows[] = {
    {0, 12, {{{53, 80}, {-1, 0}, {-1, 0}}}},   {1, 5, {{{41, 40}, {-1, 0}, {-1, 0}}}},
    {2, 13, {{{44, 4}, {-1, 0}, {-1, 0}}}},    {3, 14, {{{40, 20}, {-1, 0}, {-1, 0}}}},
    {4, 1, {{{1, 32}, {-1, 0}, {-1, 0}}}},     {6, 0, {{{41, 80}, {-1, 0}, {-1, 0}}}},
    {7, 4, {{{27, 25}, {-1, 0}, {-1, 0}}}},    {8, 8, {{{49, 100}, {-1, 0}, {-1, 0}}}},
    {9, 20, {{{1, 40}, {-1, 0}, {-1, 0}}}},    {10, 16, {{{42, 15}, {-1, 0}, {-1, 0}}}},
    {12, 7, {{{38, 15}, {-1, 0}, {-1, 0}}}},   {13, 2, {{{28, 10}, {-1, 0}, {-1, 0}}}},
    {14, 10, {{{43, 1966080}, {44, 4}, {51, 9000}}}},
    {15, 18, {{{44, 2}, {-1, 0}, {-1, 0}}}},   {16, 6, {{{26, 1}, {-1, 0}, {-1, 0}}}},
    {23, 15, {{{27, 20}, {-1, 0}, {-1, 0}}}},  {27, 17, {{{21, 15}, {-1, 0}, {-1, 0}}}},
    {30, 9, {{{28, 10}, {-1, 0}, {-1, 0}}}},   {33, 11, {{{49, 60}, {-1, 0}, {-1, 0}}}},
    {35, 19, {{{49, 100}, {-1, 0}, {-1, 0}}}},
};

using TargetTable = std::array<std::array<std::array<int32_t, kLevelTargetWords>, kSinglePlayerLevelCount>,
                               kTargetDifficulties>;

// Starts each row with no real target, then lays kTargetRows over it for difficulties 1 and 2;
// difficulties 0 and 3 open nothing. The order matters, since the fill wipes the whole row.
TargetTable BuildTargetTable() {
    TargetTable table{};
    // The words every row holds as 0: the level time, part of the cloaked time and the unused tail.
    constexpr int32_t kZeroWords[] = {43, 44, 46, 47, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int32_t d = 0; d < kTargetDifficulties; ++d) {
        for (int32_t level = 0; level < kSinglePlayerLevelCount; ++level) {
            auto& row = table[d][level];
            row.fill(-1);
            for (int32_t w : kZeroWords) row[w] = 0;
            row[kTargetModeWord] = kNoSpecialMode;
            if (d != 1 && d != 2) continue;
            // Word 45 is the hours of the level time, and RecordLevelResults takes a time target
            // as present when its hours are not negative. These three levels have one: level 14
            // asks for 0 hours, 4 minutes and 1966080 / 65536 = 30 seconds, while levels 2 and 15
            // keep the 0 seconds set above.
            if (level == 2 || level == 14 || level == 15) row[45] = 0;
            // The mode word becomes 0 too, so this row reads as targets of 0 that open mode 0, not
            // as none.
            if (level == 42) row.fill(0);
        }
        if (d != 1 && d != 2) continue;
        for (const LevelTargetRow& r : kTargetRows) {
            auto& row = table[d][r.level];
            row[kTargetModeWord] = r.mode;
            for (auto [statistic, target] : r.targets)
                if (statistic >= 0) row[statistic] = target;
        }
    }
    return table;
}

const TargetTable& Targets() {
    static const TargetTable table = BuildTargetTable();
    return table;
}

// With the marine list's 12 entries, place 10 passes (11 < 12) and place 11, the marker, does not.
// The same test refuses the empty list that EpisodeLevels gives for an unknown species.
bool SelectFromList(std::span<const int32_t> list, int32_t n) {
    // The list's last entry is the end marker, never a choice.
    if (n < 0 || static_cast<size_t>(n) + 1 >= list.size()) return false;
    return SelectLevelByIndex(list[static_cast<size_t>(n)]);
}

// The index is handed on as it came, still counting the built-in levels; an empty name means there
// is nothing to select.
bool SelectCustomLevel(int32_t n, int32_t gameType) {
    const std::string name = GetCustomLevelName(n, gameType);
    if (name.empty()) return false;
    return world::SetCurrentLevelName(("Custom\\" + name).c_str());
}

}  // namespace

std::span<const LevelFileName> LevelFileNameTable() {
    return kLevelFileNames;
}

const char* LevelFileNameAt(int32_t index) {
    if (index < 0 || index >= kLevelFileNameCount) return nullptr;
    return kLevelFileNames[static_cast<size_t>(index)].Name;
}

std::span<const int32_t> MarineEpisodeLevels() {
    return kMarineList;
}
std::span<const int32_t> ZharkrinEpisodeLevels() {
    return kZharkrinList;
}
std::span<const int32_t> VraskEpisodeLevels() {
    return kVraskList;
}
std::span<const int32_t> MultiplayerLevels() {
    return kMultiplayerList;
}
std::span<const int32_t> CoopLevels() {
    return kCoopList;
}

int32_t LevelTarget(int32_t difficulty, int32_t level, int32_t word) {
    // The word is checked first because the mode word has its own answer for "none", 22 instead of
    // -1.
    if (word < 0 || word >= kLevelTargetWords) return -1;
    if (difficulty < 0 || difficulty >= kTargetDifficulties || level < 0 || level >= kSinglePlayerLevelCount)
        return word == kTargetModeWord ? kNoSpecialMode : -1;
    return Targets()[difficulty][level][word];
}

bool SelectMarineEpisodeLevel(int32_t n) {
    return SelectEpisodeLevel(world::kSpeciesMarine, n);
}
bool SelectZharkrinEpisodeLevel(int32_t n) {
    return SelectEpisodeLevel(world::kSpeciesZharkrin, n);
}
bool SelectVraskEpisodeLevel(int32_t n) {
    return SelectEpisodeLevel(world::kSpeciesVrask, n);
}

std::span<const int32_t> EpisodeLevels(int32_t species) {
    switch (species) {
        case world::kSpeciesMarine:
            return kMarineList;
        case world::kSpeciesZharkrin:
            return kZharkrinList;
        case world::kSpeciesVrask:
            return kVraskList;
        default:
            return {};
    }
}

bool SelectEpisodeLevel(int32_t species, int32_t n) {
    // Must come first: it refuses an unknown species before that number indexes the array below,
    // and a name that was not accepted leaves the recorded place alone.
    if (!SelectFromList(EpisodeLevels(species), n)) return false;
    // The saves made from here on say which level they belong to.
    CurrentSpeciesLevelIndex()[static_cast<size_t>(species)] = n;
    return true;
}

int32_t FindEpisodeLevel(int32_t species, const char* name) {
    const std::span<const int32_t> list = EpisodeLevels(species);
    // Comparing n + 1 with the size leaves out the end marker and cannot underflow on an empty
    // list; a null name falls through to -1. "marine7" gives 6 in the marine list.
    for (size_t n = 0; name && n + 1 < list.size(); ++n)
        if (std::strcmp(kLevelFileNames[static_cast<size_t>(list[n])].Name, name) == 0)
            return static_cast<int32_t>(n);
    return -1;
}

bool SelectMultiplayerLevel(int32_t n) {
    if (n < kMultiplayerLevelCount) return SelectFromList(kMultiplayerList, n);
    return SelectCustomLevel(n, 0);
}

bool SelectCoopLevel(int32_t n) {
    if (n < kCoopLevelCount) return SelectFromList(kCoopList, n);
    return SelectCustomLevel(n, kCoopGameType);
}

bool SelectLevelByIndex(int32_t i) {
    const char* name = LevelFileNameAt(i);
    return name && world::SetCurrentLevelName(name);
}

bool SelectEpisodeLevelByFlatIndex(int32_t f) {
    // The episode lengths are taken off in turn: 13 is Zharkrin place 2 and 22 is Vrask place 0.
    // An index of 32 becomes Vrask place 10, the end marker, and is refused; a negative one fails
    // in the marine list.
    if (f < kMarineEpisodeLength) return SelectMarineEpisodeLevel(f);
    if (f < kMarineEpisodeLength + kZharkrinEpisodeLength) return SelectZharkrinEpisodeLevel(f - kMarineEpisodeLength);
    return SelectVraskEpisodeLevel(f - kMarineEpisodeLength - kZharkrinEpisodeLength);
}

int32_t FindCurrentLevelIndex() {
    const char* current = world::CurrentLevelName();
    // The result is a table index, not an episode place. Custom levels, whose names begin with
    // "Custom\", are not in the table and give kLevelNotFound.
    for (int32_t i = 0; i < kLevelFileNameCount; ++i)
        if (std::strcmp(kLevelFileNames[static_cast<size_t>(i)].Name, current) == 0) return i;
    return kLevelNotFound;
}

}  // namespace kov::frontend
