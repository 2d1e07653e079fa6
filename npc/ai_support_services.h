// What the AI support asks of the NPC code built beside it: the NPC kinds' states and field-of-view
// tests.
// Each stands as a least form until its subsystem is built: the states read a record tests set, the
// tests and tables keep the least that the callers need.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// ---- The NPC kinds' records (until the kinds are built) ----

// The state word of the kind's behaviour record: the marine's, the auto gun's, the Zharkrin's and the
// queen's Mode from their own records; the Vrask's and kind 11's from a record tests set until those kinds
// are built; -1 for a block without a record.
int32_t NPCStateWord(const world::StrategyBlock* block);
// A kind-9 marine's Acceleration field (a test's record for a block that is no marine).
int32_t MarineAcceleration(const world::StrategyBlock* block);

// What the NPC records say of a block until the kinds keep them; a block not set has none.
struct NPCRecordForTesting {
    int32_t State = 0;
    int32_t SecondState = 0;
    int32_t Acceleration = 0;
};
void SetNPCRecordForTesting(const world::StrategyBlock* block, const NPCRecordForTesting& record);
void ClearNPCRecordsForTesting();

}  // namespace kov::npc
