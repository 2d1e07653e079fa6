// What the projectiles ask of the subsystems built beside them: the trails, sparks and impacts of the
// effect system, the special-effect block a bolt is drawn by, two network messages, the NPCs' sight test
// and the Vrask's state, and the player's HUD weapon model at the moment of firing. Each stands as a least
// form until its subsystem is built: the effects are counted for tests, the messages write their names to
// the service call log, and the weapon model is the view itself.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// ---- Effects (until the particle system, trails and explosions are built) ----

void MakeSmokeTrail(const shell::Vector3& from, const shell::Vector3& to);
void MakeSparkTrail(const shell::Vector3& from, const shell::Vector3& to);
void MakePlasmaTrail(const world::DYNBLOCK* dynamics, int32_t count);
void MakeSkeeterBoltTrail(const world::DYNBLOCK* dynamics, int32_t count);
void MakePlasmaImpact(const shell::Vector3& position, const shell::Vector3& previous, int32_t type);
void MakeFlechetteExplosion(const shell::Vector3& position, int32_t seed);
void MakeSparkFromObject(const world::StrategyBlock* block);
void SprayParticlesAroundPoint(const shell::Vector3& from, const shell::Vector3& to, int32_t count, int32_t kind);
// The afterimage of a moving block (the thrown disc).
void AddTrailSegment(const world::DYNBLOCK* dynamics);
// A special-effect block of the type for a bolt's display block, or null when none is free.
void* AllocateSfxBlock(int32_t type);

// What the effect least forms were asked for since the last reset, for tests.
struct ProjectileEffectCounts {
    int32_t smokeTrails = 0;
    int32_t sparkTrails = 0;
    int32_t plasmaTrails = 0;
    int32_t skeeterBoltTrails = 0;
    int32_t plasmaImpacts = 0;
    int32_t lastPlasmaImpactType = -1;
    int32_t flechetteExplosions = 0;
    int32_t sparks = 0;
    int32_t sprays = 0;
    int32_t trailSegments = 0;
    int32_t sfxBlocks = 0;
};
const ProjectileEffectCounts& ProjectileEffects();
// Null from AllocateSfxBlock while set, as when the effect pool is full; for tests.
void SetSfxBlocksExhaustedForTesting(bool exhausted);

// ---- Network messages (until the writers exist) ----

void AddNetMsg_SpotOtherSound(int32_t sound, const shell::Vector3& position, int32_t flag);
void AddNetMsg_MakePlasmaExplosion(const shell::Vector3& position, const shell::Vector3& previous, int32_t type);

// ---- NPCs (until they are built) ----

// Whether the viewer sees the target: line of sight from the viewer's position to the target's aim point.
int32_t NPCCanSeeTarget(world::StrategyBlock* viewer, world::StrategyBlock* target, int32_t eyeFactor);
// The state of a Vrask NPC (kind 4): 10 dormant, 11 awakening; -1 while the Vrask NPCs keep no state.
int32_t VraskNPCState(const world::StrategyBlock* block);

// ---- The player's HUD weapon model and aim (until the weapons are built) ----

struct PlayerWeaponFrame {
    shell::Vector3 ModelPosition;
    shell::Matrix3 ModelOrientation;  // third row forward
    shell::Vector3 MuzzleOffset;      // in the model's frame
    shell::Vector3 MuzzleSectionPosition;
    shell::Vector3 AimPoint;
    int32_t AimDistance = 0;
};
// The least form: the model at the view with the view's orientation, the muzzle at the model, and the aim
// point where the last line of fire struck, else 100000 ahead of the view.
PlayerWeaponFrame GetPlayerWeaponFrame();
// Puts a weapon frame in place of the view's; null gives the view's back. For tests.
void SetPlayerWeaponFrameForTesting(const PlayerWeaponFrame* frame);

// Forgets the counts and the stand-ins above, for tests.
void ResetProjectileServices();

}  // namespace kov::objects
