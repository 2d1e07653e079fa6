// The straight-flying and short-lived projectiles: rockets, pistol and plasma bolts, spit, the thrown
// model part, and the two touch-damage kinds nothing launches.
#include <cstring>

#include "net/net_ghosts.h"
#include "net/object_messages.h"
#include "objects/explosions.h"
#include "objects/projectile_kinds.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "render/lights.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/dynamics.h"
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

constexpr int32_t kLife = 5 * kSeconds;
constexpr int32_t kRocketSpeed = 80000;
constexpr int32_t kPistolBoltImpulse = 32767;
constexpr int32_t kBoltSpeed = 65536;
constexpr int32_t kSpitSpeed = 10000;
constexpr int32_t kSpitBlobs = 7;
constexpr int32_t kSpitSpread = 340;
constexpr int32_t kBoltExtent = 50;
// Serves twice: as the pistol bolt's fixed blast radius, and as the radius that an energy bolt's
// 16.16 power scales.
constexpr int32_t kBoltPowerRadius = 5000;
constexpr int32_t kRocketLightKind = 4;
constexpr int32_t kBoltLightKind = 8;
// The bolts' special-effect types (SfxType of the effect blocks).
constexpr int32_t kPistolBoltEffect = 4;
constexpr int32_t kPlasmaBoltEffect = 3;
constexpr int32_t kSkeeterBoltEffect = 5;
constexpr int32_t kBoltLaunchSound = 0;
constexpr int32_t kRocketBlastSound = 85;
constexpr int32_t kSpitSound = 49;
constexpr int32_t kThrownPartBlastSound = 155;
constexpr int32_t kVraskKind = 4;
constexpr int32_t kMarineKind = 9;
constexpr int32_t kNetGhostKind = 40;

// Gives the display block a cube of extents around its centre, as a bolt launched without a shape
// has none to take them from.
void SetExtents(world::DisplayBlock* display, int32_t half) {
    display->ObExtents = {half, -half, half, -half, half, -half};
}

// The kinds that set a thrown part off on touch: kinds 1 to 9, 11 and 72, ghosts of kinds 1 to 3 and 72.
bool SetsThrownPartOff(const StrategyBlock* block) {
    // A contact without a strategy block also sets the part off.
    if (block == nullptr) return true;
    const int32_t k = block->Kind;
    if ((k >= 1 && k <= 9) || k == 11 || k == 72) return true;
    if (k != kNetGhostKind) return false;
    // A ghost is judged by the kind it stands for, so the remote counterpart of an actor sets the
    // part off as the actor itself would.
    const int32_t ghosted = net::GhostedKind(block);
    return (ghosted >= 1 && ghosted <= 3) || ghosted == 72;
}

// A touch-damage projectile's frame: damage to what it touched (unless spared), then the end.
void TouchDamageBehaviour(StrategyBlock* block, int32_t ammoId, bool (*spared)(const StrategyBlock*), int32_t sound) {
    auto* data = static_cast<FragmentData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::CollisionReport* contact = detail::FirstContact(block);
    // A contact is handled even in the frame in which the life has run out. Without one, an
    // expired projectile skips the damage and the sound and simply ends.
    if (data->Life > 0 && contact == nullptr) {
        data->Life -= shell::FrameTime();
        return;
    }
    if (contact != nullptr) {
        StrategyBlock* hit = contact->ObstacleSBPtr;
        // Sparing withholds only the damage: the projectile still plays its sound and ends on the
        // block it touched.
        if (hit != nullptr && (spared == nullptr || !spared(hit)))
            player::CauseDamageToObject(hit, player::GetDamageProfile(ammoId), shell::kFixedOne, nullptr);
        // A negative sound number means the kind is silent on impact.
        if (sound >= 0) {
            const shell::Vector3 at = block->DynPtr->Position;
            sound::Sound_Play(sound, "d", &at);
        }
    }
    detail::EndProjectile(block);
}

// Spit does no damage to other spit, to blocks of kind 4 or to the local player, who fires it from
// his own position.
bool SparedBySpit(const StrategyBlock* hit) {
    return hit->Kind == kSpitKind || hit->Kind == kVraskKind || hit == player::PlayerStrategyBlock();
}

