// The Kurvanth's servo aim (head, arms and torso through seven delta sequences), its three sight lasers
// and two beam guns, and its servo and footstep sounds.
#include <algorithm>
#include <cstdlib>

#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_npc.h"
#include "npc/kurvanth_targets.h"
#include "npc/marine_squad.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kGunAmmo = 23;

// Angles are in sixteenths of a 4096-unit circle, so 16384 is a quarter turn and 65536 a full one.
// The sweep range bounds the idle search and the track range bounds tracking and centring.
// sweepBit is the flag that remembers the sweep's direction, and movingBit is the one that asks
// for the servo sound.
struct JointLimits {
    int32_t sweepLow, sweepHigh, trackLow, trackHigh;
    uint32_t sweepBit, movingBit;
};
// Rows follow the order that also indexes Aim, AimDeltas and the delta names, so moving a row here
// alone would drive the wrong joint. Pan and tilt of one limb share a movingBit and so one servo
// sound. The torso has no sweep range and no direction bit; it is tracked or centred instead.
constexpr JointLimits kJoints[kKurvanthAimJoints] = {
    {-16384, 16384, -16384, 16384, kKurvSweepHeadPan, kKurvHeadServo},
    {-8192, 8192, -8192, 8192, kKurvSweepHeadTilt, kKurvHeadServo},
    {-10016, 14560, -10016, 14560, kKurvSweepLeftPan, kKurvLeftServo},
    {-16384, -8192, -16384, 16384, kKurvSweepLeftTilt, kKurvLeftServo},
    {-14560, 10016, -14560, 10016, kKurvSweepRightPan, kKurvRightServo},
    {-16384, -8192, -16384, 16384, kKurvSweepRightTilt, kKurvRightServo},
    {0, 0, -19120, 19120, 0, kKurvTorsoServo},
};

// Null when the model has no root section, so callers test the result before they read a position
// from it.
world::HModelSection* Section(KurvanthData& k, const char* name) {
    return k.Model.RootSection != nullptr ? world::GetSectionByName(k.Model.RootSection, name) : nullptr;
}

void Activate(KurvanthData& k, int joint) {
    if (k.AimDeltas[joint] != nullptr) world::SetDeltaSequenceActive(k.AimDeltas[joint], 1);
}

// Moves the angle toward the target by the step within the limits: 1 when it is on the target.
int32_t MoveAngle(int32_t& angle, int32_t target, int32_t step, int32_t low, int32_t high) {
    if (angle == target) return 1;
    // A target outside the limits is approached as far as the limit but never counts as reached.
    // With a target of 16384 and a high limit of 14560 the angle stops at 14560 and the result
    // stays 0.
    const int32_t goal = std::clamp(target, low, high);
    // Snapping over the last part of a step keeps the angle from swinging to and fro around the
    // goal, and makes it land on the exact value that the equality tests look for.
    if (std::abs(goal - angle) <= step) {
        angle = goal;
        return goal == target ? 1 : 0;
    }
    angle += goal > angle ? step : -step;
    return 0;
}

// A larger shift is a slower joint: a frame time of 4096 gives a step of 128 at shift 5 and 1024
// at shift 2, eight times as fast.
int32_t Step(int32_t shift) {
    return shell::FrameTime() >> shift;
}

// A bearing or elevation in 4096 units folded the way the tracking reads it.
int32_t Fold(int32_t a) {
    a &= shell::kAngleMask;
    if (a >= 3072) return a - 4096;
    if (a >= 2048) return a - 3072;
    return a;
}
// Scales to the sixteenths that Aim holds and mirrors what lies more than a quarter turn round:
// 400 gives 6400, while 1500 becomes 548 and gives 8768. The result stays within 16384 either way
// for a folded angle.
int32_t PanTarget(int32_t n) {
    return 16 * (n <= 1024 ? n : 2048 - n);
}

