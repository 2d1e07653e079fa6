// The local player's life: set-up at each level start, the per-frame upkeep after the behaviours, the
// damage reaction and death, respawn and the network species change, the Zharkrin field charge and
// cloak, how noticeable a Vrask player is, and the player's save block. The record is player_status.h.
#pragma once

#include <cstdint>
#include <span>

#include "player/player_status.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

struct DamageProfile;

// Bit of a strategy block's DamageFlags: on fire.
inline constexpr uint32_t kBlockOnFire = 0x1;
// The player's save block (type 2) is exactly this long.
inline constexpr int32_t kPlayerSaveBlockSize = 2108;

// ---- Lifecycle ----

// Makes the block the player's (status, start kit, dynamics at the level's start); the player starts
// alive and the saves left are set for the difficulty. The slot lists of the level before are freed.
void InitialisePlayer(world::StrategyBlock* block, int32_t kind);
// Game end, and a respawn: frees every weapon slot's polygon list, slot 10 down to 0.
void DeInitialisePlayer();
void FreePlayerSlotLists();
// A network respawn (and a species change): a fresh start kit, health, allowances and equipment.
void RespawnPlayer(world::StrategyBlock* block);
// Network game only: the species, a respawn, the movement state and gravity of the new species.
void ChangeToMarine();
void ChangeToZharkrin();
void ChangeToVrask();
// Starts the level countdown once; a running one is left as it is.
void StartLevelCountdown(int32_t seconds);
// After the network send: both weapon-fired markers back to -1.
void ResetPlayerWeaponMarkers();

// ---- The frame ----

// Every frame after the behaviours: pickups, light level, spawn protection, countdown, burning,
// wading, the taunt, the Vrask's surplus health and the shoulder lamp.
void UpdatePlayerStatus();
void ResetZharkrinEquipment();
void UpdateZharkrinCloak();
// 1 when the NPC (may be null) notices the player: always unless the player is a Vrask.
int32_t IsVraskPlayerNoticeable(int32_t useChance, const world::StrategyBlock* npc);

// ---- Damage and death ----

// The player kinds' damage hook, after the dispatch lowered health and armour: the new health.
int32_t PlayerIsDamaged(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                        const shell::Vector3* direction);
// From PlayerIsDamaged only.
void PlayerIsKilled(const DamageProfile* profile, int32_t multiplier, const shell::Vector3* direction);
// The fixed profile of fire: Amount4 5, id 66.
const DamageProfile& FireDamageProfile();

// ---- Save block ----

void SavePlayerBehaviour(world::StrategyBlock* block);
// Refuses (changes nothing) a block that is not 2108 bytes or whose slots, weapon ids, vision mode or
// dynamics words are out of range; null when the block would be taken, else why not.
const char* CheckPlayerSaveBlock(std::span<const uint8_t> saveBlock);
void LoadPlayerBehaviour(std::span<const uint8_t> saveBlock);

// ---- Values others read ----

// The NPC data row of the player's species at the difficulty; -1 for an unknown species.
int32_t PlayerNPCDataRow();
// The weapon id in the current slot, kNoWeapon for an empty or bad slot.
int32_t CurrentWeaponId(const PlayerStatus& status);
int32_t PlayerLightLevel();
// 16.16 percent of the most health lost in one hit since the last respawn.
int32_t WorstHitPercent();
void SetWorstHitPercent(int32_t percent);
int32_t LastVoiceCategory();
void SetLastVoiceCategory(int32_t category);
// 16.16: 1.0 at death, counted down by the dead player; read by the camera.
int32_t DeathFadeLevel();
void SetDeathFadeLevel(int32_t level);
bool TauntVoiceStarted();
void SetTauntVoiceStarted(bool started);
// The weapons' melee hit counter, cleared with the Zharkrin equipment.
int32_t WeaponMeleeHitCount();
void SetWeaponMeleeHitCount(int32_t hits);

// The record, the block and the globals back to program start, for tests.
void ResetPlayerStatus();

}  // namespace kov::player