// The player is spared only while playing the Zharkrin species; for another species this kind
// hurts him like any other block.
bool SparedByKind33(const StrategyBlock* hit) {
    return hit == player::PlayerStrategyBlock() && world::GameState().Species == world::kSpeciesZharkrin;
}

// A bolt: shapeless, shown by its effect and its light.
StrategyBlock* LaunchEnergyBolt(int32_t kind, int32_t effect, const shell::Vector3& position,
                                const shell::Matrix3& orientation, int32_t firedByPlayer,
                                const player::DamageProfile& profile, int32_t power) {
    StrategyBlock* block = detail::SpawnProjectile(kind, position, true, kBoltLightKind, effect);
    if (block == nullptr) return nullptr;
    SetExtents(block->DisplayPtr, kBoltExtent);
    // The helpers destroy the block themselves when they fail, so a plain return is enough here
    // and in the other launchers; destroying it again would release it twice.
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    EnergyBoltData* data = detail::GiveRecord<EnergyBoltData>(block);
    if (data == nullptr) return nullptr;
    data->Life = kLife;
    data->Profile = profile;
    // Turns the 16.16 power into a radius in world units: 1.0 gives 5000 and 0.5 gives 2500. From
    // here on the stored value is the radius, which is why a restored bolt gets it back directly
    // and not through this scaling.
    data->Power = shell::MultiplyFixed(kBoltPowerRadius, power);
    data->FiredByPlayer = firedByPlayer;
    data->Spare = -1;
    world::DYNBLOCK* dyn = block->DynPtr;
    detail::PlaceAtLaunch(dyn, position, orientation);
    dyn->LinVelocity = detail::ForwardTimes(orientation, kBoltSpeed);
    // Lets skeeter bolts fly through one another, so that bolts fired close together do not end on
    // their neighbours.
    if (kind == kSkeeterBoltKind) dyn->DynFlags |= world::kDynIgnoresOwnKind;
    // The flag is cleared for a bolt the player did not fire, since with it set the bolt would
    // pass through him. The player's own bolt keeps the flag as the template gives it.
    if (!firedByPlayer) dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    detail::RenameInNetworkGame(block);
    const shell::Vector3 at = dyn->Position;
    // A random value of -128..127 varies the launch sound, so that rapid shots do not all sound
    // alike.
    sound::Sound_Play(kBoltLaunchSound, "hpd", (shell::FastRandom() & 255) - 128, &at);
    return block;
}

// The section's position of a model, for the hit on an NPC's chest.
world::HModelSection* ChestSection(const StrategyBlock* block) {
    // Null covers a missing display block, a missing model, a model without a root and a model
    // without a section of that name. The caller treats the last three alike and strikes the whole
    // block.
    if (block->DisplayPtr == nullptr) return nullptr;
    auto* model = static_cast<world::HModelController*>(block->DisplayPtr->ObHModel);
    return model != nullptr && model->RootSection != nullptr ? world::GetSectionByName(model->RootSection, "chest")
                                                             : nullptr;
}

}  // namespace

namespace detail {

void StrikeChestOrBlock(StrategyBlock* bolt, StrategyBlock* hit, const player::DamageProfile& profile,
                        bool vraskDirection) {
    if (hit->Kind == kVraskKind || hit->Kind == kMarineKind) {
        if (hit->DisplayPtr == nullptr) return;
        if (world::HModelSection* chest = ChestSection(hit)) {
            shell::Vector3 direction;
            // The difference is taken from the chest to the bolt, so the vector points back along
            // the shot and not in the direction of flight.
            shell::MakeVectorDifference(BlockPosition(bolt), chest->WorldPosition, direction);
            shell::Normalise(direction);
            const shell::Vector3 point = chest->WorldPosition;
            player::CauseDamageToHModel(static_cast<world::HModelController*>(hit->DisplayPtr->ObHModel), hit,
                                        &profile, shell::kFixedOne, chest,
                                        (hit->Kind == kMarineKind || vraskDirection) ? &direction : nullptr, &point, 0);
            return;
        }
    }
    // Also reached by the two NPC kinds when their model has no chest section, so that such a hit
    // is not lost.
    player::CauseDamageToObject(hit, &profile, shell::kFixedOne, nullptr);
}

// Velocity and impulse are summed because launchers differ in which of them they fill: rockets and
// energy bolts set the velocity, pistol bolts the impulse. The final test relies on a zero vector
// staying zero through Normalise.
bool FlightDirection(const world::DYNBLOCK* dyn, shell::Vector3& out) {
    out = dyn->LinVelocity;
    shell::AddVector(dyn->LinImpulse, out);
    shell::Normalise(out);
    return out.x != 0 || out.y != 0 || out.z != 0;
}

}  // namespace detail

