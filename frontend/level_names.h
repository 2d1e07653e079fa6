// The compiled-in table of level file names, the lists that order them into the three single-player
// episodes and the multiplayer and co-operative choices, and the per-level statistics targets that open
// the special game modes. The menus choose a level by writing its name into the current level name
// (world/game_options.h), which the level loader reads.
#pragma once

#include <cstdint>
#include <span>

namespace kov::frontend {

inline constexpr int32_t kLevelFileNameCount = 61;
// The entry that ends every index list; also FindCurrentLevelIndex's "none" is the table's length.
inline constexpr int32_t kNotALevel = 43;
inline constexpr int32_t kSinglePlayerLevelCount = 43;
inline constexpr int32_t kLevelNotFound = kLevelFileNameCount;
inline constexpr int32_t kMarineEpisodeLength = 11;
inline constexpr int32_t kZharkrinEpisodeLength = 11;
inline constexpr int32_t kVraskEpisodeLength = 10;
inline constexpr int32_t kTargetDifficulties = 4;
inline constexpr int32_t kLevelTargetWords = 65;
inline constexpr int32_t kTargetModeWord = 64;
inline constexpr int32_t kNoSpecialMode = 22;

struct LevelFileName {
    const char* Name;  // no folder, no extension
    bool Shipped;      // its file is in the game's data ("kov_rifs\<name>.rif")
};

// The 61 entries in their order of use.
std::span<const LevelFileName> LevelFileNameTable();
const char* LevelFileNameAt(int32_t index);

// The index lists, each ending with entry 43.
std::span<const int32_t> MarineEpisodeLevels();
std::span<const int32_t> ZharkrinEpisodeLevels();
std::span<const int32_t> VraskEpisodeLevels();
std::span<const int32_t> MultiplayerLevels();
std::span<const int32_t> CoopLevels();

// [difficulty][level 0..42][word 0..64]: words 0-63 a statistic's target (-1 none), word 64 the special game
// mode the targets open (22 none). Out-of-range arguments give -1 (word 64: 22).
int32_t LevelTarget(int32_t difficulty, int32_t level, int32_t word);

// Each writes the chosen level's name into the current level name and n into the species' current level
// index (frontend/save_slots.h); false (both unchanged) for an index outside the list or a name that
// does not fit.
bool SelectMarineEpisodeLevel(int32_t n);
bool SelectZharkrinEpisodeLevel(int32_t n);
bool SelectVraskEpisodeLevel(int32_t n);
// The same by species (0 marine, 1 Zharkrin, 2 Vrask); false for another species.
bool SelectEpisodeLevel(int32_t species, int32_t n);
// The species' episode list (empty for another species).
std::span<const int32_t> EpisodeLevels(int32_t species);
// Where the named level stands in the species' episode, or -1 when it is not one of its levels.
int32_t FindEpisodeLevel(int32_t species, const char* name);
// Past the built-in levels: "Custom\<name>" of the custom level of that index.
bool SelectMultiplayerLevel(int32_t n);
bool SelectCoopLevel(int32_t n);
bool SelectLevelByIndex(int32_t i);
// The bonus page's numbering: 0-10 marine, 11-21 Zharkrin, 22 on Vrask.
bool SelectEpisodeLevelByFlatIndex(int32_t f);
// The first entry equal to the current level name (case-sensitive), or 61.
int32_t FindCurrentLevelIndex();


}  // namespace kov::frontend
