// What the menu pages work out from the profile and the settings, apart from drawing: which episode levels
// are open, how many difficulties a level offers, the key names of the key pages, the texts of the network
// set-up and the summary lines of a started network game.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kov::frontend {

struct UserProfile;

// The episode's level list: how many levels are listed past the first (the list item's highest value),
// and the highest level that may be started.
struct OpenEpisodeLevels {
    int32_t listed = 0;
    int32_t highestOpen = 0;
};
OpenEpisodeLevels CountOpenEpisodeLevels(const UserProfile& profile, int32_t species);
int32_t FindFirstUncompletedEpisodeLevel(const UserProfile& profile, int32_t species);
// The number of difficulties a level offers: the previous level's progress byte, 3 for the first level;
// never more than the three the page holds, never fewer than one.
int32_t GetPreviousLevelDifficultyMark(const UserProfile& profile, int32_t species, int32_t level);
// The species' 16 progress bytes (marine, Zharkrin, Vrask); null for another species.
const uint8_t* EpisodeProgress(const UserProfile& profile, int32_t species);

// The name a key page shows for a key code ("" for unbound and unknown codes).
std::string GetMenuKeyName(int32_t code);

// The help text of the game-type item for a game type; a type outside 0..5 gets the first type's.
int32_t GameTypeHelpText(int32_t gameType);
// The language text that names a game type (567 + type); a type outside 0..5 gets no text (0).
int32_t GameTypeNameText(int32_t gameType);

// The text ids of a chosen episode level's five description lines (0 for a level outside the episode).
std::array<int32_t, 5> EpisodeDescriptionTexts(int32_t species, int32_t level);
// The five lines shown while a started network game loads: the level's name, then the weapons that are off.
std::array<std::string, 5> BuildNetGameSummaryLines();

}  // namespace kov::frontend