// ---- Launchers ----

StrategyBlock* LaunchRocket(const shell::Vector3& position, const shell::Matrix3& orientation, int32_t firedByPlayer) {
    // The effect type of -1 means no special-effect block: unlike the bolts, the rocket is not
    // shown by one.
    StrategyBlock* block = detail::SpawnProjectile(kRocketKind, position, true, kRocketLightKind, -1);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    SimpleProjectileData* data = detail::GiveRecord<SimpleProjectileData>(block);
    if (data == nullptr) return nullptr;
    data->Life = kLife;
    // Word1 holds the fired-by-player flag here; RocketBehaviour hands it to DirectHit for the
    // statistics.
    data->Word1 = firedByPlayer;
    detail::PlaceAtLaunch(block->DynPtr, position, orientation);
    block->DynPtr->LinVelocity = detail::ForwardTimes(orientation, kRocketSpeed);
    if (!firedByPlayer) block->DynPtr->DynFlags &= ~world::kDynIgnoresPlayer;
    detail::RenameInNetworkGame(block);
    return block;
}

StrategyBlock* LaunchPistolBolt(const shell::Vector3& position, const shell::Matrix3& orientation,
                                int32_t firedByPlayer) {
    StrategyBlock* block = detail::SpawnProjectile(kPistolBoltKind, position, true, kBoltLightKind, kPistolBoltEffect);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::BouncingObject)) return nullptr;
    SimpleProjectileData* data = detail::GiveRecord<SimpleProjectileData>(block);
    if (data == nullptr) return nullptr;
    data->Life = kLife;
    data->Word1 = firedByPlayer;
    world::DYNBLOCK* dyn = block->DynPtr;
    detail::PlaceAtLaunch(dyn, position, orientation);
    // Its own, lighter gravity.
    dyn->DynFlags &= ~world::kDynWorldDownGravity;
    dyn->DynFlags |= world::kDynStopAtFirstContact;
    dyn->GravityDirection = {0, 80000, 0};
    dyn->LinImpulse = detail::ForwardTimes(orientation, kPistolBoltImpulse);
    if (!firedByPlayer) dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    detail::RenameInNetworkGame(block);
    return block;
}

StrategyBlock* LaunchPlasmaBolt(const shell::Vector3& position, const shell::Matrix3& orientation,
                                int32_t firedByPlayer, const player::DamageProfile& profile, int32_t power) {
    return LaunchEnergyBolt(kPlasmaBoltKind, kPlasmaBoltEffect, position, orientation, firedByPlayer, profile, power);
}

StrategyBlock* LaunchSkeeterBolt(const shell::Vector3& position, const shell::Matrix3& orientation,
                                 int32_t firedByPlayer, const player::DamageProfile& profile, int32_t power) {
    return LaunchEnergyBolt(kSkeeterBoltKind, kSkeeterBoltEffect, position, orientation, firedByPlayer, profile, power);
}

