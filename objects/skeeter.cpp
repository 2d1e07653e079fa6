// The skeeter: a disc-shaped hunter that ricochets along, and once it has flown a second fires a bolt at
// every valid target it sees and blows itself up; and its bolts.
#include <cstdlib>

#include "net/net_ghosts.h"
#include "net/net_game_settings.h"
#include "net/object_messages.h"
#include "npc/ai_support.h"
#include "npc/vrask_npc.h"
#include "objects/explosions.h"
#include "objects/projectile_kinds.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/game_state.h"
#include "net/world_event_messages.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kSkeeterLife = 5 * kSeconds;
// Compared with the time left, not the time flown: 5 seconds of life minus 1 second of flight
// leaves 4.
constexpr int32_t kHuntingLife = 4 * kSeconds;  // after a second of flight
constexpr int32_t kSkeeterSpeed = 20000;
constexpr int32_t kSkeeterLightKind = 4;
constexpr int32_t kSparksPerFrame = 4;
constexpr int32_t kSkeeterHumSound = 187;
constexpr int32_t kSkeeterRicochetSound = 188;
constexpr int32_t kSelfDestructSound = 186;
constexpr int32_t kExplosionSound = 85;
constexpr int32_t kBoltAmmo = 60;
constexpr int32_t kExplosionAmmo = 61;
constexpr int32_t kSelfDestructAmmo = 62;
// ByteFlags[0]: it has gone off, so nothing sets it off again.
constexpr uint8_t kSkeeterGoneOff = 1;

SkeeterData* SkeeterDataOf(const StrategyBlock* block) {
    return ProjectileDataOf<SkeeterData>(block, kSkeeterKind);
}

// Ricochets off hard objects and scenery alike, at its full speed.
void Ricochet(StrategyBlock* skeeter, SkeeterData* data, const world::CollisionReport& contact) {
    world::DYNBLOCK* dyn = skeeter->DynPtr;
    // Kept before the reflection overwrites the velocity, because the sparks need the direction of
    // arrival.
    const shell::Vector3 incoming = dyn->LinVelocity;
    ReflectProjectile(dyn->LinVelocity, contact.ObstacleNormal, dyn);
    // Has to come before the matrix is rebuilt from these angles, so the rebuilt orientation
    // carries no z rotation.
    dyn->OrientEuler.z = 0;
    dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    MakeRicochetSparks(incoming, contact.ObstacleNormal, dyn->Position);
    const shell::Vector3 at = dyn->Position;
    sound::Sound_Play(kSkeeterRicochetSound, "dp", &at, detail::RandomPitch());
    data->Flags |= kSkeeterRicocheted;
    ++data->Bounces;
    RebuildMatrixFromEuler(dyn);
    // The final velocity is taken from the rebuilt orientation, not from the reflected vector, so
    // the speed is exactly kSkeeterSpeed after any number of bounces. The impulse is cleared so
    // that nothing left from before the bounce is added to it.
    dyn->LinVelocity = detail::ForwardTimes(dyn->OrientMat, kSkeeterSpeed);
    dyn->LinImpulse = {};
}

// Its blast (the self-destruct's or the explosion's): area damage, the sound inside a module, the
// messages and the destruction flag. A skeeter goes off once.
void GoOff(StrategyBlock* skeeter, SkeeterData* data, int32_t ammoId, int32_t sound) {
    if (data->ByteFlags[0] & kSkeeterGoneOff) return;
    // Set before any damage is dealt, so if the blast leads back here for the same skeeter, the
    // call returns at once instead of exploding again.
    data->ByteFlags[0] |= kSkeeterGoneOff;
    detail::StopHum(data->Hum);
    const player::AmmoTemplate* ammo = player::GetAmmoTemplate(ammoId);
    const player::DamageProfile* profile = player::GetDamageProfile(ammoId);
    const shell::Vector3 at = skeeter->DynPtr->Position;
    // A missing ammo template or damage profile costs only the damage; the sound, the messages and
    // the destruction below still happen.
    if (ammo != nullptr && profile != nullptr)
        player::CauseAreaDamage(skeeter, at, ammo->AreaRadius, profile, (ammo->AmmoFlags & player::kAmmoNoFallOff) != 0);
    if (skeeter->ContainingModule != nullptr) detail::PlayExplosionSound(skeeter, sound);
    if (detail::IsNetworkGame()) {
        net::AddNetMsg_LocalObjectDestroyed(skeeter);
        net::AddNetMsg_SpotOtherSound(sound, at, 1);
    }
    world::FlagStrategyBlockForDestruction(skeeter);
}

