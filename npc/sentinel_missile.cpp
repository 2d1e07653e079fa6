// The Sentinel's homing rocket (kind 73): 15000 a second along its facing, steering toward its target
// while its 5 s of fuel last, then falling; it explodes on contact, within 2000 of its target, or when
// its 15 s are up.
#include "net/object_messages.h"
#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/sentinel_bot.h"
#include "npc/waypoints.h"
#include "objects/explosions.h"
#include "objects/projectiles.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::SentinelMissile);
constexpr int32_t kSpeed = 15000;
constexpr int32_t kFuse = 2000;
// Two damage profiles: a struck object first takes the direct hit with profile 5, then the
// explosion spreads profile 29 over its radius.
constexpr int32_t kBlastAmmo = 29;
constexpr int32_t kHitAmmo = 5;
constexpr int32_t kFlightSound = 131;
constexpr int32_t kExplosionSound = 85;
constexpr uint32_t kGravity = 0x3;

// The stored launcher pointer is only compared, never followed. The name must match too, since
// another block could later occupy the same address.
bool IsLauncher(const SentinelMissileData& m, const StrategyBlock* b) {
    return b != nullptr && b == m.Launcher && b->Name == m.LauncherName;
}

}  // namespace

SentinelMissileData* GetSentinelMissileData(const StrategyBlock* block) {
    return block != nullptr && block->Kind == kKind ? static_cast<SentinelMissileData*>(block->BehaviourData) : nullptr;
}

// Target and launcher may both be null. With no target the rocket flies straight until its fuel is
// gone; with no launcher the first contact of any kind sets it off.
StrategyBlock* MakeSentinelMissile(const Vector3& position, const shell::Matrix3& orientation, StrategyBlock* target,
                                   StrategyBlock* launcher) {
    StrategyBlock* block = objects::detail::SpawnProjectile(kKind, position, true, 4, -1);
    if (block == nullptr || !objects::detail::GiveDynamics(block, world::DynamicsTemplate::Projectile)) return nullptr;
    objects::detail::PlaceAtLaunch(block->DynPtr, position, orientation);
    block->DynPtr->LinVelocity = objects::detail::ForwardTimes(orientation, kSpeed);
    SentinelMissileData* m = objects::detail::GiveRecord<SentinelMissileData>(block);
    if (m == nullptr) return nullptr;
    if (target != nullptr) {
        m->Target = target;
        // The name is kept beside the pointer so that the behaviour can tell when the block is no
        // longer the one aimed at.
        m->TargetName = target->Name;
    }
    if (launcher != nullptr) {
        m->Launcher = launcher;
        m->LauncherName = launcher->Name;
    }
    objects::detail::RenameInNetworkGame(block);
    return block;
}