void FirePlayerSpit() {
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const StrategyBlock* playerBlock = player::PlayerStrategyBlock();
    if (player == nullptr) return;
    const shell::Vector3 origin = player->ObWorld;
    shell::Matrix3 view = render::MainViewMatrix();
    // For a pure rotation the transpose is the inverse, so this turns the view matrix from
    // world-to-view into view-to-world, as a launch orientation needs.
    shell::TransposeMatrix(view);
    for (int32_t i = 0; i < kSpitBlobs; ++i) {
        StrategyBlock* block = detail::SpawnProjectile(kSpitKind, origin, true, 0, -1);
        // A failure part of the way through leaves the blobs already launched in flight; only the
        // remaining ones are dropped.
        if (block == nullptr) return;
        if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return;
        // All the blobs of a shot start at the same point, so without this flag they would collide
        // with each other at once.
        block->DynPtr->DynFlags |= world::kDynIgnoresOwnKind;
        FragmentData* data = detail::GiveRecord<FragmentData>(block);
        if (data == nullptr) return;
        data->Life = kLife;
        // Pitch and yaw are each spread over -340..339: a random 1000 leaves 320 after the
        // remainder by 680, which becomes -20. The mask then wraps negative angles round to the
        // top of the circle.
        shell::EulerAngles spread{(shell::FastRandom() % (2 * kSpitSpread) - kSpitSpread) & shell::kAngleMask,
                                  (shell::FastRandom() % (2 * kSpitSpread) - kSpitSpread) & shell::kAngleMask, 0};
        shell::Matrix3 turn;
        shell::CreateEulerMatrix(spread, turn);
        shell::TransposeMatrix(turn);
        shell::Matrix3 orientation;
        // The random turn is combined with the view, so the blobs scatter around the direction the
        // player looks in, not around a fixed axis of the level.
        shell::MatrixMultiply(view, turn, orientation);
        world::DYNBLOCK* dyn = block->DynPtr;
        detail::PlaceAtLaunch(dyn, origin, orientation);
        dyn->LinVelocity = detail::ForwardTimes(orientation, kSpitSpeed);
        if (playerBlock != nullptr && playerBlock->DynPtr != nullptr) {
            // The player's own motion is added to each blob, so that spit fired on the run keeps
            // pace with him. It has to follow the assignment above, which would otherwise
            // overwrite it.
            shell::AddVector(playerBlock->DynPtr->LinVelocity, dyn->LinVelocity);
            shell::AddVector(playerBlock->DynPtr->LinImpulse, dyn->LinVelocity);
        }
        dyn->DynFlags |= world::kDynGravity;
        detail::RenameInNetworkGame(block);
    }
}

namespace {

// One shape reference serves every thrown part. It is static so that it outlives the call, since
// the strategy block is bound with its address while the module in CreateThrownModelPart is only a
// local.
world::MapBlock& ThrownPartShapeReference() {
    static world::MapBlock reference;
    return reference;
}

}  // namespace

StrategyBlock* CreateThrownModelPart(world::HModelSection* section, const shell::Matrix3& orientation) {
    // Both pools are checked before anything is created, so a refusal here needs no cleaning up.
    if (world::NumActiveDisplayBlocks() >= world::kMaxDisplayBlocks ||
        world::NumActiveStrategyBlocks() >= world::kMaxStrategyBlocks)
        return nullptr;
    world::MapBlock& reference = ThrownPartShapeReference();
    world::SetShapeReferenceByName(&reference, "Shell");
    world::Module temporary;
    temporary.MapBlockPtr = &reference;
    world::CreateModuleDisplayBlock(&temporary);
    world::DisplayBlock* display = temporary.DisplayPtr;
    if (display == nullptr) return nullptr;
    // The module is a local that exists only to get a display block made, so the link back to it
    // must be cut before the function returns, or it would dangle.
    display->ObOwnerModule = nullptr;
    if (section != nullptr) display->ObWorld = section->WorldPosition;
    StrategyBlock* block = world::CreateBoundStrategyBlock(nullptr, &reference, display);
    if (block == nullptr) {
        // No strategy block owns the display block yet, so it has to be destroyed by hand. After
        // this point the two belong together, and the later failure paths leave both to the
        // helpers.
        world::DestroyDisplayBlock(display);
        return nullptr;
    }
    block->Kind = kThrownModelPartKind;
    ThrownModelPartData* data = detail::GiveRecord<ThrownModelPartData>(block);
    if (data == nullptr) return nullptr;
    data->Fuse = kSeconds;
    if (section != nullptr) {
        world::CreateHModelFromSection(&data->Model, section);
        if (data->Model.RootSection != nullptr) {
            world::SetHModelSequence(&data->Model, 0, 1, kSeconds);
            // The display block points into the behaviour data, so the model lives only as long as
            // that data; TearDownThrownModelPart takes the link away again.
            display->ObHModel = &data->Model;
        }
        display->ObWorld = section->WorldPosition;
        display->ObMatrix = section->WorldOrientation;
        if (data->Model.RootSection != nullptr) world::PROVEHMODEL(&data->Model, display);
    }
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::BouncingObject)) return nullptr;
    world::DYNBLOCK* dyn = block->DynPtr;
    // Without a section there is no launch place. The load function passes none and sets position
    // and orientation afterwards by restoring the saved dynamics.
    if (section != nullptr) detail::PlaceAtLaunch(dyn, section->WorldPosition, section->WorldOrientation);
    // Each axis gets a random spin of -1024..1023, so the part tumbles differently at every throw.
    dyn->AngularVelocity = {(shell::FastRandom() & 2047) - 1024, (shell::FastRandom() & 2047) - 1024,
                            (shell::FastRandom() & 2047) - 1024};
    dyn->LinVelocity = {};
    // Before the rotation the push is 12000 forwards and 2000 up, as negative y is up. Rotating it
    // by the given orientation makes the part leave in the direction of the throw, whichever way
    // the section itself was facing.
    shell::Vector3 impulse{0, -2000, 12000};
    shell::RotateVector(impulse, orientation);
    dyn->LinImpulse = impulse;
    return block;
}

