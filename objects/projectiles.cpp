/*
 * Carries the steps that projectile kinds share: spawning the block, giving it dynamics and a
 * zeroed record, resolving hits and blasts, saving and restoring, steering, and choosing the
 * launch for an ammunition id. The launch steps destroy the block when they fail, so a launcher
 * must stop as soon as one returns null or false. A simple projectile is loaded by launching it
 * afresh and then writing the saved words, dynamics and name over the new block. The flare count
 * lives in one function-local state that the raise, lower and reset functions share.
 */
#include "objects/projectiles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frontend/statistics_counters.h"
#include "net/net_ghosts.h"
#include "net/object_messages.h"
#include "objects/sfx_blocks.h"
#include "player/inventory.h"
#include "player/marine_weapons.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/weapon_frame.h"
#include "render/lights.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "level/rif_library.h"
#include "shell/core/dx_log.h"
#include "world/hmodel_save.h"
#include "world/module.h"
#include "world/save_stream.h"
#include "shell/core/memory.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kNetGhostKind = 40;
constexpr int32_t kSentinelKind = 72;
constexpr int32_t kExplosionInnerRange = 15000;
constexpr int32_t kExplosionOuterRange = 150000;

struct ProjectileState {
    int32_t flareCount = 0;
};

ProjectileState& State() {
    static ProjectileState state;
    return state;
}

// Gives -1 for null and for a block that is no ghost, so callers can compare the result with kind
// numbers without testing first.
int32_t GhostedKindOf(const StrategyBlock* block) {
    return block != nullptr && block->Kind == kNetGhostKind ? net::GhostedKind(block) : -1;
}

}  // namespace

// ---- Counters ----

int32_t FlareCount() {
    return State().flareCount;
}

void ResetFlareCount() {
    State().flareCount = 0;
}

