// Inanimate objects (kind 39): scenery that can be shot to pieces or blow up, and the pickups the player
// collects. A collected or destroyed pickup of a network game is hidden until it respawns; a dropped
// weapon vanishes after 20 seconds. An explosive object hit hard enough lights a short fuse and bursts
// a frame or more later, so a chain of barrels goes off one after another rather than in one call.
#pragma once

#include <cstdint>
#include <span>

#include "player/damage_hook.h"
#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::level {
struct InanimateObjectSetup;
}

namespace kov::world {
struct TxAnimBlock;
}

namespace kov::objects {

// Inanimate object types.
inline constexpr int32_t kInanimateStatic = 0;
inline constexpr int32_t kInanimateMovable = 1;
inline constexpr int32_t kInanimateWeapon = 2;
inline constexpr int32_t kInanimateAmmunition = 3;
inline constexpr int32_t kInanimateHealth = 4;
inline constexpr int32_t kInanimateArmour = 5;
inline constexpr int32_t kInanimateNoDynamics = 9;
inline constexpr int32_t kInanimateCountdownScenery = 14;
inline constexpr int32_t kInanimateEnergy = 15;

// The disc that lies where it landed: ammunition 18.
inline constexpr int32_t kDiscAmmunition = 18;
// Integrity above this makes an object indestructible.
inline constexpr int32_t kIndestructibleIntegrity = 20;
// A lit fuse burns this long (0.1 s); a burnt-down fuse reads -1.
inline constexpr int32_t kFuseTime = 0x1999;
inline constexpr int32_t kFuseBurntDown = -1;
// Timers that never run out.
inline constexpr int32_t kNeverRespawn = 0x7fffffff;
// A dropped weapon lasts 20 seconds.
inline constexpr int32_t kDroppedWeaponLifetime = 0x140000;
inline constexpr int32_t kInanimateSaveSize = 384;

// Bits of the destruct record's flags: the target is told when the object is destroyed, and when the
// player picks it up.
inline constexpr int32_t kDestructOnDestroyed = 1;
inline constexpr int32_t kDestructOnPickedUp = 2;
// Bit of InanimateObjectData::Flags: a pickup made here from a thrown disc or dropped in a network game.
inline constexpr uint32_t kInanimateMadeLocally = 1;

// Who is told when the object goes, by name: the target is looked up when it is needed, so a target
// destroyed meanwhile is never reached through a stale pointer.
struct InanimateDestructRecord {
    int32_t Flags = 0;
    int32_t RequestValue = 0;
    world::SBName TargetName;
};

// The behaviour data of kind 39 (counted heap). Type and subtype double as the pickup's item kind and
// item id.
struct InanimateObjectData {
    int32_t Type = 0;
    int32_t Subtype = 0;
    int32_t Indestructible = 0;
    int32_t RespawnTimer = 0;     // 16.16 s; 0 none, kNeverRespawn never
    int32_t NetworkLifetime = 0;  // 16.16 s; dropped weapons only
    int32_t InitialHealth = 0;
    int32_t InitialArmour = 0;
    world::TxAnimBlock* TxAnims = nullptr;
    InanimateDestructRecord* Destruct = nullptr;
    int32_t ExplosiveKind = 0;  // 0 none, 1..3
    int32_t Fuse = 0;           // 16.16 s; 0 unlit, kFuseBurntDown when it has burnt down
    int32_t FuseFrame = 0;      // the frame the fuse was lit in
    uint32_t Flags = 0;
};

// ---- The kind's hooks ----

// The creator: null (the block flagged for destruction) when memory runs out, there is no dynamics
// block, or a network game forbids the weapon of a pickup.
InanimateObjectData* InitialiseInanimateObjectBehaviour(const level::InanimateObjectSetup* setup,
                                                        world::StrategyBlock* block);
void InanimateObjectBehaviour(world::StrategyBlock* block);
// The damage hook; a null profile (a fuse burnt down) sets the object off.
KOV_DAMAGE_HOOK(InanimateObjectIsDamaged);
// On with parameter bit 0: a new integrity (parameter >> 7) & 255; 0 breaks the object at once.
void InanimateObjectRequest(world::StrategyBlock* block, int32_t on, int32_t parameter, world::StrategyBlock* sender);
void SaveInanimateObject(world::StrategyBlock* block);
// 1 when the block was applied.
int32_t LoadInanimateObject(std::span<const uint8_t> saveBlock);
const char* CheckInanimateObjectSave(std::span<const uint8_t> saveBlock);
// Registers kind 39's hooks with the dispatch; at start-up.
void RegisterInanimateObjectKind();

// ---- Queries ----

// The data of a kind-39 block, else null.
InanimateObjectData* GetInanimateObjectData(const world::StrategyBlock* block);
// The object type of a kind-39 block, -1 for any other.
int32_t InanimateObjectType(const world::StrategyBlock* block);
// An explosive object is not broken by NPCs walking into it (profile id 25).
bool IsInanimateObjectUnbreakableByNPCs(const world::StrategyBlock* block);
// A pickup waiting to come back.
bool IsPickupHidden(const world::StrategyBlock* block);

// ---- Pickups ----

void MakeInanimateDebris(world::StrategyBlock* block);
void PlayInanimateBreakSound(world::StrategyBlock* block);
void ShowPickupAgain(world::StrategyBlock* block);
void HidePickupUntilRespawn(world::StrategyBlock* block);
void HidePickup(world::StrategyBlock* block);
void RespawnAllPickups();
// A dropped weapon at the position, named as given, or with a new name the peers are told of. Null when
// the game refuses the weapon, it has no pickup shape, the name is already some block's (two blocks
// never share a name), or the pools are full.
world::StrategyBlock* CreateWeaponPickup(const shell::Vector3& position, int32_t weapon, const world::SBName* name);
void ReuseHiddenWeaponPickup();
// The Zharkrin disc lying as a pickup; null while the Zharkrin HUD model file is not loaded.
world::StrategyBlock* RecreateDiscPickup();

// A destroy message from the host: the object breaks with the effect of its explosion, not its damage.
void ApplyReceivedInanimateObjectDestroyed(world::StrategyBlock* block);

}  // namespace kov::objects
