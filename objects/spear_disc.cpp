// The speargun's spear, which sticks in walls, and the Zharkrin player's thrown disc, which flies at a
// target, ricochets off hard objects, turns back to its thrower and is caught or left lying.
#include <cstring>

#include "objects/explosions.h"
#include "objects/projectile_kinds.h"
#include "objects/thrown_disc.h"
#include "objects/trails.h"
#include "player/inventory.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_frame.h"
#include "player/zharkrin_weapons.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "npc/ai_support.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

// Flight time of a spear that hits nothing. Sticking in a wall replaces what is left of it with
// kSpearStuckLife.
constexpr int32_t kSpearLife = 5 * kSeconds;
constexpr int32_t kSpearStuckLife = 20 * kSeconds;
constexpr int32_t kSpearSpeed = 200000;
// Negative because it scales the weapon's forward direction: the impulse pushes the shooter
// backwards.
constexpr int32_t kSpearRecoil = -8000;
constexpr int32_t kSpearExtent = 10;
constexpr int32_t kSpearMass = 1000;
constexpr int32_t kSpearStickSound = 89;

constexpr int32_t kDiscSpeed = 30000;
constexpr int32_t kDiscTargetLife = 10 * kSeconds;
constexpr int32_t kDiscBlindLife = kSeconds;
// Life runs on below zero down to this. A disc sent home starts again at 10 seconds, so it has
// about 20 seconds of flight before it is removed.
constexpr int32_t kDiscEndLife = -10 * kSeconds;
constexpr int32_t kDiscCloseAimDistance = 1400;
constexpr int32_t kDiscPickUpRange = 600;
// Tested before the count goes up, so counts 0 to 10 still ricochet and the twelfth hard contact
// stops the disc.
constexpr int32_t kDiscMaxBounces = 10;
// Fixed point, with 65536 as one: -0.7071 * 65536 is about -46340. A cosine below it means an
// impact within 45 degrees of straight on.
constexpr int32_t kDiscHeadOn = -46340;  // the cosine of 135 degrees
constexpr int32_t kDiscHumSound = 131;
constexpr int32_t kDiscHitSound = 132;
constexpr int32_t kDiscRicochetSound = 133;
constexpr int32_t kDiscCatchSound = 134;
constexpr int32_t kDiscCatchStoppedSound = 135;
constexpr int32_t kDiscStopSound = 145;
constexpr int32_t kDiscAmmo = 18;

// Gives null both when there is no player status and when no slot holds the disc weapon; callers
// must handle both.
player::PlayerWeaponSlot* DiscSlot() {
    player::PlayerStatus* status = player::PlayerStatusPtr();
    if (status == nullptr) return nullptr;
    for (player::PlayerWeaponSlot& slot : status->WeaponSlot)
        if (slot.WeaponId == player::kWeaponDisc) return &slot;
    return nullptr;
}

ThrownDiscData* DiscData(const StrategyBlock* block) {
    return ProjectileDataOf<ThrownDiscData>(block, kThrownDiscKind);
}

// A null target clears the handle. The flight code reads a null Target.Block as "no target", which
// is what lets a disc be sent home.
void SetDiscTarget(ThrownDiscData* data, StrategyBlock* target) {
    if (target != nullptr) {
        world::SetSBHandle(&data->Target, target);
    } else {
        world::ClearSBHandle(&data->Target);
    }
}

// The handle is checked for validity before its block is compared, so a stale handle never counts
// as aiming at the player.
bool DiscTargetsPlayer(const ThrownDiscData* data) {
    const StrategyBlock* player = player::PlayerStrategyBlock();
    return player != nullptr && world::IsSBHandleValid(&data->Target) && data->Target.Block == player;
}

// The disc turns back to its thrower.
void ReturnDisc(ThrownDiscData* data) {
    // With no player block this clears the target instead, and the disc flies straight on. Life is
    // refilled either way.
    SetDiscTarget(data, player::PlayerStrategyBlock());
    data->Life = kDiscTargetLife;
}