namespace detail {

void RaiseFlareCount() {
    ++State().flareCount;
}

void LowerFlareCount() {
    // The floor at zero matters after ResetFlareCount: a flare that outlives the reset and is
    // lowered later would otherwise drive the count negative.
    if (State().flareCount > 0) --State().flareCount;
}

// ---- Launch steps ----

bool IsNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// A negative effectType keeps the shape the spawn gave, while zero or more draws the projectile by
// an effect block; a lightKind of zero or less asks for no light. On null the caller has no block
// to go on with, so this result must be tested before the other launch steps.
StrategyBlock* SpawnProjectile(int32_t kind, const shell::Vector3& position, bool keepModuleVisible,
                               int32_t lightKind, int32_t effectType) {
    world::DisplayBlock* display = world::SpawnObjectOfKind(kind, position);
    if (display == nullptr || display->SBptr == nullptr) return nullptr;
    StrategyBlock* block = display->SBptr;
    if (keepModuleVisible) display->ObFlagsC |= world::kObFlagCKeepsModuleVisible;
    if (effectType >= 0) {
        // The shape index is cleared on both the display and the strategy block so that the two
        // agree that the effect stands in for a model.
        display->ObShapeIndex = 0;
        block->ShapeIndex = 0;
        SfxBlock* effect = AllocateSfxBlock();
        if (effect != nullptr) effect->SfxType = effectType;
        display->ObEffect = effect;
        // Without its effect block the projectile would have nothing to be drawn by, so the launch
        // is undone as a whole.
        if (display->ObEffect == nullptr) {
            world::DestroyStrategyBlock(block);
            return nullptr;
        }
    }
    // Without a free light the projectile flies unlit.
    if (lightKind > 0) render::AttachLightOfKind(display, lightKind);
    return block;
}

// When this returns false the block is already destroyed: the caller must neither touch it nor
// destroy it again.
bool GiveDynamics(StrategyBlock* block, int32_t dynamicsTemplate) {
    block->DynPtr = world::AllocateDynamicsBlock(dynamicsTemplate);
    if (block->DynPtr != nullptr) return true;
    world::DestroyStrategyBlock(block);
    return false;
}

// Gives the block a record of the asked size with every byte zero, so a launcher need only set the
// fields that start at something else. On null the block has been destroyed, as in GiveDynamics.
void* GiveData(StrategyBlock* block, size_t size) {
    void* memory = shell::AllocateMem(size);
    if (memory == nullptr) {
        world::DestroyStrategyBlock(block);
        return nullptr;
    }
    std::memset(memory, 0, size);
    block->BehaviourData = memory;
    return memory;
}

// The previous position and orientation are set equal to the current ones, so the first move
// starts from the launch point and not from whatever the template held. Matrix and Euler angles
// are written together because later code reads either.
void PlaceAtLaunch(world::DYNBLOCK* dynamics, const shell::Vector3& position, const shell::Matrix3& orientation) {
    dynamics->Position = position;
    dynamics->PrevPosition = position;
    dynamics->OrientMat = orientation;
    dynamics->PrevOrientMat = orientation;
    shell::MatrixToEuler(orientation, dynamics->OrientEuler);
    dynamics->PrevOrientEuler = dynamics->OrientEuler;
}

void RenameInNetworkGame(StrategyBlock* block) {
    if (IsNetworkGame()) world::AssignNewSBName(block);
}

// Scales the third row of the matrix, which is forward. A forward of (0, 0, kFixedOne) and a speed
// of 1000 give (0, 0, 1000).
shell::Vector3 ForwardTimes(const shell::Matrix3& m, int32_t speed) {
    return {shell::MultiplyFixed(m.m31, speed), shell::MultiplyFixed(m.m32, speed),
            shell::MultiplyFixed(m.m33, speed)};
}

// ---- Contacts and endings ----

world::CollisionReport* FirstContact(StrategyBlock* block) {
    return block->DynPtr != nullptr ? block->DynPtr->CollisionReports : nullptr;
}

// The dynamics' position takes precedence over the display's; a block with neither yields a
// default vector.
shell::Vector3 BlockPosition(const StrategyBlock* block) {
    if (block->DynPtr != nullptr) return block->DynPtr->Position;
    if (block->DisplayPtr != nullptr) return block->DisplayPtr->ObWorld;
    return {};
}

int32_t RandomPitch() {
    // The mask gives 0 to 511, so the pitch runs from -255 to 256.
    return (shell::FastRandom() & 511) - 255;
}

void CountStatisticsHit(StrategyBlock* obstacle, int32_t weaponId) {
    if (!player::CountsAsStatisticsHit(obstacle)) return;
    // A weapon that sits in no slot gives a negative index and has no counter to raise.
    const int32_t slot = player::GetWeaponSlotIndex(weaponId);
    if (slot >= 0) frontend::AddShotsHit(slot, 1);
}

// Handles a contact that may have struck no block at all, in which case nothing happens. The
// statistics are counted before the damage is dealt, so the obstacle is judged as it stood when it
// was struck. With a direction asked for, the flight velocity is turned into the obstacle's own
// space first.
void DirectHit(StrategyBlock* projectile, StrategyBlock* obstacle, int32_t firedByPlayer, int32_t weaponId,
               int32_t ammoId, bool withDirection) {
    if (obstacle == nullptr) return;
    if (firedByPlayer) CountStatisticsHit(obstacle, weaponId);
    shell::Vector3 direction;
    if (withDirection && projectile->DynPtr != nullptr)
        player::WorldVectorToObjectSpace(obstacle, projectile->DynPtr->LinVelocity, direction);
    player::CauseDamageToObject(obstacle, player::GetDamageProfile(ammoId), shell::kFixedOne,
                                withDirection ? &direction : nullptr);
}

void PlayExplosionSound(StrategyBlock* block, int32_t sound) {
    static sound::Sound3DRecord record;
    // The record is static, so it is cleared on each call to keep settings of an earlier explosion
    // from carrying over.
    record = sound::Sound3DRecord{};
    record.position = BlockPosition(block);
    record.inner_range = kExplosionInnerRange;
    record.outer_range = kExplosionOuterRange;
    sound::Sound_Play(sound, "n", &record);
}

// Deals the area damage, plays the sound and ends the projectile, in that order, because the first
// two still read the block's position and module. If the ammunition or its damage profile is not
// found, the damage is skipped but the sound and the ending still follow.
void Detonate(StrategyBlock* block, int32_t areaAmmoId, int32_t sound) {
    const player::AmmoTemplate* ammo = player::GetAmmoTemplate(areaAmmoId);
    const player::DamageProfile* profile = player::GetDamageProfile(areaAmmoId);
    if (ammo != nullptr && profile != nullptr) {
        player::CauseAreaDamage(block, BlockPosition(block), ammo->AreaRadius, profile,
                                (ammo->AmmoFlags & player::kAmmoNoFallOff) != 0);
    }
    // Outside every module the blast is silent.
    if (block->ContainingModule != nullptr) PlayExplosionSound(block, sound);
    EndProjectile(block);
}

// In a network game the destruction message is made from the block before it is flagged. The block
// is flagged for destruction here, not destroyed on the spot.
void EndProjectile(StrategyBlock* block) {
    if (IsNetworkGame()) net::AddNetMsg_LocalObjectDestroyed(block);
    world::FlagStrategyBlockForDestruction(block);
}

// Meant to be called repeatedly with the same handle, which Sound_Play receives by address. The
// first call starts the sound and later ones move it along with the projectile.
void KeepHumPlaying(int32_t& hum, int32_t sound, const shell::Vector3& position) {
    if (hum == sound::kNoSound) {
        sound::Sound_Play(sound, "del", &position, &hum);
        return;
    }
    sound::Sound_UpdatePosition(hum, &position);
    const sound::SoundChannel* channel = sound::GetSoundChannel(hum);
    // A handle alone does not show that the wanted sound is playing: a missing channel, or one
    // that holds another sound index, leads to a fresh start through the same handle.
    if (channel == nullptr || channel->soundIndex != sound) {
        sound::Sound_Stop(hum);
        sound::Sound_Play(sound, "del", &position, &hum);
    }
}

void StopHum(int32_t& hum) {
    if (hum != sound::kNoSound) sound::Sound_Stop(hum);
}

// A missing hierarchy is logged with both names and comes back as null, which the caller must take
// as the end of the launch.
const world::SectionTemplate* FindProjectileModel(const char* rifName, const char* hierarchyName) {
    const world::SectionTemplate* root = level::FindNamedHierarchy(rifName, hierarchyName);
    if (root == nullptr) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("No hierarchy %s in %s: the projectile is not launched", hierarchyName, rifName);
    }
    return root;
}