// Pan and tilt of one arm or the head toward their targets; true when both arrive.
bool TrackPair(KurvanthData& k, int pan, int tilt, int32_t shift, int32_t panTarget, int32_t tiltTarget) {
    const int32_t s = Step(shift);
    const JointLimits& p = kJoints[pan];
    const JointLimits& t = kJoints[tilt];
    // Both joints are moved before either result is tested, so the tilt keeps going while the pan
    // is still on its way.
    const int32_t a = MoveAngle(k.Aim[pan], panTarget, s, p.trackLow, p.trackHigh);
    const int32_t b = MoveAngle(k.Aim[tilt], tiltTarget, s, t.trackLow, t.trackHigh);
    Activate(k, pan);
    Activate(k, tilt);
    if (!(a && b)) k.Flags |= p.movingBit;
    return a && b;
}

// Runs the joint back and forth between its sweep limits. The direction bit lives in Flags, so the
// sweep carries on from frame to frame: set means rising. A left tilt at -8200 with a step of 128
// would pass -8192, so it stops there, the bit is cleared and the next frame goes down to -8320.
// The frame of the turn raises no moving bit.
void Sweep(KurvanthData& k, int joint, int32_t shift) {
    const JointLimits& j = kJoints[joint];
    int32_t& a = k.Aim[joint];
    const int32_t s = Step(shift);
    if (k.Flags & j.sweepBit) {
        a += s;
        if (a > j.sweepHigh) {
            a = j.sweepHigh;
            k.Flags &= ~j.sweepBit;
        } else {
            k.Flags |= j.movingBit;
        }
    } else {
        a -= s;
        if (a < j.sweepLow) {
            a = j.sweepLow;
            k.Flags |= j.sweepBit;
        } else {
            k.Flags |= j.movingBit;
        }
    }
    Activate(k, joint);
}

// Uses the track limits because zero lies outside the arms' tilt sweep of -16384 to -8192; within
// the sweep limits an arm could not get back to the middle.
void Centre(KurvanthData& k, int joint, int32_t shift) {
    const JointLimits& j = kJoints[joint];
    if (!MoveAngle(k.Aim[joint], 0, Step(shift), j.trackLow, j.trackHigh)) k.Flags |= j.movingBit;
    Activate(k, joint);
}

int32_t Clamp16(int32_t v) {
    return v >= 65536 ? 0xffff : std::clamp(v, 0, 0xffff);
}

// Turns an angle into a place in the joint's delta sequence, 0 to 0xffff with the middle near
// 0x8000. Head pan 0 gives 0x8001, a quarter turn one way gives 1, and the other way 65537, which
// Clamp16 brings down to 0xffff.
int32_t DeltaPosition(int joint, int32_t angle) {
    const int32_t p = angle >> 4;
    switch (joint) {
    case kAimHeadPan: return Clamp16(0x8001 - 32 * std::clamp(p, -1024, 1024));
    case kAimHeadTilt: return Clamp16((512 - std::clamp(p, -512, 512)) << 6);
    case kAimLeftPan: {
        // The arm reaches further to one side than the other, so each side has its own divisor,
        // twice its reach: 910 / 1820 and 626 / 1252 both come to one half, which maps each limit
        // to an end of the sequence.
        const int32_t q = std::clamp(p, -626, 910);
        return Clamp16(0x8001 - shell::DivideFixed(q, q > 0 ? 1820 : 1252));
    }
    case kAimRightPan: {
        const int32_t q = std::clamp(p, -910, 626);
        return Clamp16(shell::DivideFixed(q, q > 0 ? 1252 : 1820) + 0x7fff);
    }
    case kAimLeftTilt:
    case kAimRightTilt: return Clamp16((1024 - std::max(p, -1024)) << 5);
    default: return Clamp16(shell::DivideFixed(std::clamp(p, -1195, 1195), 2390) + 0x7fff);
    }
}