void MakeDiscDamageBlock(StrategyBlock* block) {
    block->Health = 100 * shell::kFixedOne;
    block->Armour = 100 * shell::kFixedOne;
    // The low five flag bits are cleared first, so only the indestructible resistance remains of
    // them; the higher bits are kept.
    block->DamageFlags = (block->DamageFlags & ~0x1Fu) | player::kResistIndestructible;
}

// PrimaryRounds is fixed point while PrimarySpare counts whole discs. With both at zero, a catch
// stores 65536 rounds and a pick-up stores 1 spare, and the disc weapon is selected. With one
// round already held, either way adds just 1 spare and leaves the selection alone.
void CreditDiscSlot(player::PlayerWeaponSlot* slot, bool toMagazine) {
    if (slot->PrimaryRounds == 0 && slot->PrimarySpare == 0) {
        if (toMagazine) {
            slot->PrimaryRounds = shell::kFixedOne;
        } else {
            slot->PrimarySpare = 1;
        }
        player::SelectDiscWeapon(player::PlayerStatusPtr());
    } else {
        slot->PrimarySpare += 1;
    }
}

void PlayAtBlock(int32_t sound, const StrategyBlock* block) {
    const shell::Vector3 at = detail::BlockPosition(block);
    sound::Sound_Play(sound, "dp", &at, detail::RandomPitch());
}

}  // namespace

// ---- The spear ----

StrategyBlock* FirePlayerSpear() {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    StrategyBlock* block = detail::SpawnProjectile(kSpearKind, frame.MuzzleSectionPosition, false, 0, -1);
    if (block == nullptr) return nullptr;
    block->DisplayPtr->ObExtents = {kSpearExtent, -kSpearExtent, kSpearExtent, -kSpearExtent, kSpearExtent, -kSpearExtent};
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    SpearData* data = detail::GiveRecord<SpearData>(block);
    if (data == nullptr) return nullptr;
    data->Life = kSpearLife;
    shell::Vector3 at;
    // The launch point begins as the muzzle's offset from the view, and GetPlayerLaunchPoint then
    // works on it in place.
    shell::MakeVectorDifference(frame.MuzzleSectionPosition, render::MainViewPosition(), at);
    GetPlayerLaunchPoint(at);
    world::DYNBLOCK* dyn = block->DynPtr;
    detail::PlaceAtLaunch(dyn, at, frame.ModelOrientation);
    // Set after PlaceAtLaunch so that the muzzle stands as the previous position, even where the
    // launch point differs from it. A spear that sticks sprays its particles from PrevPosition.
    dyn->PrevPosition = frame.MuzzleSectionPosition;
    shell::Vector3 direction;
    // Aims from the position the spear was really placed at, so PlaceAtLaunch has to come first.
    GetDirectionToAimPoint(direction, dyn->Position);
    dyn->LinVelocity = {shell::MultiplyFixed(direction.x, kSpearSpeed), shell::MultiplyFixed(direction.y, kSpearSpeed),
                        shell::MultiplyFixed(direction.z, kSpearSpeed)};
    if (StrategyBlock* player = player::PlayerStrategyBlock(); player != nullptr && player->DynPtr != nullptr)
        shell::AddVector(detail::ForwardTimes(frame.ModelOrientation, kSpearRecoil), player->DynPtr->LinImpulse);
    dyn->Mass = kSpearMass;
    detail::RenameInNetworkGame(block);
    return block;
}