// The order of these five words is a file layout: RestoreDamageWords takes them back by index, so
// a change here must be made there too.
void WriteDamageWords(const StrategyBlock* block, shell::ByteWriter& w) {
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.I32(block->BehaviourWord2);
    w.U32(block->DamageFlags);
}

// The words go into an array and not straight into a block, so a loader can read them before the
// block exists. A short read is not reported here; the caller has to ask the reader.
void ReadDamageWords(shell::ByteReader& r, int32_t (&words)[5]) {
    for (int32_t& word : words) word = r.I32();
}

void RestoreDamageWords(StrategyBlock* block, const int32_t (&words)[5]) {
    block->BehaviourWord1 = words[0];
    block->Health = words[1];
    block->Armour = words[2];
    block->BehaviourWord2 = words[3];
    block->DamageFlags = static_cast<uint32_t>(words[4]);
}

// ---- Save layouts ----

void SaveSimpleProjectileWords(StrategyBlock* block, int32_t word0, int32_t word1) {
    // A block without dynamics has no position to save and leaves no entry in the save.
    if (block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    // Header, two words, then the dynamics image: ReadSimpleProjectileSave reads them back in this
    // order, and the header's size must match its check.
    world::WriteStrategyBlockSaveHeader(w, kSimpleProjectileSaveSize, block->Kind, block->Name);
    w.I32(word0);
    w.I32(word1);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
}

// Returns null when the save is good and otherwise a text naming the fault, so a non-null result
// means failure. On success out.Dynamics points at the caller's own dynamics, which must therefore
// live as long as out is used.
const char* ReadSimpleProjectileSave(std::span<const uint8_t> block, int32_t kind, SimpleProjectileSave& out,
                                     world::DYNBLOCK& dynamics) {
    shell::ByteReader r(block);
    if (!world::ReadStrategyBlockSaveHeader(r, out.Header)) return "a projectile's block cut short";
    // Both sizes are tested: the header must state the exact size, and the bytes handed over must
    // be at least that many.
    if (out.Header.Size != kSimpleProjectileSaveSize || block.size() < size_t{kSimpleProjectileSaveSize})
        return "a projectile's block of another size";
    if (out.Header.Kind != kind) return "a projectile's block of another kind";
    out.Words[0] = r.I32();
    out.Words[1] = r.I32();
    if (!world::ReadDynamicsBlockImage(r, dynamics) || !r.Ok()) return "a projectile's block cut short";
    out.Dynamics = &dynamics;
    return nullptr;
}

void RestoreDynamicsAndName(StrategyBlock* block, const world::DYNBLOCK& saved, const world::SBName& name) {
    // The copy below replaces the whole struct, so the live block's own contact list is held aside
    // and put back; otherwise it would be overwritten by the saved image's pointer. The block must
    // already have dynamics.
    world::CollisionReport* reports = block->DynPtr->CollisionReports;
    *block->DynPtr = saved;
    block->DynPtr->CollisionReports = reports;
    // Links by name (a disc's target, a peer's ghost) find the projectile again after a load; a name some
    // other block already carries is not taken, as two blocks never share one.
    if (!name.IsNull() && world::FindStrategyBlockByName(&name) == nullptr) block->Name = name;
}

void LoadFollowingModel(StrategyBlock* block, world::HModelController* model) {
    // This takes whichever save block comes next in the stream, so it must be called at the point
    // where the model's block follows the projectile's. An empty result leaves the model as the
    // launch made it.
    const std::span<const uint8_t> saved = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!saved.empty()) world::LoadHModel(saved, model);
    // A controller without a root section is not hung on the display, which then has no
    // hierarchical model.
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = model->RootSection != nullptr ? model : nullptr;
}