// The ray of a gun or sight from the section along its facing, drawn as a beam; the hit's block or null.
StrategyBlock* CastBeam(StrategyBlock* block, const world::HModelSection& section, KurvanthBeam& beam,
                        Vector3& direction) {
    // The third row of the section's world orientation is its forward axis, so the ray follows the
    // animated pose and not the angle the aim is heading for.
    const shell::Matrix3& o = section.WorldOrientation;
    direction = {o.m31, o.m32, o.m33};
    world::FindNearestRayHit(direction, section.WorldPosition, false, block->DisplayPtr);
    const world::RayHitRecord& hit = world::NearestRayHit();
    beam.Start = section.WorldPosition;
    if (hit.NearestObject != nullptr || hit.HitDistance < world::kNoRayHitDistance) {
        beam.End = hit.HitPoint;
    } else {
        // With nothing hit the beam is drawn an eighth of the direction vector long: a component
        // of 65536 gives 8192 units.
        beam.End = {beam.Start.x + (direction.x >> 3), beam.Start.y + (direction.y >> 3),
                    beam.Start.z + (direction.z >> 3)};
    }
    const StrategyBlock* p = player::PlayerStrategyBlock();
    // The test for a hit object comes first, since a miss and a player without a display block
    // would otherwise compare equal as two nulls.
    beam.HitsPlayer = hit.NearestObject != nullptr && p != nullptr && hit.NearestObject == p->DisplayPtr ? 1 : 0;
    beam.Active = 1;
    return hit.NearestObject != nullptr ? hit.NearestObject->SBptr : nullptr;
}

// Fires one gun for this frame if its flag is still up, and otherwise switches its beam off. The
// flag has to be raised again each frame, because KurvanthBehaviour clears it before the state
// runs.
void FireGun(StrategyBlock* block, const char* sectionName, uint32_t flag, uint32_t silenced, KurvanthBeam& beam) {
    KurvanthData& k = *GetKurvanthData(block);
    // HitSections gathers wounds over the machine's life, so a gun whose silencing bits are hit
    // loses its firing flag on every later frame too.
    if (k.HitSections & silenced) k.Flags &= ~flag;
    world::HModelSection* section = Section(k, sectionName);
    if (!(k.Flags & flag) || section == nullptr || (k.Flags & kKurvFar) || block->DisplayPtr == nullptr) {
        beam.Active = 0;
        return;
    }
    Vector3 direction;
    StrategyBlock* hit = CastBeam(block, *section, beam, direction);
    // The impact grows with the frame time, so a long frame does the work of several short ones:
    // 4096 gives 102400 and 8192 twice that.
    const int32_t multiple = shell::FrameTime() * 25;
    // Copied out of the shared hit record, so the impact works from this ray's values even if
    // another ray is cast meanwhile.
    const world::RayHitRecord record = world::NearestRayHit();
    if (hit != nullptr) player::HandleWeaponImpact(record.HitPoint, hit, kGunAmmo, direction, multiple, record.HitSection);
    // The ray finds objects through their display blocks, so the target gets a second test of its
    // own. Comparing it with the block already hit keeps one shot from counting twice. No section
    // is known for such a hit, and the impact is put at the target's position.
    StrategyBlock* target = k.Target.Block;
    if (target != nullptr && target != hit && RayReachesFarTarget(target, section->WorldPosition, direction))
        player::HandleWeaponImpact(target->DynPtr->Position, target, kGunAmmo, direction, multiple, nullptr);
}

}  // namespace

// Looks the pointers up again by name, leaving null for a delta the model lacks; the users of
// AimDeltas skip nulls. KurvanthBehaviour calls this at the start of each frame, before the aim is
// touched.
void FindKurvanthAimDeltas(KurvanthData& k) {
    for (int i = 0; i < kKurvanthAimJoints; ++i) k.AimDeltas[i] = world::FindDeltaSequence(&k.Model, kKurvanthAimDeltaNames[i]);
}

void EnableKurvanthDeltas(KurvanthData& k) {
    FindKurvanthAimDeltas(k);
    for (int i = 0; i < kKurvanthAimJoints; ++i) Activate(k, i);
}

void DisableKurvanthDeltas(KurvanthData& k) {
    FindKurvanthAimDeltas(k);
    for (world::DeltaSequence* d : k.AimDeltas)
        if (d != nullptr) world::SetDeltaSequenceActive(d, 0);
}

// Timer serves here as a position and not a clock: each sequence is set to the frame that shows
// the joint at its current angle.
void ApplyKurvanthAimDeltas(KurvanthData& k) {
    for (int i = 0; i < kKurvanthAimJoints; ++i)
        if (k.AimDeltas[i] != nullptr) k.AimDeltas[i]->Timer = DeltaPosition(i, k.Aim[i]);
}

