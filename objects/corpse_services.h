// What the corpses, the debris and the dummy figures use of the NPC kinds, the projectiles and the network game. Least
// forms until those are built: each writes its name to the service call log, and the NPC facts a dying
// block leaves behind come from a record tests set.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "sound/sound_system.h"

namespace kov::player {
struct DamageProfile;
}

namespace kov::world {
struct HModelController;
struct AIModule;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// A marine's weapon row.
using MarineFireRoutine = void (*)(world::StrategyBlock* block, world::HModelSection* gun, int32_t* working);
struct MarineWeaponRow {
    int32_t Id = -1;
    MarineFireRoutine Fire = nullptr;
    const char* ModelFile = nullptr;
    const char* HierarchyName = nullptr;
    const char* TargetTypeName = nullptr;
    uint32_t Flags = 0;  // bit 3 soldier, bit 4 synthetic
};
inline constexpr uint32_t kMarineWeaponSoldier = 0x8;

// What a dying NPC's record tells its corpse: its model, gib value and the kind's own fields.
struct NPCRemains {
    world::HModelController* Model = nullptr;
    int32_t GibValue = 0;  // 16.16
    int32_t BodyKind = 0;  // Vrask: 0 vrask, 1 zharvrask, 2 sothrel
    int32_t State = 0;     // the NPC's state number (a marine firing: 5; a Zharkrin self-destructing: 12)
    int32_t CloakState = 0;
    int32_t CloakTimer = 0;
    int32_t SelfDestructCountdown = -1;
    int32_t Synthetic = 0;
    const MarineWeaponRow* WeaponRow = nullptr;
    world::HModelSection* GunSection = nullptr;
    sound::SoundHandle Sounds[2] = {sound::kNoSound, sound::kNoSound};  // the second a marine's voice
};
inline constexpr int32_t kMarineFiringState = 5;
inline constexpr int32_t kZharkrinSelfDestructState = 12;

// The remains of the block's NPC record; false when the block has none.
bool GetNPCRemains(world::StrategyBlock* block, NPCRemains& out);
// The NPC record is done with: forgotten (its model already destroyed by the caller).
void ReleaseNPCRemains(world::StrategyBlock* block);
void SetNPCRemainsForTesting(const world::StrategyBlock* block, const NPCRemains& remains);
void ClearNPCRemainsForTesting();

// The NPC kinds.
void PlayVraskPainScream(const shell::Vector3& position);
// Whether a spear carries the synthetic mark of the body it struck.
bool SpearCarriesSyntheticMark(const world::StrategyBlock* spear);
// The network game.
// The body kind a ghost of a Vrask, or of a Vrask's corpse, carries.
int32_t GhostedBodyKind(const world::StrategyBlock* ghost);

}  // namespace kov::objects
