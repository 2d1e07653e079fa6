/*
 * Runs a staff weapon in the hand and the free object it becomes when thrown. AttachStaffRoutines
 * puts the state functions into a weapon row, and RegisterStaffPickupKind ties the thrown object's
 * per-frame and teardown hooks to its kind. StaffThrow waits for a model event and calls
 * LaunchStaff, which builds a block, its dynamics and a ThrownStaffData. StaffPickupBehaviour then
 * moves that record from flight to stuck in a body section or in scenery, until its life ends or
 * the player comes near. The hooks must be registered before a thrown staff can do anything.
 */
#include "player/zharkrin_staff.h"

#include <algorithm>
#include <new>

#include "objects/explosions.h"
#include "objects/trails.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/vrask_attacks.h"
#include "player/weapon_state.h"
#include "render/decals.h"
#include "render/lights.h"
#include "render/view_transform.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kStaffSequence = 9;
constexpr int32_t kStaffSwingAmmo = 43;
constexpr int32_t kStaffThrowAmmo = 16;
constexpr int32_t kStaffKind = static_cast<int32_t>(world::BehaviourKind::StaffPickup);
constexpr int32_t kStaffLife = 10 * kFixedOne;
// Scales a 16.16 direction: a full axis component of 65536 becomes an impulse of 60000.
constexpr int32_t kStaffSpeed = 60000;

// BehaviourData is untyped, so the kind is checked before the cast; a block of another kind gives
// null instead of a misread record. The result can also be null for a staff block that has no data
// yet.
ThrownStaffData* DataOf(world::StrategyBlock* block) {
    return (block != nullptr && block->Kind == kStaffKind) ? static_cast<ThrownStaffData*>(block->BehaviourData)
                                                           : nullptr;
}

// Clears velocity and impulse together, since either one left over would carry the staff off the
// point again. The display block is synced at once so that the drawn staff matches the new
// position. The block must have dynamics, which StaffPickupBehaviour checks before it gets here.
void Stick(world::StrategyBlock* block, const shell::Vector3& point) {
    world::DYNBLOCK* d = block->DynPtr;
    d->LinVelocity = {};
    d->LinImpulse = {};
    d->Position = point;
    world::SyncDisplayBlockWithDynamics(block);
}

// Without a player position or dynamics the answer is false, so a stuck staff then waits for its
// life to run out. The distance is an approximation, so the edge of the range is not exact.
bool NearPlayer(const world::StrategyBlock* block) {
    shell::Vector3 p;
    if (!GetPlayerWorldPosition(p) || block->DynPtr == nullptr) return false;
    shell::Vector3 d;
    shell::MakeVectorDifference(block->DynPtr->Position, p, d);
    return shell::ApproximateMagnitude(d) < kStaffCollectRange;
}

// The record is built with placement new in LaunchStaff, so its destructor has to be called by
// hand. This hook does not release the memory itself.
void StaffTearDown(world::StrategyBlock* block) {
    if (block->BehaviourData != nullptr) static_cast<ThrownStaffData*>(block->BehaviourData)->~ThrownStaffData();
}

}  // namespace

// Acts only on entry to the state; starting the sequence on later frames would keep throwing it
// back to its first frame.
void StaffRaising(PlayerStatus*, PlayerWeaponSlot* slot) {
    if (!WeaponStateEntered(slot)) return;
    PlayModelSequence(kStaffSequence, 2, kFixedOne, false);
}

// The 16.16 value 0x12333 is 74547, or about 1.14.
void StaffLowering(PlayerStatus*, PlayerWeaponSlot* slot) {
    if (!WeaponStateEntered(slot)) return;
    TweenModelSequence(kFixedOne / 16, kStaffSequence, 3, 0x12333, false);
}