// Runs once a frame in one of two states. In flight it waits for a contact or for Life to run out;
// once stuck it only holds still and counts down to its removal.
void SpearBehaviour(StrategyBlock* block) {
    auto* data = static_cast<SpearData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    const int32_t ft = shell::FrameTime();
    if (data->Flags & kSpearIsStuck) {
        dyn->LinVelocity = {};
        dyn->LinImpulse = {};
        data->Life -= ft;
        if (data->Life <= 0) detail::EndProjectile(block);
        return;
    }
    // Only the first contact counts, since it either sticks the spear or ends it.
    world::CollisionReport* contact = detail::FirstContact(block);
    if (contact == nullptr) {
        // Life is tested before it is reduced, so a spear whose time runs out is removed on the
        // next frame without a contact, not on the same one.
        if (data->Life > 0) {
            data->Life -= ft;
        } else {
            detail::EndProjectile(block);
        }
        return;
    }
    // The speed along the surface normal, used again below as a divisor. At zero the spear moves
    // parallel to the surface and its path has no single crossing with the plane, so it takes the
    // ending path at the bottom instead of sticking.
    const int32_t b = shell::DotProduct(dyn->LinVelocity, contact->ObstacleNormal);
    if (IsFixedScenery(contact->ObstacleSBPtr) && b != 0) {
        const shell::Vector3 at = dyn->Position;
        sound::Sound_Play(kSpearStickSound, "d", &at);
        data->Life = kSpearStuckLife;
        data->Flags |= kSpearIsStuck;
        dyn->DynFlags &= ~world::kDynGravity;
        // A stuck spear takes no further part in collisions, so it makes no new contacts while it
        // waits out its time.
        dyn->DynamicsType = world::kDynamicsNoCollision;
        // Onto the contact plane along the flight.
        shell::Vector3 toPoint;
        shell::MakeVectorDifference(contact->ObstaclePoint, dyn->Position, toPoint);
        // Solves normal · (position + t * velocity - contact point) = 0 for t. Take a plane at z =
        // 1000 with normal -z, a spear at z = 900 and a velocity of 200000 along z: t = -100 /
        // -200000 = 0.0005, which moves it 100 units onto the plane, less rounding. A spear
        // already past the plane gets a negative t and is drawn back.
        const int32_t t = shell::DivideFixed(shell::DotProduct(contact->ObstacleNormal, toPoint), b);
        dyn->Position = {dyn->Position.x + shell::MultiplyFixed(t, dyn->LinVelocity.x),
                         dyn->Position.y + shell::MultiplyFixed(t, dyn->LinVelocity.y),
                         dyn->Position.z + shell::MultiplyFixed(t, dyn->LinVelocity.z)};
        // Cleared only now, because the step onto the plane needs the flight velocity.
        dyn->LinVelocity = {};
        dyn->LinImpulse = {};
        SprayParticlesAroundPoint(dyn->PrevPosition, dyn->Position, 20, 20);
        return;
    }
    // Reached for obstacles that are not fixed scenery and for grazing contacts. A contact without
    // a block has nothing to damage, but the spear ends all the same.
    if (contact->ObstacleSBPtr != nullptr)
        player::CauseDamageToObject(contact->ObstacleSBPtr, player::GetDamageProfile(16), shell::kFixedOne, nullptr);
    detail::EndProjectile(block);
}

void TearDownSpear(StrategyBlock* block) {
    auto* data = static_cast<SpearData*>(block->BehaviourData);
    if (data == nullptr) return;
    // The display block may point at the model inside this record. That pointer is dropped before
    // the model is destroyed, and only if it is this model, so a different one stays attached.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &data->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&data->Model);
}

// Builds a spear at a placeholder position with a fresh record. The loader then fills in the
// dynamics, name, record and model, so no launch point, velocity or recoil is worked out here.
StrategyBlock* CreateSpearForLoad() {
    StrategyBlock* block = detail::SpawnProjectile(kSpearKind, {}, false, 0, -1);
    if (block == nullptr) return nullptr;
    block->DisplayPtr->ObExtents = {kSpearExtent, -kSpearExtent, kSpearExtent, -kSpearExtent, kSpearExtent, -kSpearExtent};
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    return detail::GiveRecord<SpearData>(block) != nullptr ? block : nullptr;
}