StrategyBlock* RestoreSimpleProjectile(std::span<const uint8_t> saveBlock, int32_t kind, RelaunchFunction launch) {
    SimpleProjectileSave saved;
    world::DYNBLOCK dynamics;
    if (ReadSimpleProjectileSave(saveBlock, kind, saved, dynamics) != nullptr) return nullptr;
    // The usual launch builds everything a save does not hold, such as display and effects; what
    // it set in the words and dynamics is then replaced.
    StrategyBlock* block = launch(dynamics.Position, dynamics.OrientMat);
    if (block == nullptr || block->BehaviourData == nullptr) return nullptr;
    // The record is treated as starting with two 32-bit words, so this serves only kinds whose
    // record begins that way.
    auto* words = static_cast<int32_t*>(block->BehaviourData);
    words[0] = saved.Words[0];
    words[1] = saved.Words[1];
    RestoreDynamicsAndName(block, dynamics, saved.Header.Name);
    return block;
}

}  // namespace detail

// ---- Shared helpers ----

int32_t ReflectProjectile(const shell::Vector3& velocity, const shell::Vector3& normal, world::DYNBLOCK* dynamics) {
    shell::Vector3 d = velocity;
    shell::Normalise(d);
    int32_t dot = shell::DotProduct(d, normal);
    shell::Vector3 out = d;
    if (dot > 0) {
        // The dynamics already turned the flight off the surface this move: it arrived as its mirror,
        // and leaves as it goes now.
        dot = -dot;
    } else {
        // This is d - 2(d.n)n. A flight of (0, -1, 0) onto a normal of (0, 1, 0) has a dot of -1,
        // so k is 2 and the flight leaves as (0, 1, 0).
        const int32_t k = -2 * dot;
        out = {d.x + shell::MultiplyFixed(k, normal.x), d.y + shell::MultiplyFixed(k, normal.y),
               d.z + shell::MultiplyFixed(k, normal.z)};
    }
    shell::Normalise(out);
    // A block at rest has no flight to turn: it keeps facing as it did.
    if (dynamics != nullptr && (out.x != 0 || out.y != 0 || out.z != 0)) {
        // Only the Euler angles are turned here; OrientMat keeps the old facing until
        // RebuildMatrixFromEuler is called.
        shell::Matrix3 m;
        shell::MakeOrientationFromDirection(out, m);
        shell::MatrixToEuler(m, dynamics->OrientEuler);
    }
    // Zero or negative on both paths: near zero for a grazing contact, near -kFixedOne for a
    // head-on one when the normal has unit length.
    return dot;
}