// ---- Per frame ----

void RocketBehaviour(StrategyBlock* block) {
    auto* data = static_cast<SimpleProjectileData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    MakeSmokeTrail(block->DynPtr->PrevPosition, block->DynPtr->Position);
    // A contact counts whatever life is left. After a direct hit control falls through to the
    // detonation below, so a struck block gets the direct hit first and the area damage is raised
    // afterwards; a rocket whose life runs out only detonates.
    if (world::CollisionReport* contact = detail::FirstContact(block)) {
        detail::DirectHit(block, contact->ObstacleSBPtr, data->Word1, 5, 5, true);
    } else if (data->Life > 0) {
        data->Life -= shell::FrameTime();
        return;
    }
    detail::Detonate(block, 29, kRocketBlastSound);
}

void PistolBoltBehaviour(StrategyBlock* block) {
    auto* data = static_cast<SimpleProjectileData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::CollisionReport* contact = detail::FirstContact(block);
    if (data->Life > 0 && contact == nullptr) {
        data->Life -= shell::FrameTime();
        return;
    }
    if (contact != nullptr) detail::DirectHit(block, contact->ObstacleSBPtr, data->Word1, 12, 48, false);
    // The blast also goes off when the bolt's life runs out in the air. Only the direct hit above
    // needs a contact.
    if (const player::DamageProfile* profile = player::GetDamageProfile(15))
        player::CauseAreaDamage(block, block->DynPtr->Position, kBoltPowerRadius, profile, false);
    detail::EndProjectile(block);
}