void StaffIdle(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = WeaponWide();
    world::HModelController* m = WeaponModel();
    if (m == nullptr) return;
    // Subsequence 0 is the resting loop and 8 the flourish. A leftover from another state, such as
    // swing 7 or throw 4, is blended back to 0, while 0 and 8 are left alone so that they are not
    // restarted each frame.
    if (m->SequenceType == kStaffSequence && m->SequenceSubtype != 0 && m->SequenceSubtype != 8)
        TweenModelSequence(kFixedOne / 8, kStaffSequence, 0, 5 * kFixedOne, true);
    // The flourish code below is reached only with the timer above 1.0. Starting a flourish sets
    // the timer to 0, so this gate closes again for a while.
    if (slot->StateTimer <= kFixedOne) return;
    // While the flag is set no new flourish is rolled; it is cleared only once the model reports
    // the sequence complete and the resting loop is back.
    if (w.StaffFlourishPlaying) {
        if (world::HModelAnimationComplete(m)) {
            TweenModelSequence(kFixedOne / 8, kStaffSequence, 0, 5 * kFixedOne, true);
            w.StaffFlourishPlaying = 0;
        }
    } else if ((shell::FastRandom() & 255) == 0 && world::HModelSequenceExists(m, kStaffSequence, 8)) {
        // The roll succeeds for one value in 256, and it is made once per call, so the average
        // wait depends on the frame rate.
        TweenModelSequence(kFixedOne / 4, kStaffSequence, 8, 4 * kFixedOne, false);
        slot->StateTimer = 0;
        w.StaffFlourishPlaying = 1;
    }
}

// Has no entry check: the swing is started whenever neither 7 nor 9 is playing, so staying in this
// state chains one swing after another. The blow itself comes from the model's events, not from a
// timer.
void StaffSwing(PlayerStatus*, PlayerWeaponSlot*) {
    world::HModelController* m = WeaponModel();
    if (m != nullptr && !ModelPlays(kStaffSequence, 7) && !ModelPlays(kStaffSequence, 9)) {
        // One random bit picks between the two swings. If the model lacks the chosen one, nothing
        // is started this frame and the next call rolls again.
        const int32_t sub = (shell::FastRandom() & 1) ? 9 : 7;
        if (world::HModelSequenceExists(m, kStaffSequence, sub)) TweenModelSequence(kFixedOne / 16, kStaffSequence, sub, 0x17000, false);
    }
    if (ModelEvents() != 0) {
        const DamageProfile p = AmmoProfile(kStaffSwingAmmo);
        const AmmoTemplate* a = GetAmmoTemplate(kStaffSwingAmmo);
        // With no ammo template the reach falls back to 4200.
        MeleeAttackInCone(&p, kFixedOne, a != nullptr ? a->AreaRadius : 4200);
    }
}

void StaffThrow(PlayerStatus*, PlayerWeaponSlot* slot) {
    world::HModelController* m = WeaponModel();
    if (m != nullptr && !ModelPlays(kStaffSequence, 4) && world::HModelSequenceExists(m, kStaffSequence, 4)) {
        world::SetHModelSequence(m, kStaffSequence, 4, kFixedOne / 2);
        // With the loop flag cleared the throw plays through once, so its launch event does not
        // come round again from a repeat.
        m->ControllerFlags &= ~world::kHModelLooped;
    }
    // The staff leaves the hand on the model's event, and only with rounds left. The launch also
    // needs the "Staff ROOT" section; without it nothing is thrown.
    if (ModelEvents() != 0 && slot->PrimaryRounds > 0) {
        if (world::HModelSection* root = WeaponModelSection("Staff ROOT")) LaunchStaff(root, nullptr);
    }
}

// Serves as the row's secondary fire. It reports success without cost because the throw itself is
// done later by StaffThrow.
int32_t FireAlwaysSucceeds(PlayerWeaponSlot*) {
    return 1;
}

// Returns 1 once the staff is complete and 0 on failure. A block that was already spawned is
// flagged for destruction if its dynamics or data cannot be allocated, so no half-built staff
// stays in the world.
int32_t LaunchStaff(world::HModelSection* section, world::StrategyBlock* owner) {
    if (section == nullptr) return 0;
    world::DisplayBlock* block = world::SpawnObjectOfKind(kStaffKind, section->WorldPosition);
    if (block == nullptr || block->SBptr == nullptr) return 0;
    world::StrategyBlock* sb = block->SBptr;
    block->ObFlagsA |= 1;
    world::DYNBLOCK* dyn = world::AllocateDynamicsBlock(2);
    if (dyn == nullptr) {
        world::FlagStrategyBlockForDestruction(sb);
        return 0;
    }
    sb->DynPtr = dyn;
    dyn->DynamicsType = world::kDynamicsNoCollision;
    dyn->DynFlags |= 1u << 18;
    sb->Health = sb->Armour = 100 * kFixedOne;
    sb->DamageFlags = (sb->DamageFlags & ~0x1Fu) | 0x80u;
    const render::VDB* vdb = render::ActiveVDB();
    if (vdb != nullptr) {
        shell::Matrix3 m = vdb->ViewMatrix;
        // Transposing a rotation inverts it, so the view matrix becomes view-to-world. Its third
        // row is then the direction of sight in world space, which the impulse below follows.
        shell::TransposeMatrix(m);
        dyn->OrientMat = dyn->PrevOrientMat = m;
        shell::MatrixToEuler(m, dyn->OrientEuler);
        dyn->PrevOrientEuler = dyn->OrientEuler;
        // The staff starts at the camera, not at the hand section where the block was spawned.
        // Setting the previous position to the same point keeps the first behaviour pass from
        // reading the placement as movement.
        dyn->Position = dyn->PrevPosition = vdb->CameraPosition;
        dyn->LinImpulse = {MultiplyFixed(m.m31, kStaffSpeed), MultiplyFixed(m.m32, kStaffSpeed),
                           MultiplyFixed(m.m33, kStaffSpeed)};
    }
    auto* data = static_cast<ThrownStaffData*>(shell::AllocateMem(sizeof(ThrownStaffData)));
    if (data == nullptr) {
        world::FlagStrategyBlockForDestruction(sb);
        return 0;
    }
    new (data) ThrownStaffData{};
    // The struct's default life is 0, which would end the staff on its first behaviour pass.
    data->Life = kStaffLife;
    world::SetSBHandle(&data->Owner, owner);
    sb->BehaviourData = data;
    return 1;
}