void RebuildMatrixFromEuler(world::DYNBLOCK* dynamics) {
    // The angles give the transpose of the matrix the dynamics keep, so it is turned over in
    // place; without that, the third row would not be forward.
    shell::CreateEulerMatrix(dynamics->OrientEuler, dynamics->OrientMat);
    shell::TransposeMatrix(dynamics->OrientMat);
}

// Decides by kind whether an obstacle makes a projectile rebound. Null gives 0, so a contact
// without a block has to be handled by the caller. Of the ghosts, just those standing for kind 34
// or a Sentinel count, a shorter list than for local blocks.
int32_t IsReboundObstacle(const StrategyBlock* block) {
    if (block == nullptr) return 0;
    switch (block->Kind) {
        case 12: case 13: case 14: case 16: case 17: case 18:
        case 34: case 46: case 54: case kSentinelKind:
            return 1;
        case 39: {
            // Kind 39 depends on its state: the second word of its record must be set, and a
            // missing record counts as not set.
            const auto* words = static_cast<const int32_t*>(block->BehaviourData);
            return words != nullptr && words[1] != 0 ? 1 : 0;
        }
        case kNetGhostKind: {
            const int32_t ghosted = GhostedKindOf(block);
            return ghosted == 34 || ghosted == kSentinelKind ? 1 : 0;
        }
        default:
            return 0;
    }
}

int32_t IsSceneryCollision(const StrategyBlock* block) {
    if (block == nullptr) return 1;
    // A block is scenery when its display is the very display of the module that owns it; an
    // object merely standing in a module has a display of its own. A contact with no block counts
    // as scenery above.
    return block->DisplayPtr != nullptr && block->DisplayPtr->ObOwnerModule != nullptr &&
                   block->DisplayPtr->ObOwnerModule->DisplayPtr == block->DisplayPtr
               ? 1
               : 0;
}

bool IsFixedScenery(const StrategyBlock* block) {
    if (block == nullptr) return true;
    if (!IsSceneryCollision(block)) return false;
    // A morph controller on either the strategy block or the display means the shape can change,
    // so the surface is not fixed. The display pointer needs no test, since IsSceneryCollision has
    // already required it.
    return block->MorphCtrl == nullptr && block->DisplayPtr->ObMorphCtrl == nullptr;
}

int32_t CanTriggerProximityMine(const StrategyBlock* block) {
    if (block == nullptr) return 0;
    // Local kinds 1 to 9 count, but among ghosts just 1 to 4 and the Sentinel, so a ghost of kind
    // 7 does not set a mine off while a local block of that kind does.
    if ((block->Kind >= 1 && block->Kind <= 9) || block->Kind == kSentinelKind) return 1;
    const int32_t ghosted = GhostedKindOf(block);
    return (ghosted >= 1 && ghosted <= 4) || ghosted == kSentinelKind ? 1 : 0;
}

bool IsGrenadeActor(const StrategyBlock* block) {
    if (block == nullptr) return false;
    const int32_t k = block->Kind;
    // The same set as for proximity mines with kind 11 added; the ghosted kinds are identical.
    if ((k >= 1 && k <= 9) || k == 11 || k == kSentinelKind) return true;
    const int32_t ghosted = GhostedKindOf(block);
    return (ghosted >= 1 && ghosted <= 4) || ghosted == kSentinelKind;
}

int32_t IsSentinel(const StrategyBlock* block) {
    if (block == nullptr) return 0;
    return block->Kind == kSentinelKind || GhostedKindOf(block) == kSentinelKind ? 1 : 0;
}