void PlasmaBoltBehaviour(StrategyBlock* block) {
    auto* data = static_cast<EnergyBoltData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    int32_t trail = data->Profile.Amount1;
    // The trail's strength comes from the profile's first damage amount. Profile 5 with a zero
    // amount gets 100 instead, so its bolt still leaves a trail; other profiles with a zero amount
    // leave none.
    if (trail == 0 && data->Profile.ProfileId == 5) trail = 100;
    if (trail > 0) MakePlasmaTrail(dyn, trail);
    // Life is tested before the contact, unlike in the rocket and the pistol bolt: a bolt whose
    // life has run out ends without impact or damage even if it touched something in this frame.
    if (data->Life <= 0) {
        detail::EndProjectile(block);
        return;
    }
    world::CollisionReport* contact = detail::FirstContact(block);
    if (contact == nullptr) {
        shell::Vector3 direction;
        // The bolt is turned to face its flight every frame. With no motion there is no direction
        // to face, so the old orientation stays.
        if (detail::FlightDirection(dyn, direction)) shell::MakeOrientationFromDirection(direction, dyn->OrientMat);
        data->Life -= shell::FrameTime();
        return;
    }
    StrategyBlock* hit = contact->ObstacleSBPtr;
    if (hit != nullptr) {
        // Only the player's own bolts count towards his statistics; the damage below is dealt
        // whoever fired.
        if (data->FiredByPlayer) detail::CountStatisticsHit(hit, 14);
        detail::StrikeChestOrBlock(block, hit, data->Profile, false);
    }
    // The impact effect depends on what was struck, 3 for scenery and 4 for anything else, and the
    // same value goes out in the network message so that other machines show the same effect.
    const int32_t impact = IsSceneryCollision(hit) ? 3 : 4;
    MakePlasmaImpact(dyn->Position, dyn->PrevPosition, impact);
    if (detail::IsNetworkGame()) {
        net::AddNetMsg_MakePlasmaExplosion(dyn->Position, dyn->PrevPosition, impact);
        net::AddNetMsg_LocalObjectDestroyed(block);
    }
    player::CauseAreaDamage(hit, dyn->Position, data->Power, &data->Profile, false);
    world::FlagStrategyBlockForDestruction(block);
}

void SpitBehaviour(StrategyBlock* block) {
    TouchDamageBehaviour(block, 21, SparedBySpit, kSpitSound);
}

void ProjectileKind36Behaviour(StrategyBlock* block) {
    TouchDamageBehaviour(block, 23, nullptr, -1);
}

void ProjectileKind33Behaviour(StrategyBlock* block) {
    TouchDamageBehaviour(block, 18, SparedByKind33, -1);
}

void ThrownModelPartBehaviour(StrategyBlock* block) {
    auto* data = static_cast<ThrownModelPartData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    // Kept up to date every frame, with the last module as the starting point, because the
    // detonation sounds only when the block is inside a module.
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    bool setOff = false;
    // The whole chain is searched, not just the first contact, because the part bounces and may
    // touch a wall and an actor in the same frame. A contact with a block that does not set it off
    // lets it bounce on until the fuse ends.
    for (world::CollisionReport* r = block->DynPtr->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr)
        if (SetsThrownPartOff(r->ObstacleSBPtr)) setOff = true;
    if (!setOff && data->Fuse > 0) {
        data->Fuse -= shell::FrameTime();
        world::ApplyAngularVelocity(block->DynPtr);
        return;
    }
    detail::Detonate(block, 54, kThrownPartBlastSound);
}

void TearDownThrownModelPart(StrategyBlock* block) {
    auto* data = static_cast<ThrownModelPartData*>(block->BehaviourData);
    if (data == nullptr) return;
    // The display block's pointer is cleared before the model is destroyed, as it would otherwise
    // lead into a dead model. It is left alone when it points to some other model.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &data->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&data->Model);
}

// ---- Save and load ----

void SaveEnergyBoltBehaviour(StrategyBlock* block) {
    const auto* data = static_cast<const EnergyBoltData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kEnergyBoltSaveSize, block->Kind, block->Name);
    // The order of these words must match the reads in RestoreEnergyBolt. They take 32 bytes: two
    // words, six 16-bit amounts, the damage flags, the profile number and the power. With 348 for
    // the header and the dynamics image this makes the block size of 380.
    w.I32(data->Life);
    w.I32(data->FiredByPlayer);
    const player::DamageProfile& p = data->Profile;
    for (int16_t amount : {p.Amount1, p.Amount2, p.Amount3, p.Amount4, p.Amount5, p.Amount6}) w.I16(amount);
    w.U32(p.DamageFlags);
    w.I32(p.ProfileId);
    w.I32(data->Power);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
}