// Each call to ExplodeSentinelMissile is followed by a return, because the block is only flagged
// for destruction and running on could set it off twice in one frame.
void SentinelMissileBehaviour(StrategyBlock* block) {
    SentinelMissileData* data = GetSentinelMissileData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    SentinelMissileData& m = *data;
    world::DYNBLOCK* d = block->DynPtr;
    if (m.Lifetime <= 0) {
        ExplodeSentinelMissile(block);
        return;
    }
    const int32_t t = shell::FrameTime();
    // Being on fire uses up the life six times as fast: a full 15 s would last 2.5 s.
    m.Lifetime -= (block->DamageFlags & player::kBlockOnFire) ? 6 * t : t;

    // Only the first report in the list is looked at. A null obstacle still sets the rocket off,
    // but there is nothing to take the direct hit.
    if (const world::CollisionReport* r = d->CollisionReports) {
        // It leaves from inside its Sentinel's reach: the first touch of its own launcher is the launch.
        if (!m.LauncherContactIgnored && IsLauncher(m, r->ObstacleSBPtr)) {
            m.LauncherContactIgnored = 1;
        } else {
            if (r->ObstacleSBPtr != nullptr) HitWithSentinelMissile(d, r->ObstacleSBPtr);
            ExplodeSentinelMissile(block);
            return;
        }
    }

    if (m.Fuel > 0) {
        m.Fuel -= t;
        // Happens once, in the frame the fuel runs out. The speed moves from LinVelocity to
        // LinImpulse, so the rocket keeps its momentum as gravity takes over. The fuel tests below
        // then keep steering from setting LinVelocity again and the sound from restarting.
        if (m.Fuel <= 0) {
            d->DynFlags |= kGravity;
            d->LinImpulse = d->LinVelocity;
            d->LinVelocity = {};
            StopSentinelMissileSound(m);
        }
    }

    if (m.Target != nullptr) {
        // A changed name or a dead target makes the rocket forget it for good; it flies on along
        // its last heading and does not look for another.
        if (!(m.Target->Name == m.TargetName) || IsTargetDead(m.Target)) {
            m.Target = nullptr;
        } else {
            Vector3 aim;
            player::GetTargetingPointOfSB(m.Target, aim);
            const Vector3 gap{aim.x - d->Position.x, aim.y - d->Position.y, aim.z - d->Position.z};
            // Tested whether or not fuel is left, so a falling rocket can still go off beside its
            // target. The distance is approximate: 1999 explodes, 2000 does not. At full speed
            // 2000 units take about 0.13 s.
            if (shell::ApproximateMagnitude(gap) < kFuse) {
                HitWithSentinelMissile(d, m.Target);
                ExplodeSentinelMissile(block);
                return;
            }
            if (m.Fuel > 0) {
                // The matrix must be rebuilt after the turn and before the velocity is taken from
                // it, or the rocket would move along its old heading.
                objects::SteerTowardsTarget(d->Position, aim, d, 5);
                objects::RebuildMatrixFromEuler(d);
                d->LinVelocity = objects::detail::ForwardTimes(d->OrientMat, kSpeed);
            }
        }
    }

    // The sound starts here on the first update, not at launch; while the handle stays empty and
    // fuel remains, each update tries again.
    if (m.FlightSound != sound::kNoSound) {
        sound::Sound_UpdatePosition(m.FlightSound, &d->Position);
    } else if (m.Fuel > 0) {
        sound::Sound_Play(kFlightSound, "del", &d->Position, &m.FlightSound);
    }
    if (m.Fuel > 0) objects::MakeSparkTrail(d->PrevPosition, d->Position);
}

// Without an ammo template there is no area damage, but the rocket is still destroyed. The sound
// needs a display block, and in a network game the other machines are told before the block is
// flagged.
void ExplodeSentinelMissile(StrategyBlock* block) {
    const player::AmmoTemplate* ammo = player::GetAmmoTemplate(kBlastAmmo);
    const Vector3 at = block->DynPtr != nullptr ? block->DynPtr->Position : Vector3{};
    if (ammo != nullptr)
        player::CauseAreaDamage(block, at, ammo->AreaRadius, player::GetDamageProfile(kBlastAmmo),
                                (ammo->AmmoFlags & 2) != 0);
    if (block->DisplayPtr != nullptr) {
        sound::Sound3DRecord record;
        record.position = at;
        sound::Sound_Play(kExplosionSound, "n", &record);
    }
    if (objects::detail::IsNetworkGame()) net::AddNetMsg_LocalObjectDestroyed(block);
    world::FlagStrategyBlockForDestruction(block);
}

// Finds the direction of the blow from the first of three sources that is not zero: velocity, last
// movement, facing. After burn-out LinVelocity is zero, so a move from (0,0,0) to (0,120,250)
// gives (0,120,250).
void HitWithSentinelMissile(const world::DYNBLOCK* missile, StrategyBlock* struck) {
    if (missile == nullptr || struck == nullptr) return;
    Vector3 direction = missile->LinVelocity;
    if (direction.x == 0 && direction.y == 0 && direction.z == 0)
        direction = {missile->Position.x - missile->PrevPosition.x, missile->Position.y - missile->PrevPosition.y,
                     missile->Position.z - missile->PrevPosition.z};
    if (direction.x == 0 && direction.y == 0 && direction.z == 0)
        direction = {missile->OrientMat.m31, missile->OrientMat.m32, missile->OrientMat.m33};
    Vector3 local;
    // The damage call is given the direction in the struck object's own space, so the world vector
    // is converted first.
    player::WorldVectorToObjectSpace(struck, direction, local);
    player::CauseDamageToObject(struck, player::GetDamageProfile(kHitAmmo), shell::kFixedOne, &local);
}

void StopSentinelMissileSound(SentinelMissileData& record) {
    sound::Sound_StopHandle(&record.FlightSound);
}

// The explosion does not stop the flight sound itself, so a rocket destroyed with fuel left has it
// stopped here.
void DeallocateSentinelMissile(StrategyBlock* block) {
    if (SentinelMissileData* m = GetSentinelMissileData(block)) StopSentinelMissileSound(*m);
}

}  // namespace kov::npc