namespace {

// Nine words in row order. ReadMatrix must keep the same order or saved orientations come back
// scrambled.
void WriteMatrix(shell::ByteWriter& w, const shell::Matrix3& m) {
    for (int32_t v : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33}) w.I32(v);
}

void ReadMatrix(shell::ByteReader& r, shell::Matrix3& m) {
    for (int32_t* v : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33}) *v = r.I32();
}

}  // namespace

// The order of the writes is the save format: LoadSpearBehaviour reads the same fields in the same
// order, and any change must be made in both along with kSpearSaveSize.
void SaveSpearBehaviour(StrategyBlock* block) {
    const auto* data = static_cast<const SpearData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kSpearSaveSize, kSpearKind, block->Name);
    w.I32(data->Life);
    WriteMatrix(w, data->RelativeOrientation);
    w.I32(data->PointOffset.x);
    w.I32(data->PointOffset.y);
    w.I32(data->PointOffset.z);
    for (int32_t word : data->Carried) w.I32(word);
    w.I32(data->Flags & kSpearIsStuck);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    // The model goes in after the spear's own block has been appended, because the loader picks it
    // up as what follows that block.
    world::SaveHModel(&data->Model);
}

void LoadSpearBehaviour(std::span<const uint8_t> saveBlock) {
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    // Size, kind and actual length must all match before a field is read.
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != kSpearSaveSize || header.Kind != kSpearKind ||
        saveBlock.size() < size_t{kSpearSaveSize})
        return;
    SpearData saved;
    saved.Life = r.I32();
    ReadMatrix(r, saved.RelativeOrientation);
    saved.PointOffset.x = r.I32();
    saved.PointOffset.y = r.I32();
    saved.PointOffset.z = r.I32();
    for (int32_t& word : saved.Carried) word = r.I32();
    saved.Flags = r.I32() & kSpearIsStuck;
    world::DYNBLOCK dynamics;
    // Everything is read into locals first, so a block that cannot be read in full returns here
    // before any spear has been created.
    if (!world::ReadDynamicsBlockImage(r, dynamics) || !r.Ok()) return;
    StrategyBlock* block = CreateSpearForLoad();
    if (block == nullptr) return;
    auto* data = static_cast<SpearData*>(block->BehaviourData);
    *data = saved;
    detail::RestoreDynamicsAndName(block, dynamics, header.Name);
    // Has to follow the copy of the saved record, which overwrites the whole of SpearData
    // including Model.
    detail::LoadFollowingModel(block, &data->Model);
}

// ---- The thrown disc ----