namespace {

// Moves the angle towards the wanted one by at most the step, the shorter way round.
int32_t TurnAngleTowards(int32_t current, int32_t wanted, int32_t step) {
    const int32_t difference = current - wanted;
    if (std::abs(difference) < step) return wanted & shell::kAngleMask;
    // A full turn is 4096, so a difference beyond 2048 is shorter the other way. From 4000 towards
    // 100 the difference is 3900, so the angle rises, and a step of 50 gives 4050; from 100
    // towards 4000 it falls to 50.
    const bool down = (difference >= 1 && difference <= 2047) || difference < -2048;
    return (down ? current - step : current + step) & shell::kAngleMask;
}

}  // namespace

void SteerTowardsTarget(const shell::Vector3& position, const shell::Vector3& target, world::DYNBLOCK* dynamics,
                        int32_t shift) {
    // The step follows the frame time, so the turning rate does not hang on the frame rate, and
    // each extra shift halves it: a frame time of 2048 with a shift of 5 allows 64 angle units.
    // Just the Euler angles are changed, so the matrix must be rebuilt afterwards.
    const int32_t step = shell::FrameTime() >> shift;
    int64_t dx = static_cast<int64_t>(target.x) - position.x;
    int64_t dz = static_cast<int64_t>(target.z) - position.z;
    // Taken the opposite way round from dx and dz, so a target with a smaller y gives a positive
    // pitch.
    int64_t dy = static_cast<int64_t>(position.y) - target.y;
    shell::EulerAngles& e = dynamics->OrientEuler;
    e.y = TurnAngleTowards(e.y, shell::ArcTan(static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                                                        static_cast<int32_t>(std::clamp<int64_t>(dz, INT32_MIN, INT32_MAX))),
                                step);
    // Halving all three together keeps their ratios, and so the angle, while making the squares
    // fit. At the limit the sum is 2 * 16384 * 16384 = 536870912, which a 32-bit integer holds.
    while (dx < -16384 || dx > 16384 || dz < -16384 || dz > 16384) {
        dx /= 2;
        dz /= 2;
        dy /= 2;
    }
    const int32_t horizontal = shell::SquareRoot32(static_cast<int32_t>(dx * dx + dz * dz));
    // The loop tests dx and dz alone, so with a target nearly straight above or below dy can still
    // be too large for 32 bits.
    dy = std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX);
    e.x = TurnAngleTowards(e.x, shell::ArcTan(static_cast<int32_t>(dy), horizontal), step);
}

// ---- The player's launch points ----

void GetPlayerLaunchPoint(shell::Vector3& v) {
    // Takes v as an offset from the weapon model, already turned into world axes, and replaces it
    // with a world position. That position lies a quarter of the way from the view to the offset
    // point: view 0, weapon 400 and offset 200 give 150. The sums are 64-bit, so distant
    // coordinates do not overflow.
    const shell::Vector3 view = render::MainViewPosition();
    const shell::Vector3 weapon = player::GetPlayerWeaponFrame().ModelPosition;
    auto axis = [](int32_t viewAxis, int32_t weaponAxis, int32_t offset) {
        const int64_t toPoint = static_cast<int64_t>(weaponAxis) + offset - viewAxis;
        return static_cast<int32_t>(viewAxis + toPoint / 4);
    };
    v = {axis(view.x, weapon.x, v.x), axis(view.y, weapon.y, v.y), axis(view.z, weapon.z, v.z)};
}

void GetDirectionToAimPoint(shell::Vector3& out, const shell::Vector3& from) {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    shell::MakeVectorDifference(frame.AimPoint, from, out);
    shell::Normalise(out);
    // A launch point on the aim point itself has no direction to it: the shot goes along the weapon.
    if (out.x == 0 && out.y == 0 && out.z == 0) {
        out = {frame.ModelOrientation.m31, frame.ModelOrientation.m32, frame.ModelOrientation.m33};
        shell::Normalise(out);
        // Even an all-zero orientation yields a direction, so callers can build a matrix from the
        // result without testing for zero.
        if (out.x == 0 && out.y == 0 && out.z == 0) out = {0, 0, shell::kFixedOne};
    }
}

