// Projectiles: everything thrown or fired that flies through the level as a strategy block of its own
// kind, with a display block and a dynamics block. This header holds what the kinds share: their records,
// the launchers the weapons and NPCs call, the player's fire entry and launch points, the flame emitters,
// the contact and detonation steps, the geometric helpers and the shared save layouts. Each family's
// behaviour is in its own file (grenades, rockets and bolts, spear and disc, skeeter).
#pragma once

#include <cstdint>
#include <new>
#include <span>

#include "objects/debris.h"
#include "player/weapon_templates.h"
#include "shell/core/maths.h"
#include "world/hmodel.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::world {
struct CollisionReport;
struct DYNBLOCK;
struct HModelSection;
}  // namespace kov::world

namespace kov::objects {

// ---- Kinds and their launch values ----

inline constexpr int32_t kGrenadeKind = 27;
inline constexpr int32_t kRocketKind = 29;
inline constexpr int32_t kPistolBoltKind = 31;
inline constexpr int32_t kSpearKind = 32;
inline constexpr int32_t kProjectileKind33 = 33;
inline constexpr int32_t kThrownDiscKind = 34;
inline constexpr int32_t kPlasmaBoltKind = 35;
inline constexpr int32_t kProjectileKind36 = 36;
inline constexpr int32_t kPulseGrenadeKind = 41;
inline constexpr int32_t kFlareKind = 42;
inline constexpr int32_t kFragGrenadeKind = 43;
inline constexpr int32_t kProximityMineKind = 44;
inline constexpr int32_t kThrownModelPartKind = 45;
inline constexpr int32_t kClusterGrenadeKind = 47;
inline constexpr int32_t kSpitKind = 48;
inline constexpr int32_t kSkeeterKind = 69;
inline constexpr int32_t kSkeeterBoltKind = 70;

inline constexpr int32_t kSeconds = shell::kFixedOne;
// At most this many flares fly at once: a fifth is refused.
inline constexpr int32_t kMaxFlares = 4;

// Save block sizes.
inline constexpr int32_t kSimpleProjectileSaveSize = 356;
inline constexpr int32_t kEnergyBoltSaveSize = 380;
inline constexpr int32_t kThrownModelPartSaveSize = 356;
inline constexpr int32_t kSpearSaveSize = 420;
inline constexpr int32_t kThrownDiscSaveSize = 404;
inline constexpr int32_t kSkeeterSaveSize = 380;

// ---- Behaviour records ----

// Grenades, rockets, pistol bolts, pulse grenades: life or fuse, then the fired-by-player flag (rockets,
// bolts, pulse grenades) or the touching flag (grenades: the bounce sound plays once a contact).
struct SimpleProjectileData {
    int32_t Life = 0;
    int32_t Word1 = 0;
};

// Spit and the two touch-damage kinds keep a life as the fragments do (FragmentData, objects/debris.h).

// Plasma and skeeter bolts: the bolt carries its own profile; power is also the area radius.
struct EnergyBoltData {
    int32_t Life = 0;
    player::DamageProfile Profile;
    int32_t Power = 0;
    int32_t FiredByPlayer = 0;
    int32_t Spare = -1;
};

// Flares and proximity mines: the accumulator is the flare's spark clock and the mine's beep clock; the
// sound is the flare's burning loop or the mine's warning.
inline constexpr int32_t kFlareStuck = 1;
struct FlareOrMineData {
    int32_t Life = 0;
    int32_t Accumulator = 0;
    int32_t Sound = -1;
    int32_t Flags = 0;
};

struct ThrownModelPartData {
    int32_t Fuse = 0;
    world::HModelController Model;
};

inline constexpr int32_t kSpearIsStuck = 1;
struct SpearData {
    int32_t Life = 0;
    shell::Matrix3 RelativeOrientation;  // of the spear to a pinned part
    shell::Vector3 PointOffset;          // of the spear's point from the pinned part
    world::HModelController Model;       // of the pinned part; empty for a plain spear
    int32_t Carried[4] = {};             // synthetic blood, former kind, body value, a part is pinned
    int32_t Flags = 0;
};

// Bits of ThrownDiscData::Flags.
inline constexpr int32_t kDiscStopped = 0x2;
inline constexpr int32_t kDiscRicocheted = 0x4;
struct ThrownDiscData {
    int32_t Life = 0;
    world::SBHandle Target;
    uint8_t Reserved[16] = {};
    world::HModelController Model;
    int32_t Hum = -1;
    int32_t Flags = 0;
    int32_t Bounces = 0;
};

inline constexpr int32_t kSkeeterRicocheted = 1;
struct SkeeterData {
    int32_t Life = 0;
    world::HModelController Model;
    int32_t Hum = -1;
    int32_t Flags = 0;
    int32_t Bounces = 0;
    shell::Vector3 LaunchPosition;
    uint8_t Reserved[12] = {};
    uint8_t ByteFlags[2] = {};
};

// ---- The player's fire entry and launch points ----

// Fires the player's projectile of that ammunition (the number of projectiles this frame is set by
// continuous fire before the call).
void FirePlayerProjectile(int32_t ammoId);
// The offset from the HUD weapon model's position becomes the point a quarter of the way from the view
// to it.
void GetPlayerLaunchPoint(shell::Vector3& v);
// The unit direction from the point to the player's aim point; along the weapon when the two coincide.
void GetDirectionToAimPoint(shell::Vector3& out, const shell::Vector3& from);

// ---- Launchers: the new block, or null with nothing left behind ----

world::StrategyBlock* LaunchRocket(const shell::Vector3& position, const shell::Matrix3& orientation,
                                   int32_t firedByPlayer);
world::StrategyBlock* LaunchGrenadeOfKind(int32_t kind, const shell::Vector3& position,
                                          const shell::Matrix3& orientation, int32_t firedByPlayer);
world::StrategyBlock* LaunchPulseGrenade();
world::StrategyBlock* LaunchPlasmaBolt(const shell::Vector3& position, const shell::Matrix3& orientation,
                                       int32_t firedByPlayer, const player::DamageProfile& profile,
                                       int32_t power);
world::StrategyBlock* LaunchPistolBolt(const shell::Vector3& position, const shell::Matrix3& orientation,
                                       int32_t firedByPlayer);
world::StrategyBlock* LaunchSkeeter(const shell::Vector3& position, const shell::Matrix3& orientation,
                                    int32_t firedByPlayer);
world::StrategyBlock* LaunchSkeeterBolt(const shell::Vector3& position, const shell::Matrix3& orientation,
                                        int32_t firedByPlayer, const player::DamageProfile& profile,
                                        int32_t power);
world::StrategyBlock* LaunchThrownDisc(world::StrategyBlock* target, const world::HModelSection* section);
world::StrategyBlock* CreateThrownModelPart(world::HModelSection* section, const shell::Matrix3& orientation);

world::StrategyBlock* FirePlayerGrenade(int32_t kind);
world::StrategyBlock* FirePlayerSkeeter();
world::StrategyBlock* FirePlayerPistolBolt();
world::StrategyBlock* FirePlayerPlasmaBolt(const player::DamageProfile& profile, int32_t power);
world::StrategyBlock* FirePlayerSpear();
void FirePlayerSpit();

// ---- Flames ----

void FirePlayerFlamethrower();
// One flame particle for every 546 units of frame time gathered in the caller's accumulator.
void EmitFlamethrowerParticles(const shell::Vector3& position, const shell::Vector3& offset,
                               const shell::Matrix3& orientation, int32_t fromPlayer, int32_t& accumulator);
void EmitFlameParticleBurst(const shell::Vector3& position, const shell::Matrix3& orientation);

// ---- Shared helpers ----

// Turns the flight off the surface: the block's Euler angles face the new direction; the cosine between
// the flight and the normal (-1.0 head on) is returned. The caller rebuilds the matrix.
int32_t ReflectProjectile(const shell::Vector3& velocity, const shell::Vector3& normal, world::DYNBLOCK* dynamics);
int32_t IsReboundObstacle(const world::StrategyBlock* block);
int32_t IsSceneryCollision(const world::StrategyBlock* block);
// Scenery that holds a spear, a mine or a flare: the landscape, or a module's own block without a morph.
bool IsFixedScenery(const world::StrategyBlock* block);
int32_t CanTriggerProximityMine(const world::StrategyBlock* block);
int32_t IsSentinel(const world::StrategyBlock* block);
// Turns the Euler angles towards the target by at most frame time >> shift per axis.
void SteerTowardsTarget(const shell::Vector3& position, const shell::Vector3& target, world::DYNBLOCK* dynamics,
                        int32_t shift);
// A grenade's actor: kinds 1 to 9, 11, 72, and ghosts of kinds 1 to 4 and 72.
bool IsGrenadeActor(const world::StrategyBlock* block);
// The matrix of the transposed Euler matrix, the forward row of which the straight flyers follow.
void RebuildMatrixFromEuler(world::DYNBLOCK* dynamics);

// The flares in flight; the particle reset at level start sets it back to 0.
int32_t FlareCount();
void ResetFlareCount();

// Registers the projectile kinds' hooks with the dispatch; at start-up.
void RegisterProjectileKinds();

// ---- What the families share (projectile_shared.cpp) ----
namespace detail {

// The launch steps 1 to 3: spawn with the display block's flag bit 0 (unless told not to), a
// special-effect block first for shapeless bolts (effectType >= 0), the light. Null on failure.
world::StrategyBlock* SpawnProjectile(int32_t kind, const shell::Vector3& position, bool keepModuleVisible,
                                      int32_t lightKind, int32_t effectType);
// Step 4: the dynamics block; the block is destroyed when none is free.
bool GiveDynamics(world::StrategyBlock* block, int32_t dynamicsTemplate);
// Step 5: zeroed behaviour data of the size; the block is destroyed without memory.
void* GiveData(world::StrategyBlock* block, size_t size);
template <class T>
T* GiveRecord(world::StrategyBlock* block) {
    void* memory = GiveData(block, sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}
// Step 6: position, previous position, orientations and Euler angles.
void PlaceAtLaunch(world::DYNBLOCK* dynamics, const shell::Vector3& position, const shell::Matrix3& orientation);
// Step 7: a further new name in a network game.
void RenameInNetworkGame(world::StrategyBlock* block);
// The forward row times the speed.
shell::Vector3 ForwardTimes(const shell::Matrix3& orientation, int32_t speed);
bool IsNetworkGame();
void RaiseFlareCount();
void LowerFlareCount();

// The direct hit: the statistics for the weapon, then the damage with the direction of arrival.
void DirectHit(world::StrategyBlock* projectile, world::StrategyBlock* obstacle, int32_t firedByPlayer,
               int32_t weaponId, int32_t ammoId, bool withDirection);
// The statistics hit of the player's weapon, when the block counts.
void CountStatisticsHit(world::StrategyBlock* obstacle, int32_t weaponId);
// The standard detonation: the area damage of the ammunition, the sound when inside a module, the
// network message and the destruction flag.
void Detonate(world::StrategyBlock* block, int32_t areaAmmoId, int32_t sound);
// The end without an explosion: the network message and the destruction flag.
void EndProjectile(world::StrategyBlock* block);
// Plays the explosion sound at the block's position with the static record (15000 and 150000).
void PlayExplosionSound(world::StrategyBlock* block, int32_t sound);
// The first collision report of the block's dynamics, or null.
world::CollisionReport* FirstContact(world::StrategyBlock* block);
shell::Vector3 BlockPosition(const world::StrategyBlock* block);
// A random pitch of -255..256.
int32_t RandomPitch();

// A Vrask or marine NPC is struck in its model's "chest" section when it has one (the direction from the
// chest to the projectile given to marines, and to Vrask when asked), an NPC without a display block not
// at all, any other block whole.
void StrikeChestOrBlock(world::StrategyBlock* projectile, world::StrategyBlock* hit,
                        const player::DamageProfile& profile, bool vraskDirection);
// The unit flight direction of a straight flyer (velocity and impulse); false when it has none.
bool FlightDirection(const world::DYNBLOCK* dynamics, shell::Vector3& out);
// Starts the looping hum when it is silent, else moves it, and starts it again when its channel has
// been taken by another sound.
void KeepHumPlaying(int32_t& hum, int32_t sound, const shell::Vector3& position);
void StopHum(int32_t& hum);
// The hierarchy of a model file the kind needs; null, with a line in the debug log, while the file is
// not loaded.
const world::SectionTemplate* FindProjectileModel(const char* rifName, const char* hierarchyName);
// The five damage words of a block (its int word, health, armour and the two flag words).
void WriteDamageWords(const world::StrategyBlock* block, shell::ByteWriter& w);
void ReadDamageWords(shell::ByteReader& r, int32_t (&words)[5]);
void RestoreDamageWords(world::StrategyBlock* block, const int32_t (&words)[5]);

// ---- Save layouts ----

// The model of the next type-5 block into the controller, shown by the display block when it has a root.
void LoadFollowingModel(world::StrategyBlock* block, world::HModelController* model);
// Reads an energy bolt block of the kind and launches the bolt again with its saved words (the launch
// sound plays again). Null when the block is not one of the kind's or the launch fails.
world::StrategyBlock* RestoreEnergyBolt(std::span<const uint8_t> saveBlock, int32_t kind);

// The simple projectile block: the header, the two data words and the dynamics block.
void SaveSimpleProjectileWords(world::StrategyBlock* block, int32_t word0, int32_t word1);
struct SimpleProjectileSave {
    world::StrategyBlockSaveHeader Header;
    int32_t Words[2] = {};
    world::DYNBLOCK* Dynamics = nullptr;  // points into the caller's storage
};
// Null when the block reads whole as a simple projectile block of the kind, else why not.
const char* ReadSimpleProjectileSave(std::span<const uint8_t> block, int32_t kind, SimpleProjectileSave& out,
                                     world::DYNBLOCK& dynamics);
// The restored dynamics block over the launched one (its report chain kept) and the saved name.
void RestoreDynamicsAndName(world::StrategyBlock* block, const world::DYNBLOCK& saved, const world::SBName& name);
// Reads a simple projectile block of the kind, launches the kind again at the saved position and
// orientation, and puts the two data words, the dynamics block and the name back. Null when the block
// is not one of the kind's or the launch fails.
using RelaunchFunction = world::StrategyBlock* (*)(const shell::Vector3& position, const shell::Matrix3& orientation);
world::StrategyBlock* RestoreSimpleProjectile(std::span<const uint8_t> saveBlock, int32_t kind, RelaunchFunction launch);

}  // namespace detail

}  // namespace kov::objects