StrategyBlock* LaunchThrownDisc(StrategyBlock* target, const world::HModelSection* section) {
    // Without its model file the disc cannot fly.
    const world::SectionTemplate* model = detail::FindProjectileModel("disk", "Disk");
    if (model == nullptr) return nullptr;
    const shell::Vector3 view = render::MainViewPosition();
    // Without a section to throw from, the disc starts at the view position.
    const shell::Vector3 sectionPosition = section != nullptr ? section->WorldPosition : view;
    StrategyBlock* block = detail::SpawnProjectile(kThrownDiscKind, sectionPosition, true, 0, -1);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    MakeDiscDamageBlock(block);
    ThrownDiscData* data = detail::GiveRecord<ThrownDiscData>(block);
    if (data == nullptr) return nullptr;
    shell::Vector3 at = sectionPosition;
    const StrategyBlock* player = player::PlayerStrategyBlock();
    // With the aim point nearer than 1400, the start moves from the section to a point by the
    // view: 200 units along each of the player's first two axes. For an unrotated player that is
    // (200, 200, 0) from the view.
    if (player::GetPlayerWeaponFrame().AimDistance < kDiscCloseAimDistance && player != nullptr && player->DynPtr != nullptr) {
        const shell::Matrix3& m = player->DynPtr->OrientMat;
        at = {view.x + shell::MultiplyFixed(200, m.m21 + m.m11), view.y + shell::MultiplyFixed(200, m.m22 + m.m12),
              view.z + shell::MultiplyFixed(200, m.m23 + m.m13)};
    }
    shell::Matrix3 orientation = render::MainViewMatrix();
    // The transpose of a rotation is its inverse, so this turns the view matrix into an
    // orientation for the disc, whose forward direction then gives the velocity.
    shell::TransposeMatrix(orientation);
    world::DYNBLOCK* dyn = block->DynPtr;
    detail::PlaceAtLaunch(dyn, at, orientation);
    dyn->LinVelocity = detail::ForwardTimes(orientation, kDiscSpeed);
    // A disc with a target has 10 seconds to chase it. A blind throw flies straight for one
    // second, after which ThrownDiscBehaviour turns it back.
    data->Life = target != nullptr ? kDiscTargetLife : kDiscBlindLife;
    // Marks that no hum is playing yet; StopHum and KeepHumPlaying both work from this handle.
    data->Hum = sound::kNoSound;
    SetDiscTarget(data, target);
    world::CreateHModel(&data->Model, model);
    world::SetHModelSequence(&data->Model, 7, 33, kSeconds);
    block->DisplayPtr->ObHModel = &data->Model;
    // Poses the model so that its sections have world positions. The thrown section's pose is then
    // copied over the disk section, and the tween begins last, so the order of these steps
    // matters.
    world::PROVEHMODEL(&data->Model, block->DisplayPtr);
    if (section != nullptr && data->Model.RootSection != nullptr) {
        if (world::HModelSection* disk = world::GetSectionByName(data->Model.RootSection, "disk")) {
            disk->WorldPosition = section->WorldPosition;
            disk->WorldOrientation = section->WorldOrientation;
        }
    }
    world::TweenHModelToSequence(&data->Model, kSeconds / 4, 7, 33, kSeconds, 1);
    detail::RenameInNetworkGame(block);
    return block;
}

// Leaves health, armour and damage flags alone, unlike a launch, because the loader restores them
// from the save. The model is attached while still empty and is filled in later.
StrategyBlock* CreateThrownDiscForLoad() {
    StrategyBlock* block = detail::SpawnProjectile(kThrownDiscKind, {}, true, 0, -1);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    ThrownDiscData* data = detail::GiveRecord<ThrownDiscData>(block);
    if (data == nullptr) return nullptr;
    data->Hum = sound::kNoSound;
    block->DisplayPtr->ObHModel = &data->Model;
    return block;
}

