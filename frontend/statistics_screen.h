// The statistics page drawn over the game view: at the end of a completed level (which also stores the
// player's new best results, once) and, in a single-player game, while the player is dead. Four columns:
// what the statistic is, its value in this game, the best result for the level and difficulty, and the
// level's target. Main thread only.
#pragma once

#include <cstdint>

#include "frontend/level_results.h"

namespace kov::frontend {

// One frame of the page; completed: the level was completed.
void DrawStatisticsScreen(int32_t completed);
// The death screen: the black tint of the death fade, the page as not completed and, once the fade is
// over, the prompt.
void DrawStatisticsOverlay();

// What the results are computed from, as the game stands.
LevelResultInputs CurrentLevelResultInputs();
// The best results' outcome of the completion shown, kept until the next level start.
const LevelResultOutcome& StatisticsScreenOutcome();

// A level starts or restarts: the next completed page records its results afresh.
void ResetStatisticsScreen();

}  // namespace kov::frontend
