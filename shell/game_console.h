// The game's own console variables and commands, and the values behind them that the game reads.
//
// So far only the defaults are set; the variables and commands are registered with the console when
// their handlers exist.
#pragma once

#include <cstdint>

namespace kov::shell {

// Bits of DebugDisplayFlags.
inline constexpr uint32_t kDebugShowFrameRate = 1u << 0;
inline constexpr uint32_t kDebugShowPolyCount = 1u << 9;

// At start-up, from InitialiseGame: the defaults of the console-tunable values (game speed 1.0, the
// lean scale by species, sound play on).
void RegisterGameConsoleVariables();
// At start-up, after the variables: clears bits 0 to 9 of DebugDisplayFlags.
void RegisterGameConsoleCommands();

// Debug displays of the frame loop: bit 0 the frame rate, bit 9 the polygon counts.
uint32_t DebugDisplayFlags();
void SetDebugDisplayFlags(uint32_t flags);

// While 0, Sound_Play does nothing; level start holds it at 0 while it sets the level up.
int32_t SoundPlayEnabled();
void SetSoundPlayEnabled(int32_t enabled);

// Back to the state before start-up, for tests.
void ResetGameConsole();

}  // namespace kov::shell
