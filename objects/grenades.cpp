// The bouncing and sticking projectiles: grenades, frag and cluster grenades, the pulse grenade, the
// proximity mine and the flare.
#include <cstring>

#include "objects/explosions.h"
#include "objects/floating_objects.h"
#include "objects/particles.h"
#include "objects/projectile_kinds.h"
#include "player/player_damage.h"
#include "player/weapon_frame.h"
#include "render/detail_levels.h"
#include "render/decals.h"
#include "render/lights.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kGrenadeImpulse = 70000;
constexpr int32_t kGrenadeFuse = 2 * kSeconds;
constexpr int32_t kFlareLife = 16 * kSeconds;
constexpr int32_t kPulseGrenadeLife = 5 * kSeconds;
constexpr int32_t kPulseGrenadeSpeed = 100000;
// ProximityMineBehaviour divides the remaining life by 20 to pace its beeps, so that divisor must
// follow any change here.
constexpr int32_t kMineStuckFuse = 20 * kSeconds;
constexpr int32_t kMineWarningTime = 0x4000;  // 0.25 s
constexpr int32_t kMineTriggerRange = 4000;
constexpr int32_t kFlareFadeTime = 0x40000;   // the last 4 s
// In 16.16 seconds, about 120 sparks a second.
constexpr int32_t kSparkInterval = 546;
constexpr int32_t kFlareLightKind = 5;
constexpr int32_t kPulseGrenadeLightKind = 4;
constexpr int32_t kSmokeParticle = 8;

constexpr int32_t kBounceSound = 112;
constexpr int32_t kFlareBurnSound = 113;
constexpr int32_t kMineWarningSound = 148;
constexpr int32_t kMineBeepSound = 149;
constexpr int32_t kGrenadeBlastSound = 153;
constexpr int32_t kMineBlastSound = 154;
constexpr int32_t kSmallBlastSound = 73;

// The same bit as kDynFloatsOnWater in floating_objects.cpp.
constexpr uint32_t kDynFloating = 0x4000;

// These two kinds carry a FlareOrMineData record and the other launched grenades a
// SimpleProjectileData. The launcher's choice must agree with the casts in the behaviours.
bool IsFlareOrMine(int32_t kind) {
    return kind == kFlareKind || kind == kProximityMineKind;
}

// The pulse grenade is left out because it has a launcher of its own.
bool IsGrenadeKind(int32_t kind) {
    return kind == kGrenadeKind || kind == kFragGrenadeKind || kind == kClusterGrenadeKind || IsFlareOrMine(kind);
}

// Faces away from the surface the block stuck to.
void FaceAlongNormal(world::DYNBLOCK* dyn, const shell::Vector3& normal) {
    shell::MakeOrientationFromDirection(normal, dyn->OrientMat);
    // The angles are read back from the new matrix so that both forms of the orientation agree.
    shell::MatrixToEuler(dyn->OrientMat, dyn->OrientEuler);
}

// The contacts of a grenade's frame: an actor touched detonates it; the landscape lets it touch its
// thrower from then on; the bounce sound plays once a contact.
bool TakeGrenadeContacts(StrategyBlock* block, SimpleProjectileData* data) {
    world::DYNBLOCK* dyn = block->DynPtr;
    // A frame without contacts clears the mark, so the next touch is heard again.
    if (dyn->CollisionReports == nullptr) {
        data->Word1 = 0;
        return false;
    }
    bool touchedActor = false;
    // The whole list is read, since one frame can report both an actor and the landscape.
    for (world::CollisionReport* r = dyn->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        if (IsGrenadeActor(r->ObstacleSBPtr)) touchedActor = true;
        // A report with no obstacle block is the landscape.
        if (r->ObstacleSBPtr == nullptr) dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    }
    // Word1 marks a contact already heard: a grenade that lies or rolls on the ground sounds once,
    // not every frame. An actor touched makes no bounce, as the blast follows.
    if (!touchedActor && data->Word1 == 0) {
        const shell::Vector3 at = dyn->Position;
        // The random offset runs from -255 to 256.
        sound::Sound_Play(kBounceSound, "dp", &at, (shell::FastRandom() & 0x1ff) - 255);
        data->Word1 = 1;
    }
    return touchedActor;
}

