// The special game modes a profile opens and the bonus page's three choices: an open mode, a species the
// mode allows that has completed some level, and a completed level the mode allows. The chosen mode is
// world::BonusMode() (world/game_options.h; 22 none).
#pragma once

#include <cstdint>

namespace kov::frontend {

inline constexpr int32_t kSpecialModes = 21;
inline constexpr int32_t kBonusLevels = 32;  // flat: 0-10 marine, 11-21 Zharkrin, 22-31 Vrask
inline constexpr int32_t kBonusSpecies = 3;
inline constexpr int32_t kBonusRowSize = 35;

// Row of a mode: bytes 0-2 the species that may play it, 3-34 the flat levels.
const uint8_t* BonusModeTable(int32_t mode);

// The bonus page's values, which its items edit.
struct BonusChoices {
    int32_t mode = 0;
    int32_t species = 0;
    int32_t level = 0;
};
BonusChoices& CurrentBonusChoices();

bool HasAnySpecialModeOpen();
// Each moves its value by one in the direction (+1 or -1, wrapping) until it qualifies, keeping a value
// that already does; after trying every value once without finding one, the value is left as it came.
// They answer whether the value qualifies.
bool StepOpenSpecialMode(int32_t& mode, int32_t direction);
bool IsBonusLevelCompleted(int32_t flatLevel);
bool HasAnyCompletedBonusLevel();
bool StepBonusSpecies(int32_t& species, int32_t direction);
bool StepBonusLevel(int32_t& level, int32_t direction);
// Every frame of the bonus page: the three steps forwards. True when all three values qualify, so the
// page may start a game.
bool ValidateBonusChoices();
// The start item: true (species, difficulty 1 and the level chosen) when the choices qualify.
bool StartBonusGame();

void ResetBonusChoices();

}  // namespace kov::frontend