void BounceThrownDisc(StrategyBlock* disc, const world::CollisionReport& contact) {
    ThrownDiscData* data = DiscData(disc);
    if (data == nullptr || disc->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = disc->DynPtr;
    // Kept because ReflectProjectile changes the velocity in place, and the sparks need the
    // direction before the bounce.
    const shell::Vector3 incoming = dyn->LinVelocity;
    const int32_t dot = ReflectProjectile(dyn->LinVelocity, contact.ObstacleNormal, dyn);
    dyn->OrientEuler.z = 0;
    // From the first bounce on the disc may touch the player, which is what makes it catchable.
    dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    // Stops on a head-on impact, once its time is up, or after too many bounces. At 30 degrees
    // from the normal the cosine is about -56756, below the limit, so it stops; at 60 degrees it
    // is -32768 and it ricochets.
    if (dot < kDiscHeadOn || data->Life < 1 || data->Bounces > kDiscMaxBounces) {
        data->Flags |= kDiscStopped;
        data->Model.ControllerFlags &= ~1u;
        MakeSparkShower(dyn->OrientMat, dyn->Position);
        detail::StopHum(data->Hum);
        PlayAtBlock(kDiscStopSound, disc);
    } else {
        MakeRicochetSparks(incoming, contact.ObstacleNormal, dyn->Position);
        PlayAtBlock(kDiscRicochetSound, disc);
        data->Flags |= kDiscRicocheted;
        ++data->Bounces;
    }
    // A blind disc heads home after its first bounce without waiting for its second of flight to
    // end. One that still has a target keeps it.
    if (data->Target.Block == nullptr) ReturnDisc(data);
}

namespace {

// A lying disc is picked up within reach of the player's view, else it becomes a pickup.
void TakeLyingDisc(StrategyBlock* block, ThrownDiscData* data) {
    world::DYNBLOCK* dyn = block->DynPtr;
    dyn->LinVelocity = {};
    dyn->LinImpulse = {};
    detail::StopHum(data->Hum);
    shell::Vector3 offset;
    shell::MakeVectorDifference(render::MainViewPosition(), dyn->Position, offset);
    player::PlayerWeaponSlot* slot = DiscSlot();
    // The distance is taken from the view, not from the player's body. A disc out of reach, or a
    // player without a disc slot, hands the block over to the pickup code, and nothing here
    // touches it afterwards.
    if (shell::ApproximateMagnitude(offset) >= kDiscPickUpRange || slot == nullptr) {
        player::ConvertDiscToPickup(block);
        return;
    }
    // Goes to the spares, whereas a disc caught in flight goes to the magazine.
    CreditDiscSlot(slot, false);
    sound::Sound_Play(kDiscCatchSound, "h");
    detail::EndProjectile(block);
}

void SteerDisc(StrategyBlock* block, ThrownDiscData* data) {
    if (data->Target.Block == nullptr) return;
    shell::Vector3 aim;
    // The player is dealt with before the dead-target test, so a returning disc keeps homing
    // whatever the player's state. It steers at 4 while Life lasts and at 2 in the overtime below
    // zero.
    if (DiscTargetsPlayer(data)) {
        player::GetTargetingPointOfSB(data->Target.Block, aim);
        SteerTowardsTarget(block->DynPtr->Position, aim, block->DynPtr, data->Life > 0 ? 4 : 2);
        return;
    }
    if (world::IsSBHandleValid(&data->Target) && !npc::IsTargetDead(data->Target.Block)) {
        player::GetTargetingPointOfSB(data->Target.Block, aim);
        SteerTowardsTarget(block->DynPtr->Position, aim, block->DynPtr, 4);
        return;
    }
    // A dead or vanished target is forgotten rather than swapped at once for the player. The disc
    // flies straight until a bounce or the end of its Life sends it home.
    world::ClearSBHandle(&data->Target);
}

// Still outbound: it has neither ricocheted, hit anything nor turned back (each of which lets it touch the
// player), so a touch of its thrower is the throw itself and not a catch.
bool IsOutbound(const world::DYNBLOCK* dyn) {
    return (dyn->DynFlags & world::kDynIgnoresPlayer) != 0;
}

}  // namespace

// One frame of flight: steer, test for the end of life, work through the contacts, then rebuild
// the velocity. A disc that stops in this frame is left still and is picked up or converted on the
// next call.
void ThrownDiscBehaviour(StrategyBlock* block) {
    ThrownDiscData* data = DiscData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    if (data->Model.RootSection != nullptr) world::PROVEHMODEL_FAR(&data->Model, block);
    block->BehaviourWord2 &= ~1;
    if (data->Flags & kDiscStopped) {
        TakeLyingDisc(block, data);
        return;
    }
    SteerDisc(block, data);
    detail::KeepHumPlaying(data->Hum, kDiscHumSound, dyn->Position);
    // Reached only after the whole overtime has passed, for instance by a returning disc that
    // could not get to its thrower.
    if (data->Life <= 0 && data->Life < kDiscEndLife) {
        detail::StopHum(data->Hum);
        detail::EndProjectile(block);
        return;
    }
    StrategyBlock* player = player::PlayerStrategyBlock();
    bool stoppedThisFrame = false;
    player::PlayerWeaponSlot* caughtBy = nullptr;
    // One frame can bring several contacts, and one after a stop can still be a catch, so the walk
    // does not end when the disc stops.
    for (world::CollisionReport* r = dyn->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        StrategyBlock* hit = r->ObstacleSBPtr;
        if (hit != nullptr && hit == player && IsOutbound(dyn)) continue;
        // The slot is looked up only for a touch of the player. Without one, or for another
        // species, the contact is handled like any other obstacle.
        player::PlayerWeaponSlot* slot = hit != nullptr && hit == player ? DiscSlot() : nullptr;
        if (slot != nullptr && world::GameState().Species == world::kSpeciesZharkrin) {
            detail::StopHum(data->Hum);
            sound::Sound_Play(stoppedThisFrame ? kDiscCatchStoppedSound : kDiscCatchSound, "h");
            detail::EndProjectile(block);
            // The slot is remembered and the walk is left at once, because the disc has been ended
            // and its contact list must not be followed any further. The credit is given after the
            // loop without using the block.
            caughtBy = slot;
            break;
        }
        // Once stopped, the disc ignores the remaining contacts apart from a catch, so it neither
        // bounces nor does damage again.
        if (stoppedThisFrame) continue;
        if (hit == nullptr || (!IsReboundObstacle(hit) && IsSceneryCollision(hit))) {
            BounceThrownDisc(block, *r);
        } else if (IsReboundObstacle(hit)) {
            // Rebound obstacles reflect the disc without the stopping test, but they still add to
            // Bounces. After eleven of these, the next plain wall stops it.
            const shell::Vector3 incoming = dyn->LinVelocity;
            ReflectProjectile(dyn->LinVelocity, r->ObstacleNormal, dyn);
            dyn->OrientEuler.z = 0;
            dyn->DynFlags &= ~world::kDynIgnoresPlayer;
            MakeRicochetSparks(incoming, r->ObstacleNormal, dyn->Position);
            data->Flags |= kDiscRicocheted;
            ++data->Bounces;
            if (IsSentinel(hit)) {
                player::CauseDamageToObject(hit, player::GetDamageProfile(kDiscAmmo), shell::kFixedOne, nullptr);
                PlayAtBlock(kDiscHitSound, block);
            } else {
                PlayAtBlock(kDiscRicochetSound, block);
            }
        } else {
            // Other obstacles take damage without deflecting the disc. Striking its target sends
            // it home; striking something else leaves the chase as it was.
            dyn->DynFlags &= ~world::kDynIgnoresPlayer;
            if (const player::DamageProfile* profile = player::GetDamageProfile(kDiscAmmo))
                detail::StrikeChestOrBlock(block, hit, *profile, true);
            PlayAtBlock(kDiscHitSound, block);
            if (data->Target.Block != nullptr && hit->Name == data->Target.Name) ReturnDisc(data);
        }
        stoppedThisFrame = (data->Flags & kDiscStopped) != 0;
    }
    if (caughtBy != nullptr) {
        // Placed in the magazine if the player has no discs at all, so it is ready to throw again.
        CreditDiscSlot(caughtBy, true);
        return;
    }
    if (data->Flags & kDiscStopped) {
        dyn->LinVelocity = {};
        dyn->LinImpulse = {};
        return;
    }
    data->Life -= shell::FrameTime();
    // A blind throw that met nothing turns back here. Clearing the flag matters, as without it the
    // thrower's touch would still be skipped and the disc could not be caught.
    if (data->Target.Block == nullptr && data->Life <= 0) {
        ReturnDisc(data);
        dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    }
    RebuildMatrixFromEuler(dyn);
    // Speed is set afresh each frame from the heading in the Euler angles, so the disc flies at
    // 30000 whatever a reflection left in LinVelocity. Impulses are dropped for the same reason.
    dyn->LinVelocity = detail::ForwardTimes(dyn->OrientMat, kDiscSpeed);
    dyn->LinImpulse = {};
    AddTrailSegment(dyn);
}

void TearDownThrownDisc(StrategyBlock* block) {
    ThrownDiscData* data = DiscData(block);
    if (data == nullptr) return;
    // The hum is stopped while the record holding its handle still exists.
    detail::StopHum(data->Hum);
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &data->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&data->Model);
}