// Uses the line-of-sight test when both blocks are displayed. If either has no display block, it
// falls back to the coarser question of whether the target's module is visible from the skeeter's,
// and a skeeter outside every module sees nothing.
bool CanSeeTarget(StrategyBlock* skeeter, StrategyBlock* target) {
    if (skeeter->DisplayPtr != nullptr && target->DisplayPtr != nullptr)
        return npc::NPCCanSeeTarget(skeeter, target) != 0;
    return skeeter->ContainingModule != nullptr &&
           world::IsModuleVisibleFromModule(skeeter->ContainingModule, target->ContainingModule);
}

// One bolt at every valid target in sight; the number fired.
int32_t FireAtTargets(StrategyBlock* skeeter) {
    const shell::Vector3 from = skeeter->DynPtr->Position;
    const player::DamageProfile* profile = player::GetDamageProfile(kBoltAmmo);
    // Returning 0 also tells SkeeterBehaviour not to self-destruct, so the skeeter flies on until
    // it hits something or its life runs out.
    if (profile == nullptr) return 0;
    int32_t fired = 0;
    // Bolts made during the walk are no targets; the live count is read all the same.
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* target = table.entries[i];
        // The target's dynamics block is required here because the intercept calculation below
        // reads its position and velocity.
        if (target == skeeter || target->DynPtr == nullptr || !IsValidSkeeterTarget(target)) continue;
        // Kinds 1 and 66 stay targets even when reported dead; the other kinds are dropped.
        if (npc::IsTargetDead(target) && target->Kind != 1 && target->Kind != 66) continue;
        if (!CanSeeTarget(skeeter, target)) continue;
        shell::Vector3 aim;
        player::GetTargetingPointOfSB(target, aim);
        shell::Vector3 direction;
        // Leads a moving target where an intercept exists. Otherwise the bolt is aimed in a
        // straight line at the targeting point, which is used in that case only.
        if (!player::CalculateInterceptDirection(from, target->DynPtr->Position, target->DynPtr->LinVelocity,
                                                 shell::kFixedOne, direction)) {
            shell::MakeVectorDifference(aim, from, direction);
            shell::Normalise(direction);
        }
        // A zero vector has no direction to build an orientation from, so this target gets no
        // bolt.
        if (direction.x == 0 && direction.y == 0 && direction.z == 0) continue;
        shell::Matrix3 orientation;
        shell::MakeMatrixFromDirection(direction, orientation);
        // A bolt that cannot be made is skipped; the others still fly.
        if (LaunchSkeeterBolt(from, orientation, 0, *profile, shell::kFixedOne) != nullptr) ++fired;
    }
    return fired;
}

}  // namespace

// The last parameter is ignored. Returns null if the model, the block, its dynamics or its data
// record cannot be had; the model is looked up first, so a missing one costs no strategy block.
StrategyBlock* LaunchSkeeter(const shell::Vector3& position, const shell::Matrix3& orientation, int32_t) {
    const world::SectionTemplate* model = detail::FindProjectileModel("mdisk", "Mdisk");
    if (model == nullptr) return nullptr;
    StrategyBlock* block = detail::SpawnProjectile(kSkeeterKind, position, true, kSkeeterLightKind, -1);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    SkeeterData* data = detail::GiveRecord<SkeeterData>(block);
    if (data == nullptr) return nullptr;
    data->Life = kSkeeterLife;
    data->Hum = sound::kNoSound;
    data->LaunchPosition = position;
    // The model lives inside the data record, so the record must exist by now. It is created,
    // given its sequence and only then tied to the display block.
    world::CreateHModel(&data->Model, model);
    world::SetHModelSequence(&data->Model, 7, 33, kSeconds / 2);
    world::PROVEHMODEL(&data->Model, block->DisplayPtr);
    data->Model.ControllerFlags |= 0x4;
    // The display block now points into the skeeter's own record, which is why TearDownSkeeter
    // clears this pointer before the model is destroyed.
    block->DisplayPtr->ObHModel = &data->Model;
    world::DYNBLOCK* dyn = block->DynPtr;
    detail::PlaceAtLaunch(dyn, position, orientation);
    // Whoever fires it, it passes the player until its first ricochet.
    dyn->DynFlags |= world::kDynIgnoresPlayer;
    dyn->LinVelocity = detail::ForwardTimes(orientation, kSkeeterSpeed);
    detail::RenameInNetworkGame(block);
    return block;
}