// Steps 2 and 3 of the grenades: true while the fuse burns on.
bool GrenadeFuseBurns(StrategyBlock* block, SimpleProjectileData* data) {
    // Contacts are taken before the fuse is tested, so a touch counts even on the last frame.
    const bool touchedActor = TakeGrenadeContacts(block, data);
    // Life is tested before it is reduced, so a fuse that runs out in this frame still returns
    // true and the blast comes on the next one.
    if (data->Life > 0 && !touchedActor) {
        data->Life -= shell::FrameTime();
        world::ApplyAngularVelocity(block->DynPtr);
        return true;
    }
    return false;
}

// A block that has started no sound holds kNoSound and has nothing to stop.
void StopSound(int32_t& handle) {
    if (handle != sound::kNoSound) sound::Sound_Stop(handle);
}

}  // namespace

// ---- Launchers ----

StrategyBlock* LaunchGrenadeOfKind(int32_t kind, const shell::Vector3& position, const shell::Matrix3& orientation,
                                   int32_t firedByPlayer) {
    if (!IsGrenadeKind(kind)) return nullptr;
    StrategyBlock* block = detail::SpawnProjectile(kind, position, true, 0, -1);
    if (block == nullptr) return nullptr;
    if (IsFlareOrMine(kind)) {
        FlareOrMineData* data = detail::GiveRecord<FlareOrMineData>(block);
        if (data == nullptr) return nullptr;
        // A mine flies on the short grenade fuse; sticking to scenery gives it the longer one.
        data->Life = kind == kFlareKind ? kFlareLife : kGrenadeFuse;
        // Must be set before the behaviours or the tear-down see the record, because they take
        // anything but kNoSound for a playing sound.
        data->Sound = sound::kNoSound;
    } else {
        SimpleProjectileData* data = detail::GiveRecord<SimpleProjectileData>(block);
        if (data == nullptr) return nullptr;
        data->Life = kGrenadeFuse;
    }
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::BouncingObject)) return nullptr;
    world::DYNBLOCK* dyn = block->DynPtr;
    detail::PlaceAtLaunch(dyn, position, orientation);
    dyn->LinImpulse = detail::ForwardTimes(orientation, kGrenadeImpulse);
    dyn->DynFlags |= world::kDynPassesSoftPolygons;
    // Flares and mines have to stop where they touch, so that their behaviours can fix them there.
    if (IsFlareOrMine(kind)) dyn->DynFlags |= world::kDynStopAtFirstContact;
    // The dynamics start out ignoring the player so that a thrower doesn't hit himself; anyone
    // else's grenade can touch the player at once. A relaunch from a save also takes this path.
    if (!firedByPlayer) dyn->DynFlags &= ~world::kDynIgnoresPlayer;
    detail::RenameInNetworkGame(block);
    // The count goes up only when nothing further can fail, and FlareBehaviour lowers it when the
    // flare burns out.
    if (kind == kFlareKind) {
        detail::RaiseFlareCount();
        render::AttachLightOfKind(block->DisplayPtr, kFlareLightKind);
    }
    return block;
}