void SaveThrownDiscBehaviour(StrategyBlock* block) {
    const ThrownDiscData* data = DiscData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kThrownDiscSaveSize, kThrownDiscKind, block->Name);
    w.I32(data->Life);
    w.I32(data->Flags & 7);
    w.I32(data->Bounces);
    w.Bytes(data->Reserved, sizeof data->Reserved);
    // The target is stored by name, since a block pointer means nothing in a later session. An
    // invalid handle writes a default name.
    const world::SBName target = world::IsSBHandleValid(&data->Target) ? data->Target.Name : world::SBName{};
    w.Bytes(target.bytes, sizeof target.bytes);
    detail::WriteDamageWords(block, w);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&data->Model);
    // Model first, then hum: the loader takes them back in the same order.
    sound::Sound_Save(data->Hum);
}

void LoadThrownDiscBehaviour(std::span<const uint8_t> saveBlock) {
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != kThrownDiscSaveSize ||
        header.Kind != kThrownDiscKind || saveBlock.size() < size_t{kThrownDiscSaveSize})
        return;
    const int32_t life = r.I32();
    const int32_t flags = r.I32() & 7;
    const int32_t bounces = r.I32();
    uint8_t reserved[16] = {};
    r.Bytes(reserved, sizeof reserved);
    world::SBName target;
    r.Bytes(target.bytes, sizeof target.bytes);
    int32_t damage[5] = {};
    detail::ReadDamageWords(r, damage);
    world::DYNBLOCK dynamics;
    // As with the spear, no block is created until the whole record has been read.
    if (!world::ReadDynamicsBlockImage(r, dynamics) || !r.Ok()) return;
    StrategyBlock* block = CreateThrownDiscForLoad();
    if (block == nullptr) return;
    ThrownDiscData* data = DiscData(block);
    data->Life = life;
    data->Flags = flags;
    data->Bounces = bounces;
    std::memcpy(data->Reserved, reserved, sizeof reserved);
    // Looks the name up among the blocks that exist at this moment. If nothing is found the handle
    // is cleared, and the disc goes on as a blind one.
    SetDiscTarget(data, world::FindStrategyBlockByName(&target));
    detail::RestoreDynamicsAndName(block, dynamics, header.Name);
    detail::RestoreDamageWords(block, damage);
    detail::LoadFollowingModel(block, &data->Model);
    sound::Sound_Load(data->Hum);
}

