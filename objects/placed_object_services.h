// What the placed lights, sounds, particle generators, hooks, damage volumes and recharge points call
// of subsystems not built yet. Each least form stands until its subsystem is built, and keeps only the
// state its callers read.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::player {
struct MissionObjective;
}

namespace kov::objects {

struct TrackSound;

// ---- Mission objectives and the message log (until the objectives and the HUD log are built) ----

void RevealObjective(player::MissionObjective* objective);
void UnlockObjective(player::MissionObjective* objective);
void CompleteObjective(player::MissionObjective* objective);
// Back to the state it was made with.
void ResetObjective(player::MissionObjective* objective);
// 1 hidden, 2 hidden and locked, 3 shown, 4 shown and locked, 5 complete.
int32_t GetObjectiveState(const player::MissionObjective* objective);
void SetObjectiveState(player::MissionObjective* objective, int32_t state);
// The language text on the HUD, with the species' message sound, added to the message history.
void ShowAndLogMessage(int32_t textId);
// The text ids shown since the last reset, for tests.
int32_t LastMessageShown();
int32_t MessagesShown();

// ---- The network game (until the game types are built) ----

// Who the next damage is charged to: 0 no player.
void SetLastAttackerId(int32_t id);
int32_t LastAttackerId();
int32_t LocalPlayerNetworkId();
// The network game's option that lets lights be shot out.
int32_t BreakableLightsOption();

// ---- Track sounds (until the track controllers are built) ----

void StartTrackSound(TrackSound* sound, const shell::Vector3* position);
void UpdateTrackSound(TrackSound* sound, const shell::Vector3* position);
void StopTrackSound(TrackSound* sound);

// Forgets the state above, for tests.
void ResetPlacedObjectServices();

}  // namespace kov::objects