bool ComputeKurvanthAimAngles(StrategyBlock* block, const char* sectionName, int32_t& bearing, int32_t& elevation) {
    // Cleared first, so a caller that ignores a false result, as the arm aiming does, works with
    // zero angles.
    bearing = elevation = 0;
    KurvanthData* k = GetKurvanthData(block);
    world::HModelSection* section = k != nullptr ? Section(*k, sectionName) : nullptr;
    if (section == nullptr) return false;
    const Vector3& from = section->WorldPosition;
    Vector3 v = ToBlockFrame(block, {k->TargetPoint.x - from.x, k->TargetPoint.y - from.y, k->TargetPoint.z - from.z});
    v.y = -v.y;
    while (std::abs(v.x) > 16384 || std::abs(v.y) > 16384 || std::abs(v.z) > 16384) v = {v.x >> 1, v.y >> 1, v.z >> 1};
    // The halving above keeps each component within 16384, so the sum of two squares is at most
    // 536870912 and fits 32 bits. An offset of (40000, 0, 20000) becomes (10000, 0, 5000); the
    // ratio, and so the angle, stays the same.
    const int32_t m = shell::SquareRoot32(v.x * v.x + v.z * v.z);
    int32_t e = shell::ArcTan(v.y, m) & shell::kAngleMask;
    if (e >= 3072) e -= 4096;
    else if (e >= 2048) e -= 3072;
    else if (e > 1024) e = 2048 - e;
    // Bearing is measured from the block's forward axis and given as -2048 to 2047, so it does not
    // yet allow for the torso's twist; the tracking functions take that off.
    int32_t b = shell::ArcTan(v.x, v.z) & shell::kAngleMask;
    if (b >= 2048) b -= 4096;
    bearing = b;
    elevation = e;
    return true;
}

void AimKurvanthAtTarget(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    int32_t bearing = 0, elevation = 0;
    // Without a neck there is nothing to aim from: the head, arms and torso hold still.
    if (!ComputeKurvanthAimAngles(block, "neck", bearing, elevation)) return;
    // The torso moves first because the head and arms aim relative to its new angle. With a
    // bearing of 600 and the torso at 3200, that is 200 units, the head aims for the remaining
    // 400; as the torso comes round the head turns back to the middle.
    TrackKurvanthTorso(k, 5, bearing);
    if (TrackKurvanthHead(k, 2, bearing, elevation)) k.Flags |= kKurvHeadOnTarget;
    else k.Flags &= ~kKurvHeadOnTarget;
    if (k.Flags & kKurvHeadOnTarget) {
        // The arms wait until the head is on target. Each takes its bearing from the bicep and its
        // elevation from the forearm, so each angle is measured from a different point of the arm.
        int32_t b = 0, e = 0, unused = 0;
        ComputeKurvanthAimAngles(block, "left bicep", b, unused);
        ComputeKurvanthAimAngles(block, "left forearm", unused, e);
        if (TrackKurvanthLeftArm(k, 5, b, e)) k.Flags |= kKurvLeftOnTarget;
        else k.Flags &= ~kKurvLeftOnTarget;
        b = e = 0;
        ComputeKurvanthAimAngles(block, "right bicep", b, unused);
        ComputeKurvanthAimAngles(block, "right forearm", unused, e);
        if (TrackKurvanthRightArm(k, 5, b, e)) k.Flags |= kKurvRightOnTarget;
        else k.Flags &= ~kKurvRightOnTarget;
    }
    k.Flags |= kKurvBeamZOn;
}

// The search without a target: the arms sweep with both guns firing while the torso returns to the
// middle. The firing flags are raised directly, so neither a target nor a lined-up arm is needed.
void KurvanthSweepAim(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    CentreKurvanthTorso(k, 5);
    SweepKurvanthLeftArmTilt(k, 5);
    SweepKurvanthLeftArmPan(k, 5);
    SweepKurvanthRightArmTilt(k, 5);
    SweepKurvanthRightArmPan(k, 5);
    // The head aims straight ahead of the body, turning against whatever twist the torso still
    // has. An elevation of 512 gives a tilt of -8192, the joint's limit.
    TrackKurvanthHead(k, 4, 0, 512);
    k.Flags &= ~kKurvBeamZOn;
    k.Flags |= kKurvGunAFiring | kKurvGunBFiring | kKurvBeamCOn | kKurvBeamDOn;
}