// ---- What the inventory asks of a disc ----

bool GetThrownDiscRestingPlace(const StrategyBlock* disc, ThrownDiscRestingPlace& place) {
    const ThrownDiscData* data = DiscData(disc);
    // On failure place is left untouched, so the caller must check the result before using it.
    if (data == nullptr || data->Model.RootSection == nullptr) return false;
    const world::HModelSection* disk = world::GetSectionByName(const_cast<world::HModelSection*>(data->Model.RootSection), "disk");
    if (disk == nullptr) return false;
    place.Position = disk->WorldPosition;
    place.Orientation = disk->WorldOrientation;
    place.ShapeIndex = disk->ShapeIndex;
    return true;
}

void StopThrownDiscHum(StrategyBlock* disc) {
    if (ThrownDiscData* data = DiscData(disc)) detail::StopHum(data->Hum);
}

void ReleaseThrownDisc(StrategyBlock* disc) {
    if (disc == nullptr || DiscData(disc) == nullptr) return;
    // The teardown reads the record, so it comes before the memory is freed. The strategy block
    // itself stays with the caller, and the cleared pointer keeps the freed record from being used
    // again.
    TearDownThrownDisc(disc);
    shell::DeallocateMem(disc->BehaviourData);
    disc->BehaviourData = nullptr;
}

}  // namespace kov::objects
