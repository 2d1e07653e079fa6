// The Sentinel's turret and two gun arms: aiming through pairs of delta sequences, the weapon each arm
// picks by the target's distance (flamer close, machine gun between, rockets far), the barrels, the
// tracks and the muzzle effects.
#include <algorithm>
#include <cmath>
#include <utility>

#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_targets.h"
#include "npc/marine_fire.h"
#include "npc/marine_squad.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/sentinel_bot.h"
#include "npc/waypoints.h"
#include "objects/projectiles.h"
#include "player/player_damage.h"
#include "render/lights.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"

namespace kov::npc {
namespace {

using shell::EulerAngles;
using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kGunAmmo = 22;
// The gun fires only at exactly this speed, which MoveToward reaches without overshooting.
constexpr int32_t kFullSpin = 48 * kOne;
constexpr uint32_t kRocketGone = 0x4;
constexpr uint32_t kOnFloor = 0x800;

// Wrapped ranges: (upper, lower) with the angles from lower up through 4095 and 0 up to upper.
constexpr EulerAngles kTurretMax{512, 1024, 0};
// With the maximum above, yaw runs from 3072 through 0 to 1024, a quarter turn to either side.
constexpr EulerAngles kTurretMin{2560, 3072, 0};
constexpr EulerAngles kArmMax{512, 512, 0};
// 3584 is 512 below a full circle of 4096, so an arm reaches an eighth of a turn each way in pitch
// and yaw.
constexpr EulerAngles kArmMin{3584, 3584, 0};
constexpr EulerAngles kTurretShifts{8, 6, 0};
constexpr EulerAngles kArmShifts{8, 8, 0};

// Pitch travels as x, yaw as y and roll as z. SetAngles uses the same mapping in reverse.
EulerAngles AnglesOf(const SentinelJoint& j) {
    return {j.Pitch, j.Yaw, j.Roll};
}
void SetAngles(SentinelJoint& j, const EulerAngles& e) {
    j.Pitch = e.x;
    j.Yaw = e.y;
    j.Roll = e.z;
}

// Gives null for a missing model, root, name or section, so callers need a single test. Null names
// do occur, as in the turret's descriptor.
world::HModelSection* SectionOf(world::HModelController* model, const char* name) {
    return model != nullptr && model->RootSection != nullptr && name != nullptr
               ? world::GetSectionByName(model->RootSection, name)
               : nullptr;
}

// Turns a step towards the neutral pose; the flags of the arm are not touched.
void Relax(SentinelJoint& j, const EulerAngles& shifts) {
    EulerAngles e = AnglesOf(j);
    shell::TurnAnglesTowards(e, {0, 0, 0}, shifts);
    SetAngles(j, e);
}

// Aims one arm at the turret-frame vector; outside its reach it keeps its pose.
void AimArm(SentinelArm& arm, const Vector3& w, const Vector3& pivot) {
    EulerAngles desired;
    VectorToPitchAndYaw({w.x - pivot.x, w.y - pivot.y, w.z - pivot.z}, desired);
    desired.z = 0;
    // Leaves before any flag is set. An arm out of reach counts as such only if
    // ResetSentinelArmFrame cleared the flags of the frame before.
    if (!IsEulerWithinLimits(desired, kArmMax, kArmMin)) return;
    EulerAngles now = AnglesOf(arm.Joint);
    // An arm already in the wanted pose counts as aimed without turning.
    int32_t aimed = 1;
    if (now.x != desired.x || now.y != desired.y) {
        const bool there = shell::TurnAnglesTowards(now, desired, kArmShifts);
        const int32_t unclamped = ClampEulerToLimits(now, kArmMax, kArmMin);
        // Both must hold: the turn arrived this frame and the limits did not have to alter the
        // result.
        aimed = there && unclamped ? 1 : 0;
        SetAngles(arm.Joint, now);
        arm.Flags |= kArmTurned;
    }
    arm.Flags |= kArmInReach;
    if (aimed) arm.Flags |= kArmAimed;
    else arm.Flags &= ~kArmAimed;
}

// Maps a half circle centred on angle 0 to a sequence time: 3072 gives 0, 3584 gives 16382, 0
// gives 32765 and 1024 gives 65530. Angles below 3072 are lifted by 4096 first, so the range runs
// on through the wrap.
int32_t G(int32_t a) {
    return static_cast<int32_t>((int64_t((a < 3072 ? a + 4096 : a) - 3072) * 65530) / 2048);
}

// Skips a joint whose sequence is missing and holds the time within 16 bits.
void WriteDelta(world::DeltaSequence* d, int32_t value) {
    if (d != nullptr) d->Timer = std::clamp(value, 0, 0xffff);
}

// Steps towards the target with separate rates for rising and falling, and stops exactly on it.
// Tests for equality with a full value depend on this.
void MoveToward(int32_t& value, int32_t target, int32_t up, int32_t down) {
    if (value < target) value = std::min(target, value + up);
    else if (value > target) value = std::max(target, value - down);
}

}  // namespace

const SentinelArmDescriptor kSentinelLeftArm{5, 6, 2, "LeftArmYaw", "LeftArmPitch", "LeftBarrels", "Lefthand", "LeftMuzzle", "LeftFlamerMuzzle", "LeftFlameStarter",
                                             {"RocketD", "RocketE", "RocketF"}};
const SentinelArmDescriptor kSentinelRightArm{10, 11, 7, "RightArmYaw", "RightArmPitch", "RightBarrels", "RightHand", "RightMuzzle", "RightFlamerMuzzle",
                                              "RightFlameStarter", {"RocketA", "RocketB", "RocketC"}};
// Uses the arm descriptor for its yaw and pitch names only; the names for barrels, hand, muzzles
// and rockets are null.
const SentinelArmDescriptor kSentinelTurret{15, 4, 0, "TurretYaw", "TurretPitch", nullptr, nullptr, nullptr, nullptr, nullptr, {nullptr, nullptr, nullptr}};

void InitialiseSentinelJoint(SentinelJoint& joint) {
    joint = SentinelJoint{};
}

// First is the yaw sequence and Second the pitch one. ApplySentinelJoint writes to them on that
// understanding.
void AddSentinelJointDeltas(SentinelJoint& joint, const SentinelArmDescriptor& d, world::HModelController* model) {
    joint.First = world::AddDeltaSequence(model, d.YawName, 21, d.YawDelta, 0);
    joint.Second = world::AddDeltaSequence(model, d.PitchName, 21, d.PitchDelta, 0);
}

void InitialiseSentinelArm(SentinelArm& arm, const SentinelArmDescriptor& d, world::HModelController* model) {
    // The reset comes first because it also clears the sequence pointers filled in below.
    arm = SentinelArm{};
    InitialiseSentinelJoint(arm.Joint);
    AddSentinelJointDeltas(arm.Joint, d, model);
    arm.SpinDelta = world::AddDeltaSequence(model, d.SpinName, 21, d.SpinDelta, 0);
    if (arm.SpinDelta != nullptr) {
        world::SetDeltaSequenceLooped(arm.SpinDelta, 1);
        // The barrels start at rest. SpinBarrel sets the playing flag once they have speed.
        arm.SpinDelta->Flags &= ~world::kDeltaPlaying;
    }
}

// Looks the sequences up again by name in the existing model and replaces only the pointers,
// leaving angles, ammunition and flags as they are.
void FindSentinelDeltas(SentinelData& s) {
    const auto find = [&s](const char* name) { return world::FindDeltaSequence(&s.Model, name); };
    for (auto [joint, d] : {std::pair{&s.Turret, &kSentinelTurret}, std::pair{&s.Left.Joint, &kSentinelLeftArm},
                            std::pair{&s.Right.Joint, &kSentinelRightArm}}) {
        joint->First = find(d->YawName);
        joint->Second = find(d->PitchName);
    }
    s.Left.SpinDelta = find(kSentinelLeftArm.SpinName);
    s.Right.SpinDelta = find(kSentinelRightArm.SpinName);
    s.LeftTrack = find("LeftTrack");
    s.RightTrack = find("RightTrack");
}

void SetSentinelJointActive(SentinelJoint& joint, int32_t on) {
    if (joint.First != nullptr) world::SetDeltaSequenceActive(joint.First, on);
    if (joint.Second != nullptr) world::SetDeltaSequenceActive(joint.Second, on);
}

void SetSentinelArmActive(SentinelArm& arm, int32_t on) {
    SetSentinelJointActive(arm.Joint, on);
    if (arm.SpinDelta != nullptr) world::SetDeltaSequenceActive(arm.SpinDelta, on);
}

void SetSentinelDeltasActive(SentinelData& s, int32_t on) {
    SetSentinelJointActive(s.Turret, on);
    SetSentinelArmActive(s.Left, on);
    SetSentinelArmActive(s.Right, on);
    for (world::DeltaSequence* t : {s.LeftTrack, s.RightTrack})
        if (t != nullptr) world::SetDeltaSequenceActive(t, on);
}

// Leaves the last written angles alone, so ApplySentinelJoint sees the change and moves the model
// to neutral at once. RelaxSentinelJoints gets there by turning.
void ZeroSentinelJoints(SentinelData& s) {
    for (SentinelJoint* j : {&s.Turret, &s.Left.Joint, &s.Right.Joint}) j->Pitch = j->Yaw = j->Roll = 0;
}

void RelaxSentinelJoints(SentinelData& s) {
    Relax(s.Turret, kTurretShifts);
    Relax(s.Left.Joint, kArmShifts);
    Relax(s.Right.Joint, kArmShifts);
}

// Turns the turret first, then aims the arms from wherever the turret now stands. Needs the
// dynamics block, and a TargetPoint in world coordinates.
void AimSentinel(StrategyBlock* block) {
    SentinelData& s = *GetSentinelData(block);
    const Vector3& at = block->DynPtr->Position;
    Vector3 v = ToBlockFrame(block, {s.TargetPoint.x - at.x, s.TargetPoint.y - at.y, s.TargetPoint.z - at.z});
    v = {v.x - s.TurretPivot.x, v.y - s.TurretPivot.y, v.z - s.TurretPivot.z};
    EulerAngles desired;
    VectorToPitchAndYaw(v, desired);
    desired.z = 0;
    EulerAngles turret = AnglesOf(s.Turret);
    if (turret.x != desired.x || turret.y != desired.y) {
        shell::TurnAnglesTowards(turret, desired, kTurretShifts);
        // The turret stops at its limit and the arms take up the rest: for a target at yaw 1200 it
        // halts at 1024, leaving about 176, well within an arm's 512.
        ClampEulerToLimits(turret, kTurretMax, kTurretMin);
        SetAngles(s.Turret, turret);
    }
    shell::Matrix3 m;
    // Built from the pose reached this frame and not from the desired one, so the arms are right
    // even while the turret is still turning.
    shell::CreateEulerMatrix(turret, m);
    Vector3 w = v;
    shell::RotateVector(w, m);
    AimArm(s.Left, w, s.LeftPivot);
    AimArm(s.Right, w, s.RightPivot);
}

// Sets two sorts of flag. The wanted flags wind a weapon up and need sight, reach and range; the
// fires flags allow shooting and need only an aimed arm with supply left. UpdateSentinelArmWeapons
// demands full spin or full flame besides. It must run after AimSentinel, which sets reach and
// aim.
void ChooseSentinelArmWeapons(SentinelData& s, SentinelArm& arm, const SentinelArmDescriptor& descriptor) {
    if ((s.Flags & kSentinelTargetInSight) && (arm.Flags & kArmInReach)) {
        const int32_t d = s.TargetDistance;
        // Beyond 75000 nothing is picked. From there down to just over 40000 it is rockets, then
        // the gun to just over 10000, and the flamer below, with the gun standing in once the fuel
        // is gone.
        if (d > 75000) {
        } else if (d > 40000) {
            // The rocket search comes last because it can mark the arm as exhausted.
            if (s.MissileCooldown == 0 && (arm.Flags & kArmAimed) && FindReadySentinelRocket(s, arm, descriptor) != nullptr) {
                arm.MissileTarget = s.Target.Block;
                // The cooldown belongs to the whole Sentinel, so one arm's rocket holds back the
                // other arm too.
                s.MissileCooldown = 5 * kOne;
            }
        } else if (d > 10000) {
            if (arm.GunAmmunition > 0) arm.Flags |= kArmGunWanted;
        } else if (arm.FlamerFuel > 0) {
            arm.Flags |= kArmFlamerWanted;
        } else if (arm.GunAmmunition > 0) {
            arm.Flags |= kArmGunWanted;
        }
    }
    if (arm.Flags & kArmAimed) {
        if (arm.GunAmmunition > 0) arm.Flags |= kArmGunFires;
        if (arm.FlamerFuel > 0) arm.Flags |= kArmFlamerFires;
    }
}

void ChooseSentinelWeapons(SentinelData& s) {
    // The left arm is asked first and so gets the rocket when both could fire.
    ChooseSentinelArmWeapons(s, s.Left, kSentinelLeftArm);
    ChooseSentinelArmWeapons(s, s.Right, kSentinelRightArm);
}

void UpdateSentinelArmWeapons(StrategyBlock* block, SentinelArm& arm, const SentinelArmDescriptor& d) {
    SentinelData& s = *GetSentinelData(block);
    const int32_t t = shell::FrameTime();
    // Builds up four times as fast as it dies down: from 0 to kOne takes frame times adding up to
    // 2 * kOne, and back down 8 * kOne.
    MoveToward(arm.FlamerStrength, (arm.Flags & kArmFlamerWanted) ? kOne : 0, t / 2, t / 8);
    if ((arm.Flags & kArmFlamerFires) && arm.FlamerStrength == kOne && arm.FlamerFuel > 0) {
        // Without a muzzle section there is no flame, and no fuel is spent.
        if (world::HModelSection* muzzle = SectionOf(&s.Model, d.FlamerMuzzle)) {
            objects::EmitFlamethrowerParticles(muzzle->WorldPosition, {}, muzzle->WorldOrientation, 0,
                                               arm.FlameAccumulator);
            arm.FlamerFuel = std::max(0, arm.FlamerFuel - t);
            arm.EventBits |= 1u;
        }
    }
    // Worked out once, before the ammunition is reduced, and used again for the muzzle flash
    // below.
    const bool gunFires = (arm.Flags & kArmGunFires) && arm.BarrelSpin == kFullSpin;
    if (gunFires && arm.GunAmmunition > 0) {
        FireSentinelGun(block, arm, d);
        arm.GunAmmunition = std::max(0, arm.GunAmmunition - t);
    }
    // The rocket is looked up again, since choosing the weapon stored only the target. If none is
    // left nothing is launched.
    if (arm.MissileTarget != nullptr)
        if (world::HModelSection* rocket = FindReadySentinelRocket(s, arm, d))
            LaunchSentinelRocket(block, rocket, arm.MissileTarget);
    if (block->DisplayPtr != nullptr) {
        UpdateSentinelMuzzleEffect(&s.Model, arm.MuzzleFlash, gunFires, d.Muzzle, 2, 2);
        // The starter flame shows as soon as the strength leaves 0, so it burns before the jet
        // opens and while the flamer dies down.
        UpdateSentinelMuzzleEffect(&s.Model, arm.PilotFlame, arm.FlamerStrength > 0, d.FlameStarter, 8, 13);
    }
    // Comes last because it reads the effect pointers and the flame bit set above.
    UpdateSentinelArmEvents(arm);
}

void FireSentinelGun(StrategyBlock* block, SentinelArm& arm, const SentinelArmDescriptor& d) {
    (void)arm;
    SentinelData& s = *GetSentinelData(block);
    world::HModelSection* hand = SectionOf(&s.Model, d.Hand);
    if (hand == nullptr) return;
    // Damage grows with the length of the frame, which keeps it even across frame rates: a frame
    // of kOne / 30 gives a multiple of about kOne.
    const int32_t multiple = shell::FrameTime() * 30;
    const shell::Matrix3& o = hand->WorldOrientation;
    // The third row of the hand's orientation is the direction the gun points.
    Vector3 direction{o.m31, o.m32, o.m33};
    // The mask turns a negative offset into the same turn on a circle of 4096: -50 becomes 4046.
    const EulerAngles scatter{((shell::FastRandom() % 100) - 50) & 0xfff, ((shell::FastRandom() % 100) - 50) & 0xfff, 0};
    shell::Matrix3 m;
    shell::CreateEulerMatrix(scatter, m);
    shell::RotateVector(direction, m);
    world::FindNearestRayHit(direction, hand->WorldPosition, false, block->DisplayPtr);
    // Copied by value, so ray tests made while the impact is handled cannot change the hit used
    // here.
    const world::RayHitRecord hit = world::NearestRayHit();
    StrategyBlock* struck = hit.NearestObject != nullptr ? hit.NearestObject->SBptr : nullptr;
    if (struck != nullptr) player::HandleWeaponImpact(hit.HitPoint, struck, kGunAmmo, direction, multiple, hit.HitSection);
    StrategyBlock* target = s.Target.Block;
    // A target the ray did not strike as an object can still be hit by the separate far test.
    // Comparing it with the struck block keeps one shot from hurting it twice.
    if (target != nullptr && target != struck && RayReachesFarTarget(target, hand->WorldPosition, direction))
        player::HandleWeaponImpact(target->DynPtr->Position, target, kGunAmmo, direction, multiple, nullptr);
}

void SpinBarrel(int32_t& spin, int32_t wanted, world::DeltaSequence* delta) {
    const int32_t before = spin;
    const int32_t t = shell::FrameTime();
    // Full speed takes frame times adding up to 1.5 * kOne, and stopping takes 3 * kOne.
    MoveToward(spin, wanted ? kFullSpin : 0, t * 32, t * 16);
    // At a steady speed the sequence is left alone, so its time is set only when the speed
    // changes.
    if (spin == before || delta == nullptr) return;
    if (spin > 0) {
        // The sequence time is the inverse of the speed, so at full spin it is 1/48 of kOne. The
        // test above keeps a speed of 0 out of the division.
        world::SetDeltaSequenceTime(delta, shell::DivideFixed(kOne, spin));
        delta->Flags |= world::kDeltaPlaying;
    } else {
        delta->Flags &= ~world::kDeltaPlaying;
    }
}

void SpinSentinelArmBarrels(SentinelArm& arm) {
    SpinBarrel(arm.BarrelSpin, (arm.Flags & kArmGunWanted) ? 1 : 0, arm.SpinDelta);
}

// Returns the first rocket in the descriptor's order that has not been launched. Once none is
// found the exhausted flag spares later searches, and ResetSentinelArmFrame deliberately keeps
// that flag.
world::HModelSection* FindReadySentinelRocket(SentinelData& s, SentinelArm& arm, const SentinelArmDescriptor& d) {
    if (arm.Flags & kArmRocketsExhausted) return nullptr;
    for (const char* name : d.Rockets) {
        // A model without this rocket has one fewer to fire.
        world::HModelSection* rocket = SectionOf(&s.Model, name);
        if (rocket != nullptr && !(rocket->SectionFlags & kRocketGone)) return rocket;
    }
    arm.Flags |= kArmRocketsExhausted;
    return nullptr;
}

void LaunchSentinelRocket(StrategyBlock* sentinel, world::HModelSection* section, StrategyBlock* target) {
    if (section == nullptr) return;
    MakeSentinelMissile(section->WorldPosition, section->WorldOrientation, target, sentinel);
    // Marks the rocket as used, so the next search moves on to the following name.
    section->SectionFlags |= kRocketGone;
}

// Writes a sequence time only when the angle differs from the last one written. Roll has no
// sequence here and is merely remembered.
void ApplySentinelJoint(SentinelJoint& j, bool turret) {
    if (j.Yaw != j.LastYaw) {
        // The turret's yaw sequence covers a full circle from angle 0, so 1024 gives 16382. An
        // arm's yaw is centred instead, with 0 giving 32765.
        WriteDelta(j.First, turret ? static_cast<int32_t>(int64_t(j.Yaw) * 65530 / 4096) : G(j.Yaw));
        j.LastYaw = j.Yaw;
    }
    if (j.Pitch != j.LastPitch) {
        // Pitch runs backwards along its sequence: 0 gives 32765 and 512 gives 16383.
        WriteDelta(j.Second, 65530 - G(j.Pitch));
        j.LastPitch = j.Pitch;
    }
    j.LastRoll = j.Roll;
}

void ApplySentinelJointDeltas(SentinelData& s) {
    ApplySentinelJoint(s.Turret, true);
    ApplySentinelJoint(s.Left.Joint, false);
    ApplySentinelJoint(s.Right.Joint, false);
}

void AnimateSentinelTracks(StrategyBlock* block) {
    SentinelData& s = *GetSentinelData(block);
    const world::DYNBLOCK* dyn = block->DynPtr;
    // The tracks stand still while the Sentinel is off the floor or either sequence is missing.
    if (s.LeftTrack == nullptr || s.RightTrack == nullptr || !(dyn->DynFlags & kOnFloor)) return;
    const int64_t d = int64_t(shell::ApproximateMagnitude(dyn->LinVelocity)) * shell::FrameTime();
    int32_t turn = (dyn->OrientEuler.y - s.HeadingAtStart) & shell::kAngleMask;
    // Takes the shorter way round: a heading going from 10 to 4090 gives 4080, which becomes -16.
    if (turn >= 2048) turn -= 4096;
    const int64_t r = std::llround(double(turn) * 356917792.0 / 4096.0);
    // Turning is added to one track and taken from the other, so a turn on the spot runs them in
    // opposite directions. The mask wraps the time both ways, with -1 becoming 65535.
    s.LeftTrack->Timer = static_cast<int32_t>((s.LeftTrack->Timer + (d + r) / 240) & 0xffff);
    s.RightTrack->Timer = static_cast<int32_t>((s.RightTrack->Timer + (d - r) / 240) & 0xffff);
}

// Call it each frame with the same effect pointer: it removes the effect when off or when the
// section is missing, moves one that exists, and makes one otherwise.
void UpdateSentinelMuzzleEffect(world::HModelController* model, world::DisplayBlock*& effect, bool on,
                                const char* sectionName, int32_t type, int32_t light) {
    world::HModelSection* section = on ? SectionOf(model, sectionName) : nullptr;
    if (section == nullptr) {
        RemoveSentinelEffect(effect);
        return;
    }
    if (effect != nullptr) {
        MoveMuzzleFlash(effect, section->WorldPosition, section->WorldOrientation);
        return;
    }
    effect = MakeMuzzleFlash(section->WorldPosition, section->WorldOrientation, type);
    // A light is attached once, when the effect is made; 0 means no light.
    if (effect != nullptr && light != 0) render::AttachLightOfKind(effect, light);
}

// Begins an arm's frame and must run before aiming and weapon choice, whose flags and missile
// target it would otherwise wipe.
void ResetSentinelArmFrame(SentinelArm& arm) {
    arm.Flags &= kArmRocketsExhausted;
    arm.MissileTarget = nullptr;
    arm.EventBits &= ~1u;
}

void ClearSentinelEvents(SentinelData& s) {
    // Clears bits 2, 4, 8 and 16. Bit 1 is left to ResetSentinelArmFrame.
    s.Left.EventBits &= ~0x1eu;
    s.Right.EventBits &= ~0x1eu;
    s.EventBits &= ~3u;
}

// Only sets bits, so they gather over several frames until ClearSentinelEvents runs. Bit 1 lasts a
// single frame, and bit 16 keeps the news that the flamer fired.
void UpdateSentinelArmEvents(SentinelArm& arm) {
    if (arm.Flags & kArmGunWanted) arm.EventBits |= 2u;
    if (arm.MuzzleFlash != nullptr) arm.EventBits |= 4u;
    if (arm.PilotFlame != nullptr) arm.EventBits |= 8u;
    if (arm.EventBits & 1u) arm.EventBits |= 16u;
}

void RemoveSentinelEffect(world::DisplayBlock*& effect) {
    RemoveMuzzleFlash(effect);
    // Clearing the caller's pointer lets UpdateSentinelMuzzleEffect make a new effect later
    // instead of moving a removed one.
    effect = nullptr;
}

void RemoveSentinelArmEffects(SentinelArm& arm) {
    RemoveSentinelEffect(arm.MuzzleFlash);
    RemoveSentinelEffect(arm.PilotFlame);
}

// Leaves the pilot flame burning, unlike RemoveSentinelArmEffects.
void RemoveSentinelArmFlashes(SentinelArm& arm) {
    RemoveSentinelEffect(arm.MuzzleFlash);
}

}  // namespace kov::npc