// Takes no position: everything comes from the player's current weapon frame. The muzzle offset is
// first turned by the weapon's orientation, then made into the launch point, and the order matters
// because the offset is in the weapon's own axes.
StrategyBlock* LaunchPulseGrenade() {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    shell::Vector3 at = frame.MuzzleOffset;
    shell::RotateVector(at, frame.ModelOrientation);
    GetPlayerLaunchPoint(at);
    StrategyBlock* block = detail::SpawnProjectile(kPulseGrenadeKind, at, false, kPulseGrenadeLightKind, -1);
    if (block == nullptr) return nullptr;
    if (!detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    SimpleProjectileData* data = detail::GiveRecord<SimpleProjectileData>(block);
    if (data == nullptr) return nullptr;
    data->Life = kPulseGrenadeLife;
    // Handed to DirectHit on contact. In the fused grenades the same word marks a bounce sound
    // already played.
    data->Word1 = 1;
    detail::PlaceAtLaunch(block->DynPtr, at, frame.ModelOrientation);
    shell::Vector3 direction;
    // Aims from the finished launch point rather than along the weapon, so the shot converges on
    // the aim point despite the muzzle's offset.
    GetDirectionToAimPoint(direction, at);
    // Speed is set as a velocity, not an impulse: a direction component of 1.0 gives 100000.
    block->DynPtr->LinVelocity = {shell::MultiplyFixed(direction.x, kPulseGrenadeSpeed),
                                  shell::MultiplyFixed(direction.y, kPulseGrenadeSpeed),
                                  shell::MultiplyFixed(direction.z, kPulseGrenadeSpeed)};
    detail::RenameInNetworkGame(block);
    return block;
}

// ---- Per frame ----

void GrenadeBehaviour(StrategyBlock* block) {
    auto* data = static_cast<SimpleProjectileData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    MakeSparkTrail(block->DynPtr->PrevPosition, block->DynPtr->Position);
    // Still burning: the spin has been applied and there is nothing more to do this frame.
    if (GrenadeFuseBurns(block, data)) return;
    detail::Detonate(block, 6, kGrenadeBlastSound);
}

void ClusterGrenadeBehaviour(StrategyBlock* block) {
    auto* data = static_cast<SimpleProjectileData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    // Sideways -128 to 127, vertically -1255 to -1000.
    const shell::Vector3 smoke{(shell::FastRandom() & 0xff) - 128, -(shell::FastRandom() & 0xff) - 1000,
                               (shell::FastRandom() & 0xff) - 128};
    MakeParticle(block->DynPtr->Position, smoke, kSmokeParticle);
    if (GrenadeFuseBurns(block, data)) return;
    MakeFlechetteExplosion(block->DynPtr->Position, 0);
    // Without a containing module the blast goes off unheard.
    if (block->ContainingModule != nullptr) detail::PlayExplosionSound(block, kSmallBlastSound);
    // Ends the block directly rather than through Detonate, since the explosion and its sound have
    // already been made.
    detail::EndProjectile(block);
}

void PulseGrenadeBehaviour(StrategyBlock* block) {
    auto* data = static_cast<SimpleProjectileData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    MakeSmokeTrail(dyn->PrevPosition, dyn->Position);
    // The grenade crosses modules in flight, so its module is looked up again each frame.
    block->ContainingModule = world::FindModuleContainingPoint(dyn->Position, block->ContainingModule);
    // A contact counts even when the life is spent. Both a hit and a spent life go on to Detonate;
    // only a flight still under way returns early.
    if (world::CollisionReport* contact = detail::FirstContact(block)) {
        detail::DirectHit(block, contact->ObstacleSBPtr, data->Word1, 0, 34, true);
    } else if (data->Life > 0) {
        data->Life -= shell::FrameTime();
        return;
    }
    detail::Detonate(block, 8, kSmallBlastSound);
}

// A mine flies until it meets fixed scenery, where it turns static and takes a 20 s fuse. It then
// beeps and watches for victims, and one in range cuts the fuse to the 0.25 s warning. Life drives
// all of this, and reaching zero from any state leads to the blast at the top of the next frame.
void ProximityMineBehaviour(StrategyBlock* block) {
    auto* data = static_cast<FlareOrMineData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    MakeSparkTrail(dyn->PrevPosition, dyn->Position);
    const int32_t ft = shell::FrameTime();
    if (data->Life <= 0) {
        StopSound(data->Sound);
        detail::Detonate(block, 6, kMineBlastSound);
        return;
    }
    if ((dyn->DynFlags & world::kDynStatic) && data->Life > kMineWarningTime) {
        // The beeps quicken from one a second at a 20 s fuse to nine a second near its end.
        int32_t a = shell::kFixedOne - data->Life / 20;
        a = shell::MultiplyFixed(a, a);
        // Squared twice, so the rate rises late: with 10 s left the fraction 0.5 becomes 1/16, and
        // the line below gathers 1 + 8/16 = 1.5 beeps a second.
        a = shell::MultiplyFixed(a, a);
        data->Accumulator += ft + shell::MultiplyFixed(ft, a << 3);
        // A loop, so a long frame plays each beep it owes and keeps the remainder.
        while (data->Accumulator > 0xFFFF) {
            data->Accumulator -= shell::kFixedOne;
            const shell::Vector3 at = dyn->Position;
            sound::Sound_Play(kMineBeepSound, "d", &at);
        }
        const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
        for (int32_t i = *table.count - 1; i >= 0; --i) {
            const StrategyBlock* other = table.entries[i];
            if (other->DynPtr == nullptr || !CanTriggerProximityMine(other)) continue;
            shell::Vector3 offset;
            shell::MakeVectorDifference(other->DynPtr->Position, dyn->Position, offset);
            // Only shortens the life; the warning sound below starts in the same frame.
            if (shell::ApproximateMagnitude(offset) <= kMineTriggerRange) data->Life = kMineWarningTime;
        }
    } else if (world::CollisionReport* contact = detail::FirstContact(block)) {
        if (CanTriggerProximityMine(contact->ObstacleSBPtr)) {
            // Explodes on the next call, when the test at the top finds no life left.
            data->Life = 0;
            return;
        }
        // Contact with anything else leaves the mine on its flight fuse.
        if (IsFixedScenery(contact->ObstacleSBPtr)) {
            dyn->DynFlags |= world::kDynStatic;
            // Removes the last step of movement, so the mine rests exactly where it stuck.
            dyn->PrevPosition = dyn->Position;
            FaceAlongNormal(dyn, contact->ObstacleNormal);
            data->Life = kMineStuckFuse;
        }
    }
    // Covers both a triggered mine and a fuse that ran down. Sound_Play fills in the handle, which
    // keeps the warning from starting again.
    if (data->Life <= kMineWarningTime && data->Sound == sound::kNoSound) {
        const shell::Vector3 at = dyn->Position;
        sound::Sound_Play(kMineWarningSound, "de", &at, &data->Sound);
    }
    data->Life -= ft;
}

void FlareBehaviour(StrategyBlock* block) {
    auto* data = static_cast<FlareOrMineData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK* dyn = block->DynPtr;
    const int32_t ft = shell::FrameTime();
    if (data->Life < 1) {
        StopSound(data->Sound);
        detail::EndProjectile(block);
        detail::LowerFlareCount();
        return;
    }
    // The sparks thin out to nothing over the last 4 s.
    const int32_t rate = data->Life <= kFlareFadeTime ? shell::MultiplyFixed(ft, data->Life) / 4 : ft;
    // The fading rate equals the frame time at exactly 4 s left, so there is no jump where the
    // fade begins; at 2 s left it is half.
    data->Accumulator += rate;
    const bool sparks = (render::GetDetailLimits().EffectFlags & render::kEffectGhostEffects) != 0;
    while (data->Accumulator >= kSparkInterval) {
        data->Accumulator -= kSparkInterval;
        // The accumulator is drained even with sparks switched off, so switching them on releases
        // no stored burst.
        if (sparks) MakeSparkFromObject(block->DynPtr);
    }
    // A flare that got no light at launch (the light pool was full) has nothing to flicker.
    world::DisplayBlock* display = block->DisplayPtr;
    // At the full 16 s the brightness is 3.5 to 4.0 in 16.16, and it shrinks in step with the
    // life. The added 1 keeps it above zero.
    const int32_t flicker = shell::MultiplyFixed(4 * shell::kFixedOne - (shell::FastRandom() & 0x7fff), data->Life / 16) + 1;
    if (display != nullptr && display->ObLightCount > 0 && display->ObLightList[0] != nullptr)
        display->ObLightList[0]->LightBright = flicker;
    data->Life -= ft;
    // A floating flare is moved by the water and never reaches the sticking code below.
    if (dyn->DynFlags & kDynFloating) {
        FloatingObjectBehaviour(block);
        return;
    }
    // Already stuck: only the burning above goes on.
    if (dyn->DynFlags & world::kDynStatic) return;
    world::CollisionReport* contact = detail::FirstContact(block);
    // Fixed scenery alone can hold a flare; after other contacts it carries on.
    if (contact == nullptr || !IsFixedScenery(contact->ObstacleSBPtr)) return;
    dyn->DynFlags |= world::kDynStatic | world::kDynLandscapeOnly;
    dyn->PrevPosition = dyn->Position;
    FaceAlongNormal(dyn, contact->ObstacleNormal);
    const shell::Vector3 at = dyn->Position;
    // The burning sound starts when the flare sticks, and its handle is kept so that burn-out or
    // tear-down can stop it.
    sound::Sound_Play(kFlareBurnSound, "dle", &at, &data->Sound);
    data->Flags |= kFlareStuck;
}

// Stops the sound of a block removed in some way other than burning out or exploding.
void TearDownFlareOrMine(StrategyBlock* block) {
    auto* data = static_cast<FlareOrMineData*>(block->BehaviourData);
    if (data != nullptr) StopSound(data->Sound);
}

// ---- Save and load ----

void SaveSimpleProjectileBehaviour(StrategyBlock* block) {
    const auto* data = static_cast<const SimpleProjectileData*>(block->BehaviourData);
    if (data != nullptr) detail::SaveSimpleProjectileWords(block, data->Life, data->Word1);
}

void SaveFlareOrMineBehaviour(StrategyBlock* block) {
    const auto* data = static_cast<const FlareOrMineData*>(block->BehaviourData);
    if (data == nullptr || block->DynPtr == nullptr) return;
    // For these kinds the second word is the accumulator, so beeps and sparks resume in step. The
    // sound is written after the words, and LoadFlareOrMine reads it in that order.
    detail::SaveSimpleProjectileWords(block, data->Life, data->Accumulator);
    sound::Sound_Save(data->Sound);
}

namespace {

// Makes a new block for a save to be restored into. The pulse grenade ignores both arguments and
// starts from the player's weapon; the others count as not fired by the player.
template <int32_t Kind>
StrategyBlock* RelaunchGrenade(const shell::Vector3& position, const shell::Matrix3& orientation) {
    return Kind == kPulseGrenadeKind ? LaunchPulseGrenade() : LaunchGrenadeOfKind(Kind, position, orientation, 0);
}

// Hands the launcher over as a function, so one restore routine serves each kind.
template <int32_t Kind>
StrategyBlock* RestoreGrenade(std::span<const uint8_t> saveBlock) {
    return detail::RestoreSimpleProjectile(saveBlock, Kind, RelaunchGrenade<Kind>);
}

template <int32_t Kind>
void LoadFlareOrMine(std::span<const uint8_t> saveBlock) {
    if (StrategyBlock* block = RestoreGrenade<Kind>(saveBlock)) {
        // The sound is read only once a block exists to hold its handle. The cast holds because
        // LaunchGrenadeOfKind gives flares and mines this record.
        sound::Sound_Load(static_cast<FlareOrMineData*>(block->BehaviourData)->Sound);
    }
}

}  // namespace

void LoadGrenadeBehaviour(std::span<const uint8_t> block) {
    RestoreGrenade<kGrenadeKind>(block);
}
void LoadFragGrenadeBehaviour(std::span<const uint8_t> block) {
    RestoreGrenade<kFragGrenadeKind>(block);
}
void LoadClusterGrenadeBehaviour(std::span<const uint8_t> block) {
    RestoreGrenade<kClusterGrenadeKind>(block);
}
void LoadPulseGrenadeBehaviour(std::span<const uint8_t> block) {
    RestoreGrenade<kPulseGrenadeKind>(block);
}
// The relaunch goes through LaunchGrenadeOfKind, so a restored flare is counted and asks for its
// light again.
void LoadFlareBehaviour(std::span<const uint8_t> block) {
    LoadFlareOrMine<kFlareKind>(block);
}
void LoadProximityMineBehaviour(std::span<const uint8_t> block) {
    LoadFlareOrMine<kProximityMineKind>(block);
}

}  // namespace kov::objects
