// Floating objects (kind 58) that ride, drift and spin on animated water; falling shells, the burning
// fragments a large explosion throws up (kind 26); and dummy figures (kind 66), posed models that mark the
// scent map around them and raise a pulse flag at random intervals.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/hmodel.h"

namespace kov::world {
struct SectionTemplate;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// The level whose start scatters floating objects.
inline constexpr const char* kFloatingObjectLevel = "invasion_a";
inline constexpr int32_t kFloatingObjectCount = 6;

void CreateFloatingObject(const shell::Vector3& position);
// Level start and restart: the floating objects of the one level that has them.
void CreateLevelFloatingObjects();
// Per frame for kind 58, and for a flare floating on water.
void FloatingObjectBehaviour(world::StrategyBlock* block);
// The height of the current level's water, before the waves: by level name, 0 for a level not listed.
int32_t LevelWaterLevel();

void MakeFallingShell(const shell::Vector3& point, const shell::Vector3& velocity);

// Subkind of a dummy that leaves no scent.
inline constexpr int32_t kDummyLeavesNoScent = 2;

struct DummyData {
    int32_t Subkind = 0;
    int32_t Pulse = 0;  // 1 for the one frame in which the timer ran out
    int32_t Timer = 0;  // 16.16 s to the next pulse
    world::HModelController Model;
};

// What a dummy figure is made from: the level set-up has none, so whatever places one gives it this.
struct DummySetup {
    shell::Vector3 Position;
    shell::EulerAngles Angles;
    int32_t ShapeIndex = -1;
    const world::SectionTemplate* Hierarchy = nullptr;  // the figure's model
    int32_t Subkind = 0;
};

// The creator of kind 66: null (the block flagged for destruction) when no record, dynamics block, model
// or containing module can be had.
DummyData* InitialiseDummyBehaviour(const DummySetup* setup, world::StrategyBlock* block);
void MakeDummyNear(world::StrategyBlock* block);
void DummyBehaviour(world::StrategyBlock* block);

// Registers kinds 58 and 66; at start-up.
void RegisterFloatingObjectKinds();

}  // namespace kov::objects
