// Corpses (kind 57): a dead NPC's block keeps its name, dynamics block and a copy of its model, plays
// the chosen death sequence, can still be shot to pieces, keeps burning or decloaking, and fades out
// after 8 or 16 seconds. Damage only sets the corpse's gib value; the destruction pass breaks it up.
#pragma once

#include <cstdint>
#include <span>

#include "npc/npc_animation_tables.h"
#include "objects/npc_remains.h"
#include "player/damage_hook.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"

namespace kov::player {
struct HitLocationTemplate;
}

namespace kov::objects {

inline constexpr int32_t kCorpseSaveSize = 432;
// Lives of corpses, 16.16 seconds.
inline constexpr int32_t kShortCorpseLife = 8 << 16;
inline constexpr int32_t kLongCorpseLife = 16 << 16;
inline constexpr int32_t kCorpseFreshHitTime = 0x4000;
// Bit of CorpseData::Flags: the dying marine keeps firing.
inline constexpr int32_t kCorpseKeepsFiring = 1;

// The sounds a corpse holds.
enum CorpseSound : int32_t { kCorpseSpareSound, kCorpseVoiceSound, kCorpseBurningSound, kCorpseCrackleSound };

struct CorpseData {
    int32_t Life = 0;          // 16.16 s
    int32_t FreshHitTime = 0;  // 16.16 s: while above 0 a hit still counts in the statistics
    sound::SoundHandle Sounds[4] = {sound::kNoSound, sound::kNoSound, sound::kNoSound, sound::kNoSound};
    world::HModelController Model;
    int32_t FormerKind = 0;  // 4 Vrask, 7 Zharkrin, 8 Kurvanth, 9 marine; 1..3 the player's; 72 a Sentinel
    const player::HitLocationTemplate* HitLocation = nullptr;
    int32_t GibValue = 0;  // 16.16
    const npc::DeathSequenceRow* DeathRow = nullptr;
    int32_t CloakState = 0;  // 0 visible, 1 and 2 cloaked, 3 decloaking
    int32_t CloakTimer = 0;
    int32_t SelfDestructCountdown = -1;
    MarineFireRoutine Fire = nullptr;
    world::HModelSection* GunSection = nullptr;
    const world::SectionTemplate* WeaponHierarchy = nullptr;
    const MarineWeaponRow* WeaponRow = nullptr;
    int32_t FireWord = 0;
    int32_t Synthetic = 0;
    int32_t Soldier = 0;
    int32_t BodyKind = 0;
    int32_t DamageFlags = 0;
    int32_t Flags = 0;
};

// ---- The makers: each turns the dying NPC's block into a corpse; false (the NPC left as it was) when
// the record cannot be made or the block has no NPC remains. ----

bool MakeVraskCorpse(world::StrategyBlock* block, const npc::DeathSequenceRow* deathRow,
                     const player::DamageProfile* killingProfile);
bool MakeZharkrinCorpse(world::StrategyBlock* block, const npc::DeathSequenceRow* deathRow);
bool MakeMarineCorpse(world::StrategyBlock* block, const npc::DeathSequenceRow* deathRow);
bool MakeKurvanthCorpse(world::StrategyBlock* block, const npc::DeathSequenceRow* deathRow);
// A Sentinel's wreck: 8 s of life, falling under standard gravity with its last velocity as impulse.
bool MakeSentinelCorpse(world::StrategyBlock* block, const npc::DeathSequenceRow* deathRow);

void SetCorpseSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tweenTime);
void MakeCorpseNear(world::StrategyBlock* block);
void CorpseBehaviour(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(CorpseIsDamaged);
void SaveCorpseBehaviour(world::StrategyBlock* block);
void LoadCorpseBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckCorpseSave(std::span<const uint8_t> saveBlock);

// Registers kind 57's hooks; at start-up.
void RegisterCorpseKind();

// ---- Queries ----

// The data of a kind-57 block, else null.
CorpseData* GetCorpseData(const world::StrategyBlock* block);
// What a corpse (57) or model debris (23) remembers of the body it came from: its former kind (-1 for
// another kind), its synthetic mark and (corpses) the hit-location row its template names, or null.
int32_t CorpseFormerKind(const world::StrategyBlock* block);
bool CarriesSyntheticMark(const world::StrategyBlock* block);
// Whether a corpse's death row was an electrical death: such a corpse keeps sparking while it lies.
bool CorpseIsElectrical(const world::StrategyBlock* corpse);
const char* CorpseHitLocationName(const world::StrategyBlock* block);

}  // namespace kov::objects
