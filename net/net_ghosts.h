// Network ghosts (kind 40): the local stand-ins of what another machine owns and reports: its player,
// projectiles, dropped weapons, auto guns, the host's NPCs and the corpses of all of these. Message
// readers create, move and remove them; the behaviour dispatch runs them; the receive step updates
// them all once a frame. A peer can make us keep at most kMaxGhostsPerOwner ghosts, and every ghost of
// an owner that has gone silent for kGhostLifeTime disappears, so no peer can drain the pools.
#pragma once

#include <cstdint>

#include "net/net_messages.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"

namespace kov::player {
struct DamageProfile;
struct HitLocationTemplate;
}  // namespace kov::player

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::net {

// Ghost kinds that are not the remote block's own kind.
inline constexpr int32_t kGhostTypeMarine = 1;
inline constexpr int32_t kGhostTypeZharkrin = 2;
inline constexpr int32_t kGhostTypeVrask = 3;
inline constexpr int32_t kGhostTypeVraskNPC = 4;
inline constexpr int32_t kGhostTypeInanimate = 39;
inline constexpr int32_t kGhostTypeFlare = 42;
inline constexpr int32_t kGhostTypeMine = 44;
inline constexpr int32_t kGhostTypeCorpse = 57;
inline constexpr int32_t kGhostTypeSentinel = 72;
// The first subtype of a ghost of a remote pickup: the item kind it gives.
inline constexpr int32_t kGhostPickupWeapon = 2;
inline constexpr int32_t kGhostPickupAmmunition = 3;
// A flare is drawn only while its module holds the camera.
inline constexpr int32_t kGhostTypeCameraOnly = kGhostTypeFlare;

// The object id of a player's own body.
inline constexpr int32_t kPlayerGhostObjectId = -1;
// 16.16 seconds without news before a ghost (or every ghost of a silent owner) goes.
inline constexpr int32_t kGhostLifeTime = 8 << 16;
// Owners whose silence is timed at once: the eight players and some room for those leaving.
inline constexpr int32_t kMaxGhostOwners = 16;

// Bits of NetGhostData::flags.
inline constexpr uint8_t kGhostBurning = 0x1;
inline constexpr uint8_t kGhostInvulnerable = 0x2;
inline constexpr uint8_t kGhostNotDrawn = 0x4;
inline constexpr uint8_t kGhostSkeeterLoop = 0x8;
inline constexpr uint8_t kGhostLampOn = 0x10;
// Bit of NetGhostData::stateFlags: a disc in flight.
inline constexpr uint32_t kGhostDiscMoving = 0x1;

// The four sound slots of a ghost.
enum GhostSound : int32_t { kGhostWeaponLoop, kGhostSecondSound, kGhostBurningSound, kGhostFourthSound };

struct SentinelGhostArms;

struct NetGhostData {
    int32_t ownerId = 0;
    int32_t objectId = kPlayerGhostObjectId;
    int32_t ghostKind = 0;
    int32_t subtype = 0;
    int32_t subtype2 = 0;
    int32_t sequenceCode = 0;
    world::DisplayBlock* muzzleFlash = nullptr;
    world::HModelSection* flashSection = nullptr;
    int32_t flashFrame = 0;
    int32_t weapon = 0;
    sound::SoundHandle sounds[4] = {sound::kNoSound, sound::kNoSound, sound::kNoSound, sound::kNoSound};
    int32_t lifeTimer = 0;    // 16.16 s
    int32_t effectTimer = 0;  // 16.16 s
    int32_t pendingDamage = 0;
    int32_t pendingFireDamage = 0;
    world::HModelController model;
    uint32_t stateFlags = 0;
    const player::HitLocationTemplate* hitTemplate = nullptr;
    int32_t cloaked = 0;
    uint8_t flags = 0;
    shell::Vector3 lampOffset;
    int32_t minigunSpin = 0;        // 16.16
    int32_t minigunSpinTarget = 0;  // 16.16
    shell::Vector3 velocity;
    int32_t timeSinceState = 0;  // 16.16 s, 0..0.5
    int32_t senderClockLead = 0; // 16.16 s
    int32_t senderClock = 0;     // the sender's clock at its last state
    shell::Vector3 explosionPoint;
    int32_t effectPhase = 0;  // flare sparks, mine beeps
    SentinelGhostArms* sentinelData = nullptr;
};

// The record of a kind-40 block, else null.
NetGhostData* GetNetGhostData(const world::StrategyBlock* block);

// ---- Making, finding and removing ----

// Null when the position lies in no module, the owner already holds kMaxGhostsPerOwner ghosts or can't
// be timed, the kind's subtypes name nothing, or a pool is exhausted (nothing is left behind).
world::StrategyBlock* CreateNetGhost(int32_t ownerId, int32_t objectId, const shell::Vector3& position,
                                     const shell::EulerAngles& orientation, int32_t remoteKind, int32_t subtype,
                                     int32_t subtype2);
world::StrategyBlock* FindNetGhost(int32_t ownerId, int32_t objectId);
int32_t CountGhostsOfOwner(int32_t ownerId);
// The ghost's end effect and sounds, then the block is flagged for destruction.
void RemoveNetGhost(world::StrategyBlock* ghost);
void RemoveGhostsOfPlayer(int32_t ownerId);
void StopNetGhostSounds(NetGhostData& ghost);
// The destroy hook: what the record holds besides itself.
void DeallocateNetGhostData(world::StrategyBlock* ghost);
// A message came from this owner: its ghosts stay while it keeps talking.
void NoteNetGhostOwnerHeard(int32_t ownerId);

// ---- Moving ----

// A state message's position: refused outside every module except for projectiles; player and Vrask
// NPC ghosts take the animation code (-1 none for players).
void UpdateNetGhost(world::StrategyBlock* ghost, const shell::Vector3& position, const shell::EulerAngles& orientation,
                    int32_t sequenceCode, int32_t codeFlag);
void UpdateVraskGhost(world::StrategyBlock* ghost, const shell::Vector3& position,
                      const shell::EulerAngles& orientation, int32_t sequenceType, int32_t subtype, int32_t length);
void SetGhostSequence(NetGhostData& ghost, int32_t type, int32_t subtype, int32_t length, int32_t tween);
void SetNetGhostOnFire(world::StrategyBlock* ghost, bool on);
void DropDiscGhost(world::StrategyBlock* ghost);
void PlayNetPositionSound(int32_t soundId, const shell::Vector3& position, bool threeD);

// ---- The kind's hooks and the frame steps ----

void MakeNetGhostNear(world::StrategyBlock* ghost);
void NetGhostBehaviour(world::StrategyBlock* ghost);
// The hit is sent to the owner; a player ghost shows its hit reaction at once.
void NetGhostIsDamaged(world::StrategyBlock* ghost, const player::DamageProfile* profile, int32_t multiplier,
                       world::HModelSection* section, const shell::Vector3* direction);
// The hit reaction of a player ghost for a hit section's flags: the delta type and subtype (-1, 255 none).
struct GhostHitReaction {
    int32_t type = -1;
    int32_t subtype = 255;
};
GhostHitReaction GhostHitReactionFor(const NetGhostData& ghost, uint32_t sectionFlags, const shell::Vector3* direction);
void PlayGhostHitDelta(NetGhostData& ghost, int32_t type, int32_t subtype);
// Once a frame from the receive step, while playing.
void UpdateNetGhosts();
void ExtrapolateGhostMovement();
void PrepareGhostsForSend();

// What other subsystems ask of a ghost.
int32_t GhostedKind(const world::StrategyBlock* ghost);
int32_t GhostedCorpseFormerKind(const world::StrategyBlock* ghost);
// The body kind (0 vrask, 1 zharvrask, 2 sothrel) a ghost of a Vrask NPC, or of its corpse, carries; 0 for
// any other ghost.
int32_t GhostedBodyKind(const world::StrategyBlock* ghost);
const char* GhostHitLocationName(const world::StrategyBlock* ghost);
// The item kind (2 weapon, 3 ammunition) and id of a ghost of a remote pickup; false for any other
// ghost, and for one whose pickup is already taken.
bool GetGhostPickupItem(const world::StrategyBlock* ghost, int32_t& itemKind, int32_t& itemId);
// The ghost's pickup is being taken: its item kind becomes -1, so it is not taken twice.
void ClearGhostPickupItem(world::StrategyBlock* ghost);

// Registers kind 40's hooks; at start-up.
void RegisterNetGhostKind();
// Forgets the owners' timers, for tests.
void ResetNetGhosts();

}  // namespace kov::net