void SweepKurvanthHeadPan(KurvanthData& k, int32_t shift) { Sweep(k, kAimHeadPan, shift); }
void SweepKurvanthHeadTilt(KurvanthData& k, int32_t shift) { Sweep(k, kAimHeadTilt, shift); }
void SweepKurvanthLeftArmPan(KurvanthData& k, int32_t shift) { Sweep(k, kAimLeftPan, shift); }
void SweepKurvanthLeftArmTilt(KurvanthData& k, int32_t shift) { Sweep(k, kAimLeftTilt, shift); }
void SweepKurvanthRightArmPan(KurvanthData& k, int32_t shift) { Sweep(k, kAimRightPan, shift); }
void SweepKurvanthRightArmTilt(KurvanthData& k, int32_t shift) { Sweep(k, kAimRightTilt, shift); }

int32_t TrackKurvanthHead(KurvanthData& k, int32_t shift, int32_t bearing, int32_t elevation) {
    const int32_t n = Fold(bearing - (k.Aim[kAimTorso] >> 4));
    const int32_t b = Fold(elevation);
    const bool both = TrackPair(k, kAimHeadPan, kAimHeadTilt, shift, PanTarget(n), -PanTarget(b));
    // The head counts as on target when both joints have arrived or when its laser touched the
    // target. The laser flag comes from the previous sight update, so it also covers a head
    // stopped at its tilt limit.
    return (k.Flags & kKurvBeamZOnTarget) || both ? 1 : 0;
}

int32_t TrackKurvanthLeftArm(KurvanthData& k, int32_t shift, int32_t bearing, int32_t elevation) {
    const int32_t n = Fold(bearing - (k.Aim[kAimTorso] >> 4));
    const bool both = TrackPair(k, kAimLeftPan, kAimLeftTilt, shift, PanTarget(n), -PanTarget(Fold(elevation)));
    // The chain runs over several frames: the head's laser on the target switches the arm's laser
    // on, and that laser on the target, or both joints arriving, lets the gun fire.
    if (k.Flags & kKurvBeamZOnTarget) k.Flags |= kKurvBeamCOn;
    if (!(k.Flags & kKurvBeamCOnTarget) && !both) return 0;
    if (k.Target.Block != nullptr) k.Flags |= kKurvGunAFiring;
    return 1;
}

int32_t TrackKurvanthRightArm(KurvanthData& k, int32_t shift, int32_t bearing, int32_t elevation) {
    // The right arm alone adds 40 units, about 3.5 degrees, to the bearing, so callers pass it
    // unadjusted.
    const int32_t n = Fold(bearing + 40 - (k.Aim[kAimTorso] >> 4));
    const bool both = TrackPair(k, kAimRightPan, kAimRightTilt, shift, PanTarget(n), -PanTarget(Fold(elevation)));
    if (k.Flags & kKurvBeamZOnTarget) k.Flags |= kKurvBeamDOn;
    if (!(k.Flags & kKurvBeamDOnTarget) && !both) return 0;
    if (k.Target.Block != nullptr) k.Flags |= kKurvGunBFiring;
    return 1;
}

int32_t TrackKurvanthTorso(KurvanthData& k, int32_t shift, int32_t bearing) {
    const JointLimits& j = kJoints[kAimTorso];
    const int32_t arrived = MoveAngle(k.Aim[kAimTorso], PanTarget(Fold(bearing)), Step(shift), j.trackLow, j.trackHigh);
    // MoveAngle lands exactly on a limit, so these comparisons are enough to keep a torso resting
    // against one from sounding its servo.
    if (!arrived && k.Aim[kAimTorso] != j.trackLow && k.Aim[kAimTorso] != j.trackHigh) k.Flags |= kKurvTorsoServo;
    Activate(k, kAimTorso);
    return arrived;
}

void CentreKurvanthTorso(KurvanthData& k, int32_t shift) { Centre(k, kAimTorso, shift); }
void CentreKurvanthLeftArm(KurvanthData& k, int32_t shift) {
    Centre(k, kAimLeftPan, shift);
    Centre(k, kAimLeftTilt, shift);
}
void CentreKurvanthRightArm(KurvanthData& k, int32_t shift) {
    Centre(k, kAimRightPan, shift);
    Centre(k, kAimRightTilt, shift);
}

