// What a dying NPC's record leaves for the corpse or the model debris made of it: its model, gib value
// and the kind's own facts. Each NPC kind answers for its own blocks.
#pragma once

#include <cstdint>

#include "sound/sound_system.h"

namespace kov::world {
struct HModelController;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// A marine corpse's after-death routine: it may keep firing the dead marine's gun.
using MarineFireRoutine = void (*)(world::StrategyBlock* block, world::HModelSection* gun, int32_t* working);
// The marine's weapon row as its corpse keeps it.
struct MarineWeaponRow {
    int32_t Id = -1;
    MarineFireRoutine Fire = nullptr;
    const char* ModelFile = nullptr;
    const char* HierarchyName = nullptr;
    const char* TargetTypeName = nullptr;
    uint32_t Flags = 0;  // bit 3 soldier, bit 4 synthetic
};

struct NPCRemains {
    world::HModelController* Model = nullptr;
    int32_t GibValue = 0;  // 16.16
    int32_t BodyKind = 0;  // Vrask: 0 vrask, 1 zharvrask, 2 sothrel
    int32_t State = 0;     // the NPC's state number
    int32_t CloakState = 0;
    int32_t CloakTimer = 0;
    int32_t SelfDestructCountdown = -1;
    int32_t Synthetic = 0;
    const MarineWeaponRow* WeaponRow = nullptr;
    world::HModelSection* GunSection = nullptr;
    sound::SoundHandle Sounds[2] = {sound::kNoSound, sound::kNoSound};  // the second a marine's voice
};

// The remains of the block's NPC record; false when the block has none.
bool GetNPCRemains(world::StrategyBlock* block, NPCRemains& out);
// The NPC record is done with: forgotten (its model already destroyed by the caller).
void ReleaseNPCRemains(world::StrategyBlock* block);
// Remains for a block that stands in for an NPC in tests.
void SetNPCRemainsForTesting(const world::StrategyBlock* block, const NPCRemains& remains);
void ClearNPCRemainsForTesting();

}  // namespace kov::objects
