// Area damage and weapon impacts: the damage reaches blocks through the dispatch, then pushes and spins
// them by the profile's total over their mass.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "frontend/statistics_counters.h"
#include "npc/ai_support.h"
#include "objects/explosions.h"
#include "player/player_damage.h"
#include "player/targeting.h"
#include "render/decals.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/game_state.h"
#include "net/world_event_messages.h"

namespace kov::player {
namespace {

constexpr int32_t kNetGhostKind = static_cast<int32_t>(world::BehaviourKind::NetGhost);

// The spin vector is the three words of the dynamics block that follow its angular velocity.
void AddSpin(world::DYNBLOCK* dyn, const shell::Vector3& axis, int32_t strength) {
    // Added to what is there, so several hits in a frame build up. The axis is fixed point and the
    // strength a plain number: an axis part of 0.25 with a strength of 936 adds 234.
    dyn->Reserved[0] += shell::MultiplyFixed(axis.x, strength);
    dyn->Reserved[1] += shell::MultiplyFixed(axis.y, strength);
    dyn->Reserved[2] += shell::MultiplyFixed(axis.z, strength);
}

// The push a total does to a mass; false for a mass that cannot be pushed (a level may give 0).
bool PushStrength(int32_t total, const world::DYNBLOCK* dyn, int32_t& out) {
    // The product is taken in 64 bits because a large total times 5000 would not fit in 32, and
    // the quotient is clamped rather than wrapped. A total of 40 on a mass of 200 gives 40 * 5000
    // / 200 = 1000; half the mass gives twice the push.
    if (dyn == nullptr || dyn->Mass <= 0) return false;
    const int64_t push = static_cast<int64_t>(total) * 5000 / dyn->Mass;
    out = static_cast<int32_t>(std::clamp<int64_t>(push, INT32_MIN, INT32_MAX));
    return true;
}

// Area spin: the axis by the dominant component of w, ties going to y, then z, then x.
bool AreaSpinAxis(const shell::Vector3& w, shell::Vector3& axis) {
    // The axis is perpendicular to w, and its parts are ratios to the largest component, so none
    // exceeds one in size. For w = (100, -200, 50) y dominates and the axis is (-0.25, 0, 0.5). A
    // w lying along one axis gives a zero axis, hence no spin.
    const int32_t ax = std::abs(w.x), ay = std::abs(w.y), az = std::abs(w.z);
    if (ay >= ax && ay >= az) {
        // Ties go to y first, so an all-zero w ends up here; in the other branches the divisor
        // cannot be zero.
        if (w.y == 0) return false;
        axis = {shell::DivideFixed(w.z, w.y), 0, shell::DivideFixed(-w.x, w.y)};
    } else if (az >= ax) {
        axis = {shell::DivideFixed(-w.y, w.z), shell::DivideFixed(w.x, w.z), 0};
    } else {
        axis = {0, shell::DivideFixed(-w.z, w.x), shell::DivideFixed(w.y, w.x)};
    }
    return true;
}

// Impact spin: the axis by the largest component of w, ties going to z, then y, then x; over the radius.
bool ImpactSpinAxis(const shell::Vector3& w, int32_t radius, shell::Vector3& axis) {
    // The radius divides at the end. Unlike the area spin, the parts grow with the distance of the
    // hit from the middle: w = (30, -10, 400) over a radius of 500 gives (0.02, 0.06, 0).
    if (radius <= 0) return false;
    const int32_t ax = std::abs(w.x), ay = std::abs(w.y), az = std::abs(w.z);
    if (az >= ax && az >= ay) {
        if (w.z == 0) return false;
        axis = w.z > 0 ? shell::Vector3{-w.y, w.x, 0} : shell::Vector3{w.y, -w.x, 0};
    } else if (ay >= ax) {
        axis = w.y > 0 ? shell::Vector3{w.z, 0, -w.x} : shell::Vector3{-w.z, 0, w.x};
    } else {
        axis = w.x > 0 ? shell::Vector3{0, -w.z, w.y} : shell::Vector3{0, w.z, -w.y};
    }
    axis = {shell::DivideFixed(axis.x, radius), shell::DivideFixed(axis.y, radius),
            shell::DivideFixed(axis.z, radius)};
    return true;
}

void MakeProfileExplosion(const DamageProfile& profile, const shell::Vector3& centre) {
    const bool network = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
    // The kind in the flags is not the explosion number: 1 makes explosion 0, 2 makes 1, 5 makes 2
    // and 6 makes 6. Kind 3 makes a flash, announced to the network as number 5. Other values make
    // nothing.
    switch (profile.DamageFlags & kDamageExplosionKindMask) {
        case 1:
            objects::MakeExplosion(centre, 0);
            if (network) net::AddNetMsg_MakeExplosion(centre, 0);
            break;
        case 2:
            objects::MakeExplosion(centre, 1);
            if (network) net::AddNetMsg_MakeExplosion(centre, 1);
            break;
        case 3:
            objects::MakeBlastFlash(centre);
            if (network) net::AddNetMsg_MakeExplosion(centre, 5);
            break;
        case 5:
            objects::MakeExplosion(centre, 2);
            break;
        case 6:
            objects::MakeExplosion(centre, 6);
            if (network) net::AddNetMsg_MakeExplosion(centre, 6);
            break;
        default:
            break;
    }
}

}  // namespace

// Each block within the radius gets damage, then perhaps a blood spray, then a push and a spin,
// all scaled by the same fall-off. The source block is left out. A null profile does nothing at
// all, while a radius of 0 or less skips the damage but still makes the explosion.
void CauseAreaDamage(world::StrategyBlock* source, const shell::Vector3& centre, int32_t radius,
                     const DamageProfile* profile, bool noFallOff) {
    if (profile == nullptr) return;
    if (radius > 0) {
        // The hooks may kill, convert, make or free blocks: walk a copy of the candidates, each checked
        // by name before it is touched, so a freed or reused slot is never damaged.
        static std::array<world::SBHandle, world::kMaxStrategyBlocks> candidates;
        int32_t count = 0;
        const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
        for (int32_t i = *table.count - 1; i >= 0 && count < world::kMaxStrategyBlocks; --i) {
            world::StrategyBlock* block = table.entries[i];
            if (block == source || block->DynPtr == nullptr || block->DisplayPtr == nullptr) continue;
            world::SetSBHandle(&candidates[count++], block);
        }
        const world::DisplayBlock* sourceDisplay = source != nullptr ? source->DisplayPtr : nullptr;
        const int32_t total = TotalDamageOfProfile(profile);
        for (int32_t i = 0; i < count; ++i) {
            world::StrategyBlock* block = world::GetSBFromHandle(&candidates[i]);
            if (block == nullptr || block->InUse == 0 || (block->Flags & world::kSBDestroyThisFrame) != 0)
                continue;
            if (block->DynPtr == nullptr || block->DisplayPtr == nullptr) continue;
            shell::Vector3 v;
            shell::MakeVectorDifference(block->DynPtr->Position, centre, v);
            const int32_t dist = shell::ApproximateMagnitude(v);
            // A block exactly at the centre has no direction to be pushed in and is passed over;
            // one at the full radius is already out of reach.
            if (dist == 0 || dist >= radius) continue;
            // Nearer than the close range the line of sight is not tested, so cover does not
            // shield a block there.
            if (dist >= kAreaDamageCloseRange &&
                !world::IsObjectVisibleFromPointIgnoring(block->DisplayPtr, sourceDisplay, centre)) {
                continue;
            }
            // Linear fall-off: at 250 of a radius of 1000, m is 0.75, and a total of 40 gives o =
            // 30. The damage call gets the profile and m, while the blood and the push use the
            // already scaled o.
            const int32_t m = noFallOff ? shell::kFixedOne : shell::DivideFixed(radius - dist, radius);
            const int32_t o = shell::MultiplyFixed(total, m);
            // Read before the damage, since the hook may change the block or take its display
            // away.
            const int32_t bloodType = GetBloodTypeOfObject(block);
            shell::Vector3 local;
            WorldVectorToObjectSpace(block, v, local);
            CauseDamageToObject(block, profile, m, &local);
            // The hook may have taken the block's parts away.
            if (block->DynPtr == nullptr || block->DisplayPtr == nullptr) continue;
            // Tested after the damage, so a block killed by this blast sprays, as does one that
            // was dead before it.
            if (npc::IsTargetDead(block) && o != 0 && block->Kind != kNetGhostKind &&
                bloodType != kBloodNone) {
                shell::Vector3 aim;
                GetTargetingPointOfSB(block, aim);
                objects::SprayParticlesFromPoint(aim, block->DisplayPtr->ObRadius, centre, o, bloodType);
            }
            int32_t push = 0;
            // A block that cannot be pushed is not spun either.
            if (!PushStrength(o, block->DynPtr, push)) continue;
            // The push runs along the line from the centre to the block as measured before the
            // damage, and is added to impulses already waiting.
            shell::Vector3 unit = v;
            shell::Normalise(unit);
            block->DynPtr->LinImpulse.x += shell::MultiplyFixed(unit.x, push);
            block->DynPtr->LinImpulse.y += shell::MultiplyFixed(unit.y, push);
            block->DynPtr->LinImpulse.z += shell::MultiplyFixed(unit.z, push);
            // The spin turns the block about the blast centre.
            shell::Vector3 toCentre;
            // In the block's own axes, because the spin is kept in them.
            shell::MakeVectorDifference(centre, block->DynPtr->Position, toCentre);
            shell::Vector3 w;
            WorldVectorToObjectSpace(block, toCentre, w);
            shell::Vector3 axis;
            if (AreaSpinAxis(w, axis)) AddSpin(block->DynPtr, axis, push);
        }
    }
    // Made once, after the walk, whether or not a block was hit.
    MakeProfileExplosion(*profile, centre);
}

// Damages, pushes and spins the target, then marks the surface and throws sparks. The target may
// be null for a hit on plain scenery, in which case only the marks and sparks remain. The nearest
// ray hit is read here as well, so it must still be the record of this shot when this is called.
void HandleWeaponImpact(const shell::Vector3& hitPoint, world::StrategyBlock* target, int32_t ammoId,
                        const shell::Vector3& direction, int32_t multiplier, world::HModelSection* section) {
    const DamageProfile* profile = GetDamageProfile(ammoId);
    if (target != nullptr && profile != nullptr) {
        // Without dynamics there is no orientation to turn the direction by: the sectioned path
        // then gets the world direction, and the plain path gets null.
        shell::Vector3 local = direction;
        const bool hasDynamics = target->DynPtr != nullptr;
        if (hasDynamics) WorldVectorToObjectSpace(target, direction, local);
        world::DisplayBlock* display = target->DisplayPtr;
        // With a struck section, the decal and the damage go to that section of the model;
        // otherwise the damage goes to the object as a whole.
        if (section != nullptr && display != nullptr && display->ObHModel != nullptr) {
            render::AddObjectDecal(world::NearestRayHit().HitNormal, hitPoint, section);
            CauseDamageToHModel(static_cast<world::HModelController*>(display->ObHModel), target, profile,
                                multiplier, section, &local, &hitPoint, 0);
        } else {
            CauseDamageToObject(target, profile, multiplier, hasDynamics ? &local : nullptr);
        }
        int32_t push = 0;
        // The dynamics are looked up again because the damage may have removed them. The
        // multiplier scales the damage only; the push takes the profile's total as it stands.
        if (target->DynPtr != nullptr && PushStrength(TotalDamageOfProfile(profile), target->DynPtr, push)) {
            target->DynPtr->LinImpulse.x += shell::MultiplyFixed(direction.x, push);
            target->DynPtr->LinImpulse.y += shell::MultiplyFixed(direction.y, push);
            target->DynPtr->LinImpulse.z += shell::MultiplyFixed(direction.z, push);
            if (target->DisplayPtr != nullptr) {
                shell::Vector3 arm;
                // The arm from the block's position to the hit point decides the spin: a hit in
                // line with the middle along one of the block's axes only pushes.
                shell::MakeVectorDifference(hitPoint, target->DynPtr->Position, arm);
                shell::Vector3 w;
                WorldVectorToObjectSpace(target, arm, w);
                shell::Vector3 axis;
                if (ImpactSpinAxis(w, target->DisplayPtr->ObRadius, axis))
                    AddSpin(target->DynPtr, axis, push);
            }
        }
    }
    const world::RayHitRecord& ray = world::NearestRayHit();
    // Only an object owned by a module takes this decal, which is filed under that module's index.
    if (ray.NearestObject != nullptr && ray.NearestObject->ObOwnerModule != nullptr) {
        if ((ray.NearestObject->ObFlagsC & world::kObFlagCRefusesDecals) == 0)
            render::AddDecal(2, ray.HitNormal, ray.HitPoint, ray.NearestObject->ObOwnerModule->Index);
        // 8192 of 65536 values, so one hit in eight sparks, and ammo 23 never does. The random
        // number is drawn before the ammo is tested, so the sequence moves on for either.
        if ((shell::FastRandom() & 0xFFFF) < 8192 && ammoId != 23)
            objects::MakeRicochetSparks(direction, ray.HitNormal, hitPoint);
    }
    if (target != nullptr && (target->Kind == 5 || target->Kind == 72) &&
        (shell::FastRandom() & 0xFFFF) < 8192 && ammoId != 23) {
        // Off armour the sparks fly back along the shot.
        objects::MakeRicochetSparks(direction, {-direction.x, -direction.y, -direction.z}, hitPoint);
    }
}

// Applies n hits along the player's one line of fire as a single impact with n times the damage: n
// = 3 gives a multiplier of three, one push and at most one decal per surface. The statistics
// still count all n.
void ApplyHitscanHit(int32_t ammoId, int32_t n) {
    const LineOfFire& lof = PlayerLineOfFire();
    if (!lof.Hit || lof.Object == nullptr || n <= 0) return;
    world::StrategyBlock* target = lof.Object->SBptr;
    HandleWeaponImpact(lof.Point, target, ammoId, PlayerShotDirection(), n * shell::kFixedOne, lof.Section);
    if (CountsAsStatisticsHit(target)) frontend::AddShotsHit(GetPlayerStatus().CurrentSlot, n);
}

}  // namespace kov::player