// Decides by kind alone, apart from kind 4, where death and sleep are checked too. For other kinds
// FireAtTargets does its own death test, so a nonzero result does not mean that the target is
// alive.
int32_t IsValidSkeeterTarget(const StrategyBlock* block) {
    if (block == nullptr) return 0;
    switch (block->Kind) {
        case 1: case 66:
            // These two kinds are hunted only when the current game's species is not the marine.
            return world::GameState().Species != world::kSpeciesMarine ? 1 : 0;
        case 5: case 6: case 7: case 8: case 10: case 11:
            return 1;
        case 4: {
            // A dormant or awakening Vrask is no target yet.
            const npc::VraskData* vrask = npc::GetVraskData(block);
            // A Vrask with no data record counts as awake.
            const bool asleep = vrask != nullptr && (vrask->State == npc::kVraskDormant || vrask->State == npc::kVraskAwakening);
            return !npc::IsTargetDead(block) && !asleep ? 1 : 0;
        }
        // This kind stands in for something else, so the ghosted kind decides. Ghosted kind 1
        // depends on the game type: it is a target in types 0, 3 and 5, but not in type 1, for
        // example. Ghosted kinds 2, 3, 4 and 72 are targets in every game type.
        case 40: {
            const int32_t ghosted = net::GhostedKind(block);
            if (ghosted == 1) {
                const int32_t type = net::GetNetGameSettings().gameType;
                return type == 0 || type == 3 || type == 5 ? 1 : 0;
            }
            return ghosted == 2 || ghosted == 3 || ghosted == 4 || ghosted == 72 ? 1 : 0;
        }
        default:
            return 0;
    }
}

// Accepts vectors on the negative x side whose y is smaller in size than x, and with a negative y
// only if z is positive. So (-100, 50, 0) and (-100, -50, 10) pass, while (-100, -50, 0) and
// (-100, 100, 0) fail.
int32_t IsInSkeeterFieldOfView(const shell::Vector3& v) {
    // Widened because the absolute value of the lowest 32-bit integer does not fit in 32 bits.
    const int64_t x = v.x, y = v.y;
    return v.x < 0 && std::abs(y) < std::abs(x) && (v.y >= 0 || v.z > 0) ? 1 : 0;
}

void BounceSkeeter(StrategyBlock* skeeter, const world::CollisionReport& contact) {
    if (SkeeterData* data = SkeeterDataOf(skeeter); data != nullptr && skeeter->DynPtr != nullptr)
        Ricochet(skeeter, data, contact);
}

// One frame of flight: find the module, end an expired skeeter, answer a contact, then hum, spark
// and hunt. Three things set it off: life running out, hitting something it does not bounce from,
// and having fired at least one bolt.
void SkeeterBehaviour(StrategyBlock* block) {
    SkeeterData* data = SkeeterDataOf(block);
    if (data == nullptr || block->DynPtr == nullptr || (data->ByteFlags[0] & kSkeeterGoneOff)) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    const StrategyBlock* player = player::PlayerStrategyBlock();
    // Refreshed before anything else because GoOff plays its sound only inside a module and
    // CanSeeTarget may compare modules. The player's module is passed along with the position.
    block->ContainingModule =
        world::FindModuleContainingPoint(dyn->Position, player != nullptr ? player->ContainingModule : nullptr);
    // Life is tested here but reduced at the end, so the frame that uses up the last of it still
    // runs in full and the explosion comes on the next call.
    if (data->Life <= 0) {
        GoOff(block, data, kExplosionAmmo, kExplosionSound);
        return;
    }
    if (world::CollisionReport* contact = detail::FirstContact(block)) {
        StrategyBlock* hit = contact->ObstacleSBPtr;
        if (IsReboundObstacle(hit)) {
            Ricochet(block, data, *contact);
        } else if (IsSceneryCollision(hit)) {
            BounceSkeeter(block, *contact);
        } else {
            shell::Vector3 direction;
            // The damage call gets the flight direction in the struck object's own space. The
            // direct hit uses the bolt's damage profile, and the blast that follows uses the
            // explosion's.
            player::WorldVectorToObjectSpace(hit, dyn->LinVelocity, direction);
            player::CauseDamageToObject(hit, player::GetDamageProfile(kBoltAmmo), shell::kFixedOne, &direction);
            GoOff(block, data, kExplosionAmmo, kExplosionSound);
            return;
        }
    }
    detail::KeepHumPlaying(data->Hum, kSkeeterHumSound, dyn->Position);
    // Sparks come from the disc, so they stop once that section is no longer in the model.
    if (data->Model.RootSection != nullptr && world::GetSectionByName(data->Model.RootSection, "Mdisk") != nullptr) {
        for (int32_t i = 0; i < kSparksPerFrame; ++i) MakeSparkFromObject(block->DynPtr);
        data->ByteFlags[1] = 0;
    }
    // The test is strict. With frames of 1/16 second, life is exactly 4 seconds on the 17th call,
    // so hunting starts on the 18th. It is repeated on each later frame until a bolt is really
    // launched, and only then does the skeeter destroy itself.
    if (data->Life < kHuntingLife && FireAtTargets(block) > 0) GoOff(block, data, kSelfDestructAmmo, kSelfDestructSound);
    data->Life -= shell::FrameTime();
}

