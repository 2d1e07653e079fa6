// The three fixed sequences that drive a game: the one-time initialisation at program start, the
// per-level start and the per-frame update. The game-wide state they keep is world/game_state.h.
//
// The order of the calls in each sequence is fixed: later steps rely on what earlier ones build
// (strategy blocks exist before their names are resolved, names are resolved before near and far are
// set up). Main thread only.
#pragma once

#include <cstdint>

#include "world/game_state.h"

namespace kov::shell {

// Once at program start: the game-state defaults and the console's own and game symbols.
void InitialiseGame();
// Once per game after the level file is loaded: the per-level initialisers in their fixed order.
void StartGameLevel();
// Once per game-path frame.
void UpdateGame();
// Once per frame while the player is alive, no menu is open and the level is not completed.
void UpdateGameClock();

// (a << 16) / b with a 64-bit intermediate.
int32_t DivideFixedLocal(int32_t a, int32_t b);

// Back to the state before InitialiseGame, for tests.
void ResetGameFlow();

}  // namespace kov::shell