// Each frame takes life first, then tries to ride a body, then handles flight. The early returns
// keep these apart: a staff that rides a section or sits in scenery does no ray test and deals no
// damage.
void StaffPickupBehaviour(world::StrategyBlock* block) {
    ThrownStaffData* data = DataOf(block);
    if (data == nullptr || block->DynPtr == nullptr || (block->Flags & world::kSBDestroyThisFrame)) return;
    data->Life -= shell::FrameTime();
    // A staff that stays out would hold its blocks for good: it ends with its life, or is taken back.
    if (data->Life <= 0 || ((data->StuckInScenery || data->StuckIn.Block != nullptr) && NearPlayer(block))) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    world::DYNBLOCK* d = block->DynPtr;
    // Rides the body: the stored offset is turned by the section's present orientation and added
    // to its position. With an unrotated section at (1000, 0, 0) and an offset of (0, 0, 100), the
    // staff sits at (1000, 0, 100).
    if (world::StrategyBlock* body = world::GetSBFromHandle(&data->StuckIn)) {
        world::DisplayBlock* bodyBlock = body->DisplayPtr;
        auto* model = bodyBlock != nullptr ? static_cast<world::HModelController*>(bodyBlock->ObHModel) : nullptr;
        world::HModelSection* s = model != nullptr ? world::GetSectionByIndex(model->RootSection, data->SectionIndex) : nullptr;
        if (s != nullptr && !(s->SectionFlags & world::kSectionRemoved)) {
            shell::Vector3 o = data->Offset;
            shell::RotateVector(o, s->WorldOrientation);
            d->Position = {s->WorldPosition.x + o.x, s->WorldPosition.y + o.y, s->WorldPosition.z + o.z};
            shell::Vector3 dir = data->Direction;
            shell::RotateVector(dir, s->WorldOrientation);
            shell::MakeOrientationFromDirection(dir, d->OrientMat);
            shell::MatrixToEuler(d->OrientMat, d->OrientEuler);
            world::SyncDisplayBlockWithDynamics(block);
            return;
        }
        // The section or its model is gone, so the staff lets go. Bit 0 of DynFlags, cleared when
        // it stuck, is set again and control falls through to the flight code in the same frame.
        world::ClearSBHandle(&data->StuckIn);
        d->DynFlags |= 1u;
    }
    // In scenery nothing moves the staff any more; only the life and collection tests above still
    // apply.
    if (data->StuckInScenery) return;
    shell::Vector3 m;
    shell::MakeVectorDifference(d->Position, d->PrevPosition, m);
    shell::Vector3 dir = m;
    const int32_t moved = shell::Magnitude(m);
    // A zero movement cannot be normalised, so the staff's own forward axis gives the ray its
    // direction. This is the case on a pass where current and previous position are still equal.
    if (moved == 0) {
        dir = {d->OrientMat.m31, d->OrientMat.m32, d->OrientMat.m33};
    } else {
        shell::Normalise(dir);
        shell::MakeOrientationFromDirection(dir, d->OrientMat);
        shell::MatrixToEuler(d->OrientMat, d->OrientEuler);
    }
    // The ray starts at the previous position, so an object crossed between two frames is still
    // found.
    world::FindNearestRayHit(dir, d->PrevPosition, false, block->DisplayPtr);
    const world::RayHitRecord hit = world::NearestRayHit();
    // Hits count up to 10 units beyond this frame's movement: after moving 300, a hit at 305
    // counts and one at 310 does not.
    if (hit.NearestObject != nullptr && hit.HitDistance < moved + 10) {
        world::StrategyBlock* target = hit.NearestObject->SBptr;
        const DamageProfile p = AmmoProfile(kStaffThrowAmmo);
        if (target != nullptr) {
            // Only the latest target is remembered. A staff passing through A for several frames
            // hurts it once, but after striking B it could hurt A again.
            if (target->Name == data->LastStruck) {
                objects::AddTrailSegment(d);
                return;
            }
            data->LastStruck = target->Name;
            shell::Vector3 local;
            WorldVectorToObjectSpace(target, dir, local);
            auto* model = static_cast<world::HModelController*>(hit.NearestObject->ObHModel);
            // A hit section is used only if it belongs to the struck object's own model; otherwise
            // the damage goes to the object as a whole.
            world::HModelSection* section = (model != nullptr && hit.HitSection != nullptr &&
                                             hit.HitSection->Controller == model)
                                                ? hit.HitSection
                                                : nullptr;
            if (section == nullptr) {
                CauseDamageToObject(target, &p, kFixedOne, &local);
            } else {
                render::AddObjectDecal(hit.HitNormal, hit.HitPoint, section);
                world::DisplayBlock* severed =
                    CauseDamageToHModel(model, target, &p, kFixedOne, section, &local, &hit.HitPoint, 0);
                // If the blow cut a part off, the staff does not stick and flies on. Otherwise it
                // keeps the section's index, not a pointer, and looks the section up again on each
                // later pass.
                if (severed == nullptr && section->Template != nullptr) {
                    world::SetSBHandle(&data->StuckIn, target);
                    data->SectionIndex = section->Template->Index;
                    shell::Matrix3 toSection = section->WorldOrientation;
                    // The transposed orientation turns world vectors into the section's own space.
                    // This is the inverse of the rotation done while riding, so offset and
                    // direction stay fixed to the limb as it moves.
                    shell::TransposeMatrix(toSection);
                    shell::Vector3 o;
                    shell::MakeVectorDifference(hit.HitPoint, section->WorldPosition, o);
                    shell::RotateVector(o, toSection);
                    data->Offset = o;
                    shell::Vector3 dd = dir;
                    shell::RotateVector(dd, toSection);
                    data->Direction = dd;
                    d->DynFlags &= ~1u;
                    Stick(block, hit.HitPoint);
                    return;
                }
            }
        } else {
            // An object without a strategy block is treated as scenery: no damage is dealt, and
            // the staff stays there for the rest of its life.
            const shell::Vector3 to{hit.HitPoint.x + dir.x, hit.HitPoint.y + dir.y, hit.HitPoint.z + dir.z};
            objects::SprayParticlesAroundPoint(hit.HitPoint, to, 20, 20);
            render::AddLightElement(6, hit.HitPoint);
            d->DynamicsType = world::kDynamicsBox;
            d->DynFlags |= 1u << 10;
            d->GravityMode = world::kGravitySurfaceFollowing;
            data->StuckInScenery = 1;
            Stick(block, hit.HitPoint);
            return;
        }
    }
    // Reached in free flight, and also after a blow that did not make the staff stick, so the
    // trail goes on past the target.
    objects::AddTrailSegment(d);
}

void RegisterStaffPickupKind() {
    world::BehaviourKindHooks hooks;
    hooks.perFrame = StaffPickupBehaviour;
    hooks.tearDown = StaffTearDown;
    world::RegisterBehaviourKindHooks(kStaffKind, hooks);
}

// The loop gives the listed states the idle routine, and the four named states then get their own.
// The primary fire pointer is left as the caller set it.
void AttachStaffRoutines(WeaponTemplate& row) {
    row.SecondaryFire = FireAlwaysSucceeds;
    for (int s : {0, 2, 3, 5, 6, 9, 10, 11, 12}) row.StateFunction[s] = StaffIdle;
    row.StateFunction[kWeaponPrimaryFiring] = StaffSwing;
    row.StateFunction[kWeaponSecondaryFiring] = StaffThrow;
    row.StateFunction[kWeaponRaising] = StaffRaising;
    row.StateFunction[kWeaponLowering] = StaffLowering;
}

}  // namespace kov::player