void FireKurvanthGunA(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    FireGun(block, "flash dummy A", kKurvGunAFiring, kKurvGunASilenced, k.Beams[kBeamGunA]);
}

void FireKurvanthGunB(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    FireGun(block, "flash dummy B", kKurvGunBFiring, kKurvGunBSilenced, k.Beams[kBeamGunB]);
}

void UpdateKurvanthSightBeams(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    // Cleared and worked out afresh at the end of each frame; the tracking functions read the
    // result in the next one.
    k.Flags &= ~(kKurvBeamZOnTarget | kKurvBeamCOnTarget | kKurvBeamDOnTarget);
    struct Sight {
        const char* section;
        uint32_t on, onTarget;
        int beam;
    };
    static constexpr Sight kSights[] = {{"flash dummyZ", kKurvBeamZOn, kKurvBeamZOnTarget, kBeamZ},
                                        {"flash dummy C", kKurvBeamCOn, kKurvBeamCOnTarget, kBeamC},
                                        {"flash dummy D", kKurvBeamDOn, kKurvBeamDOnTarget, kBeamD}};
    for (const Sight& s : kSights) {
        KurvanthBeam& beam = k.Beams[s.beam];
        beam.Active = 0;
        if ((k.Flags & kKurvFar) || block->DisplayPtr == nullptr || !(k.Flags & s.on)) continue;
        world::HModelSection* section = Section(k, s.section);
        if (section == nullptr) continue;
        Vector3 direction;
        // The null test matters because a ray that meets no block returns null, which would match
        // an empty target.
        if (CastBeam(block, *section, beam, direction) == k.Target.Block && k.Target.Block != nullptr)
            k.Flags |= s.onTarget;
    }
}

void UpdateKurvanthServoSounds(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    const Vector3* at = &block->DynPtr->Position;
    if (k.Voice != sound::kNoSound) sound::Sound_UpdatePosition(k.Voice, at);
    if (k.Second != sound::kNoSound) sound::Sound_UpdatePosition(k.Second, at);
    static constexpr const char* kSections[4] = {"head", "left bicep", "right bicep", "chest"};
    static constexpr uint32_t kMoving[4] = {kKurvHeadServo, kKurvLeftServo, kKurvRightServo, kKurvTorsoServo};
    // The section, moving flag and sound channel share one index. The torso's servo is heard from
    // the chest.
    for (int i = 0; i < 4; ++i) {
        sound::SoundHandle& channel = k.Servos[i];
        world::HModelSection* section = Section(k, kSections[i]);
        if (section == nullptr) {
            sound::Sound_StopHandle(&channel);
            continue;
        }
        const Vector3* where = &section->WorldPosition;
        const bool moving = (k.Flags & kMoving[i]) != 0;
        // The channel itself records whether the servo was running: starting plays a one-off sound
        // and a held one, stopping ends the held one with a closing sound. In between only its
        // position follows the section.
        if (moving && channel == sound::kNoSound) {
            sound::Sound_Play(43, "d", where);
            sound::Sound_Play(44, "del", where, &channel);
        } else if (moving) {
            sound::Sound_UpdatePosition(channel, where);
        } else if (channel != sound::kNoSound) {
            sound::Sound_StopHandle(&channel);
            sound::Sound_Play(45, "d", where);
        }
    }
}

void StopKurvanthServoSounds(KurvanthData& k) {
    for (sound::SoundHandle& h : k.Servos) sound::Sound_StopHandle(&h);
}

void PlayKurvanthFootsteps(StrategyBlock* block) {
    KurvanthData& k = *GetKurvanthData(block);
    // When both foot bits are set in one frame, only the right foot sounds.
    const char* foot = (k.Model.KeyframeFlags & 4) ? "right foot" : (k.Model.KeyframeFlags & 8) ? "left foot" : nullptr;
    if (foot == nullptr) return;
    if (world::HModelSection* s = Section(k, foot)) sound::Sound_Play(65, "d", &s->WorldPosition);
}

}  // namespace kov::npc