// Also stops the hum for a skeeter that is removed without having gone off. The display block is
// detached only if it still shows this model, so a model set by someone else is left alone.
void TearDownSkeeter(StrategyBlock* block) {
    SkeeterData* data = SkeeterDataOf(block);
    if (data == nullptr) return;
    detail::StopHum(data->Hum);
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &data->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&data->Model);
}

// The record is cast without a check of the kind, so this must be run on bolts only.
void SkeeterBoltBehaviour(StrategyBlock* block) {
    auto* data = static_cast<EnergyBoltData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    MakeSkeeterBoltTrail(dyn, 32);
    world::CollisionReport* contact = detail::FirstContact(block);
    // A contact outranks the lifetime: a bolt that expires in the same frame as it hits still
    // deals its damage.
    if (data->Life > 0 && contact == nullptr) {
        shell::Vector3 direction;
        // Turns the bolt along its path; without a usable flight direction it keeps the
        // orientation it had.
        if (detail::FlightDirection(dyn, direction)) shell::MakeOrientationFromDirection(direction, dyn->OrientMat);
        data->Life -= shell::FrameTime();
        return;
    }
    // Out of life with nothing hit: the bolt ends with no damage from this function.
    if (contact == nullptr) {
        detail::EndProjectile(block);
        return;
    }
    StrategyBlock* hit = contact->ObstacleSBPtr;
    // A contact without a strategy block has nothing to damage directly, but the area damage below
    // is still dealt around the point of impact, with Power as its radius.
    if (hit != nullptr) player::CauseDamageToObject(hit, &data->Profile, shell::kFixedOne, nullptr);
    if (detail::IsNetworkGame()) net::AddNetMsg_LocalObjectDestroyed(block);
    player::CauseAreaDamage(hit, dyn->Position, data->Power, &data->Profile, false);
    world::FlagStrategyBlockForDestruction(block);
}

// Builds a bare skeeter for LoadSkeeterBehaviour to fill in. Unlike LaunchSkeeter it sets no life,
// speed or model sequence, and it asks for light kind 0; the display block is linked to the still
// empty model so that the loaded one shows.
StrategyBlock* CreateSkeeterForLoad() {
    StrategyBlock* block = detail::SpawnProjectile(kSkeeterKind, {}, true, 0, -1);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    SkeeterData* data = detail::GiveRecord<SkeeterData>(block);
    if (data == nullptr) return nullptr;
    data->Hum = sound::kNoSound;
    block->DisplayPtr->ObHModel = &data->Model;
    return block;
}

void SaveSkeeterBehaviour(StrategyBlock* block) {
    const SkeeterData* data = SkeeterDataOf(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kSkeeterSaveSize, kSkeeterKind, block->Name);
    w.I32(data->Life);
    // Only the ricochet bit is written, and the loader applies the same mask.
    w.I32(data->Flags & kSkeeterRicocheted);
    w.I32(data->Bounces);
    detail::WriteDamageWords(block, w);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    // The finished block goes out before the model and the hum, which are saved after it.
    // LoadSkeeterBehaviour must take all of them back in exactly this order.
    world::AppendSaveBlock(w);
    world::SaveHModel(&data->Model);
    sound::Sound_Save(data->Hum);
}

// Reads and checks the whole block before creating anything, so a save with the wrong size or
// kind, or one that is cut short, leaves no half-made skeeter in the world.
void LoadSkeeterBehaviour(std::span<const uint8_t> saveBlock) {
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != kSkeeterSaveSize ||
        header.Kind != kSkeeterKind || saveBlock.size() < size_t{kSkeeterSaveSize})
        return;
    const int32_t life = r.I32();
    const int32_t flags = r.I32() & kSkeeterRicocheted;
    const int32_t bounces = r.I32();
    int32_t damage[5] = {};
    detail::ReadDamageWords(r, damage);
    world::DYNBLOCK dynamics;
    // The single Ok test at the end covers the earlier reads as well, so life, flags and bounces
    // are not used until it has passed.
    if (!world::ReadDynamicsBlockImage(r, dynamics) || !r.Ok()) return;
    StrategyBlock* block = CreateSkeeterForLoad();
    if (block == nullptr) return;
    // Not tested for null because CreateSkeeterForLoad returns a block only once its record is
    // attached.
    SkeeterData* data = SkeeterDataOf(block);
    data->Life = life;
    data->Flags = flags;
    data->Bounces = bounces;
    detail::RestoreDynamicsAndName(block, dynamics, header.Name);
    detail::RestoreDamageWords(block, damage);
    // Model first, then hum, matching the order in which they were saved.
    detail::LoadFollowingModel(block, &data->Model);
    sound::Sound_Load(data->Hum);
}

void LoadSkeeterBoltBehaviour(std::span<const uint8_t> block) {
    detail::RestoreEnergyBolt(block, kSkeeterBoltKind);
}

}  // namespace kov::objects