namespace {

// The muzzle offset turned by the weapon model's orientation, through the launch point.
shell::Vector3 MuzzleLaunchPoint(const player::PlayerWeaponFrame& frame) {
    shell::Vector3 v = frame.MuzzleOffset;
    // The turn must come before GetPlayerLaunchPoint, which adds the offset to world coordinates
    // as it stands.
    shell::RotateVector(v, frame.ModelOrientation);
    GetPlayerLaunchPoint(v);
    return v;
}

}  // namespace

StrategyBlock* FirePlayerGrenade(int32_t kind) {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    return LaunchGrenadeOfKind(kind, MuzzleLaunchPoint(frame), frame.ModelOrientation, 1);
}

StrategyBlock* FirePlayerSkeeter() {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    return LaunchSkeeter(MuzzleLaunchPoint(frame), frame.ModelOrientation, 1);
}

StrategyBlock* FirePlayerPistolBolt() {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    shell::Vector3 v;
    // GetPlayerLaunchPoint wants an offset, so the section's world position is first made relative
    // to the view. With a frame built from the view the difference is zero and the bolt starts at
    // the view itself.
    shell::MakeVectorDifference(frame.MuzzleSectionPosition, render::MainViewPosition(), v);
    GetPlayerLaunchPoint(v);
    return LaunchPistolBolt(v, frame.ModelOrientation, 1);
}

StrategyBlock* FirePlayerPlasmaBolt(const player::DamageProfile& profile, int32_t power) {
    shell::Matrix3 view = render::MainViewMatrix();
    shell::TransposeMatrix(view);
    // The bolt starts 300 units along the view's negative x axis and ignores the weapon model's
    // position. It is therefore aimed from there at the aim point; flying parallel to the view it
    // would pass 300 units to the side.
    shell::Vector3 start{-300, 0, 0};
    shell::RotateVector(start, view);
    shell::AddVector(render::MainViewPosition(), start);
    shell::Vector3 direction;
    GetDirectionToAimPoint(direction, start);
    shell::Matrix3 orientation;
    shell::MakeOrientationFromDirection(direction, orientation);
    return LaunchPlasmaBolt(start, orientation, 1, profile, power);
}

namespace {

void FireLoadedGrenade() {
    // Ammunition id 6 stands for the launcher as a whole, and what it holds decides the kind
    // launched. Any other loaded id fires nothing.
    switch (player::GetGrenadeLauncherState().LoadedAmmo) {
        case 6: FirePlayerGrenade(kGrenadeKind); break;
        case 9: FirePlayerGrenade(kFlareKind); break;
        case 10: FirePlayerGrenade(kClusterGrenadeKind); break;
        case 11: FirePlayerGrenade(kProximityMineKind); break;
        default: break;
    }
}

}  // namespace

// Maps an ammunition id to its launch. Ids not listed do nothing, and the launched blocks are not
// handed back, so the caller gets no sign of a launch that failed.
void FirePlayerProjectile(int32_t ammoId) {
    switch (ammoId) {
        case 3:
            FirePlayerFlamethrower();
            break;
        case 5: {
            const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
            LaunchRocket(MuzzleLaunchPoint(frame), frame.ModelOrientation, 1);
            break;
        }
        case 6:
            FireLoadedGrenade();
            break;
        case 8:
            LaunchPulseGrenade();
            break;
        case 15:
            FirePlayerPistolBolt();
            break;
        case 16:
            FirePlayerSpear();
            break;
        case 17:
            // The profile is passed on by reference, so a missing one has to be caught here; the
            // shot is then left out. This path fires at a power of kFixedOne.
            if (const player::DamageProfile* profile = player::GetDamageProfile(17))
                FirePlayerPlasmaBolt(*profile, shell::kFixedOne);
            break;
        case 21:
            FirePlayerSpit();
            break;
        case 60:
            FirePlayerSkeeter();
            break;
        default:
            break;
    }
}

}  // namespace kov::objects