namespace detail {

StrategyBlock* RestoreEnergyBolt(std::span<const uint8_t> saveBlock, int32_t kind) {
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    // The size, the kind and the actual length are all checked before the contents are read, so a
    // block of another kind or a shortened one is turned away.
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != kEnergyBoltSaveSize ||
        header.Kind != kind || saveBlock.size() < size_t{kEnergyBoltSaveSize})
        return nullptr;
    const int32_t life = r.I32();
    const int32_t fired = r.I32();
    player::DamageProfile profile;
    profile.Amount1 = r.I16();
    profile.Amount2 = r.I16();
    profile.Amount3 = r.I16();
    profile.Amount4 = r.I16();
    profile.Amount5 = r.I16();
    profile.Amount6 = r.I16();
    profile.DamageFlags = r.U32();
    profile.ProfileId = r.I32();
    const int32_t power = r.I32();
    world::DYNBLOCK dynamics;
    // Everything is read before the launch, so a damaged block is refused without leaving a
    // half-restored bolt in the level.
    if (!world::ReadDynamicsBlockImage(r, dynamics) || !r.Ok()) return nullptr;
    // The zero flag and the power of 1.0 only satisfy the launcher. The saved life, flag and
    // radius replace them below, and the saved dynamics replace the launched ones.
    StrategyBlock* block = kind == kPlasmaBoltKind
                               ? LaunchPlasmaBolt(dynamics.Position, dynamics.OrientMat, 0, profile, kSeconds)
                               : LaunchSkeeterBolt(dynamics.Position, dynamics.OrientMat, 0, profile, kSeconds);
    if (block == nullptr) return nullptr;
    auto* data = static_cast<EnergyBoltData*>(block->BehaviourData);
    data->Life = life;
    data->FiredByPlayer = fired;
    data->Power = power;
    RestoreDynamicsAndName(block, dynamics, header.Name);
    return block;
}

}  // namespace detail

void LoadPlasmaBoltBehaviour(std::span<const uint8_t> block) {
    detail::RestoreEnergyBolt(block, kPlasmaBoltKind);
}

void LoadRocketBehaviour(std::span<const uint8_t> block) {
    detail::RestoreSimpleProjectile(block, kRocketKind, [](const shell::Vector3& p, const shell::Matrix3& m) {
        // The rocket is launched as not fired by the player, but that holds only for a moment: the
        // saved data words, put back afterwards, bring the real flag with them.
        return LaunchRocket(p, m, 0);
    });
}

void LoadPistolBoltBehaviour(std::span<const uint8_t> block) {
    detail::RestoreSimpleProjectile(block, kPistolBoltKind, [](const shell::Vector3& p, const shell::Matrix3& m) {
        return LaunchPistolBolt(p, m, 0);
    });
}

void SaveThrownModelPartBehaviour(StrategyBlock* block) {
    const auto* data = static_cast<const ThrownModelPartData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kThrownModelPartSaveSize, block->Kind, block->Name);
    w.I32(data->Fuse);
    // Four zero bytes fill the place of the second data word, which keeps this block at the 356
    // bytes of a simple projectile block; the load function skips them.
    w.Zeros(4);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    // The model is written straight after the part's own block. The load function takes the very
    // next block for it, so nothing may be saved between the two.
    world::SaveHModel(&data->Model);
}

void LoadThrownModelPartBehaviour(std::span<const uint8_t> saveBlock) {
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != kThrownModelPartSaveSize ||
        header.Kind != kThrownModelPartKind || saveBlock.size() < size_t{kThrownModelPartSaveSize})
        return;
    const int32_t fuse = r.I32();
    r.Skip(4);
    world::DYNBLOCK dynamics;
    if (!world::ReadDynamicsBlockImage(r, dynamics) || !r.Ok()) return;
    // With no section the part comes back without a model and unplaced; the dynamics restored
    // below supply its place, and the block that follows supplies its model.
    StrategyBlock* block = CreateThrownModelPart(nullptr, dynamics.OrientMat);
    if (block == nullptr) return;
    auto* data = static_cast<ThrownModelPartData*>(block->BehaviourData);
    data->Fuse = fuse;
    detail::RestoreDynamicsAndName(block, dynamics, header.Name);
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    // When the next block is not a model, the part stays in the level with its fuse and motion but
    // without a model.
    if (model.empty()) return;
    world::LoadHModel(model, &data->Model);
    // The model is attached only when it loaded with a root, the same condition as at creation.
    if (data->Model.RootSection != nullptr && block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = &data->Model;
}

}  // namespace kov::objects
