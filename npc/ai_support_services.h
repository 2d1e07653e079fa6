// What the AI support asks of the NPC code built beside it: the NPC kinds' states and field-of-view
// tests, the NPC parameter table, the AI modules' entry points, their visibility and the floor test.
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

// The state word of the kind's behaviour record: the marine's, the auto gun's and the queen's Mode from
// their own records; the Vrask's, kind 11's and the Zharkrin's from a record tests set until those kinds
// are built; -1 for a block without a record.
int32_t NPCStateWord(const world::StrategyBlock* block);
// The Zharkrin's second state word.
int32_t ZharkrinSecondStateWord(const world::StrategyBlock* block);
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

// ---- Field-of-view tests of the kinds (until the kinds are built) ----

// Each takes the vector between eye and target turned into the eye frame: 1 when it lies in view.
int32_t IsInKurvanthFieldOfView(world::StrategyBlock* block, const shell::Vector3& offset);
int32_t IsInSentinelFieldOfView(world::StrategyBlock* block, const shell::Vector3& offset);
// 1 when the Sentinel's state word is 14.
int32_t SentinelIsDead(const world::StrategyBlock* block);

// ---- Navigation data (until the navigation is built) ----

struct NPCParameterRow {
    int32_t Id = 0;
    int32_t Speed = 0;         // world units a second
    int32_t Acceleration = 0;  // world units a second per second
};
// The row with that id, or null.
const NPCParameterRow* FindNPCParameters(int32_t id);

// Where an AI module is entered from a neighbour: relative to the module's position.
struct ModuleEntryPoint {
    shell::Vector3 Position;
    int32_t FromIndex = 0;  // the AI module it leads from
    int32_t Flags = 0;      // bit 0 restricted
};
inline constexpr int32_t kEntryPointRestricted = 0x1;
// The entry point of a used when arriving from b, or null.
const ModuleEntryPoint* FindModuleEntryPoint(const world::AIModule* a, const world::AIModule* b);
// The entry point of a for arrivals from b, for tests (a copy is kept).
void SetModuleEntryPointForTesting(const world::AIModule* a, const world::AIModule* b, const ModuleEntryPoint& point);
void ClearModuleEntryPointsForTesting();

// 1 when any module of the AI module is visible this frame.
int32_t IsAnyModuleVisible(const world::AIModule* aiModule);
// 1 when the module-relative point lies inside the module's extents widened by 50.
int32_t IsPointInModuleWithMargin(const world::Module* module, const shell::Vector3& point);
// The index of the floor polygon under the world point among the module shape's polygons, or -1.
int32_t FindFloorPolygon(const shell::Vector3& point, const world::Module* module);

}  // namespace kov::npc
