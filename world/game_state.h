// The game-wide state every subsystem consults: the game-state record (species, network mode,
// difficulty, environment, clock), the game-flags byte and the per-level scales. The game flow, the
// menus, the network game and the level code write it. Main thread only.
#pragma once

#include <cstdint>

namespace kov::world {

inline constexpr int32_t kSpeciesMarine = 0;
inline constexpr int32_t kSpeciesZharkrin = 1;
inline constexpr int32_t kSpeciesVrask = 2;

inline constexpr int32_t kNetworkModeSinglePlayer = 0;
inline constexpr int32_t kNetworkModeHost = 1;
inline constexpr int32_t kNetworkModeClient = 2;

// The game-wide record, fields in their stored order.
struct GameStateRecord {
    // 0 frames run normally; 2 skips the body of the next frame once; anything else skips every body.
    int32_t FrameSkip = 0;
    int32_t Species = kSpeciesMarine;
    int32_t NetworkMode = kNetworkModeSinglePlayer;
    int32_t Difficulty = 1;  // 0..3
    int32_t Environment = 0;  // index into EnvironmentNameTable
    int32_t DefaultVideoMode = 0;
    int32_t LevelCountdown = -1;  // 16.16 seconds, -1 when none runs
    uint32_t ClockMinutes = 0;
    uint32_t ClockSeconds = 0;  // 16.16 seconds below 60.0
    uint32_t ClockHours = 0;
};

// The one record; the menus, the network game and the level code write it.
GameStateRecord& GameState();

// Bits of the game-flags byte.
inline constexpr uint8_t kGameRunning = 1u << 0;         // the frame loop runs while it is set
inline constexpr uint8_t kGameRestartLevel = 1u << 1;    // restart the level at the end of this frame
inline constexpr uint8_t kGameLevelCompleted = 1u << 2;  // statistics screen; after a game, whether shown
inline constexpr uint8_t kGameRunsNetworkNPCs = 1u << 3; // this machine runs a co-operative game's NPCs

uint8_t GameFlags();
void SetGameFlags(uint8_t flags);
void SetGameFlagBits(uint8_t bits);
void ClearGameFlagBits(uint8_t bits);

// 16.16 screen width / 640, set at each level start for the HUD.
int32_t ScreenWidthScale();
void SetScreenWidthScale(int32_t scale);
// The value of the console variable LEANSCALE, 16.16.
int32_t LeanScale();
void SetLeanScale(int32_t scale);
// The word itself, for the console variable.
int32_t* LeanScaleWord();
// 64..192, computed each frame in bonus mode 9 for the shape renderer.
int32_t PulseLevel();
void SetPulseLevel(int32_t level);

// Everything back to its state at program start, for tests.
void ResetGameState();

}  // namespace kov::world
