/*
 * Gives the NPC kinds a common set of helpers for state, sight, shooting, angle limits and placing
 * in the world. The state queries find the kind's own data block and read the matching field from
 * it. The shooting helpers cast a ray, whose result lands in one shared hit record, and then pass
 * that record to the impact code, so no other cast may come between the two steps. Angles run from
 * 0 to 4095 for a full turn, and values from 2048 up stand for the negative half.
 */
#include "npc/ai_support.h"

#include <cstdlib>

#include "npc/auto_gun.h"
#include "npc/kurvanth_npc.h"
#include "npc/sentinel_bot.h"
#include "npc/marine_data.h"
#include "npc/marine_squad.h"
#include "npc/queen.h"
#include "npc/vrask_npc.h"
#include "npc/zharkrin_data.h"
#include "objects/projectile_kinds.h"
#include "objects/projectiles.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/zharkrin_weapons.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/collision_tests.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::BehaviourKind;
using world::Scaled;
using world::StrategyBlock;

// A constant expression, so that the enum's values can serve as case labels against the plain
// integer in StrategyBlock::Kind.
constexpr int32_t Kind(BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}

// The dying or dead state of the state words the kinds' own headers do not name.
constexpr int32_t kKind11Dead = 5;
constexpr int32_t kZharkrinDying = 4;
constexpr int32_t kAutoGunDead = 0;

// How high above its feet an upright NPC looks from.
constexpr int32_t kEyeHeight = 1500;

// The eye section each kind looks through, or null for a kind that uses its body's frame.
const char* EyeSectionName(int32_t kind) {
    // The result has two uses: it names the section to look up in the model, and being non-null it
    // marks the kind as one with a field of view.
    switch (kind) {
    case Kind(BehaviourKind::KurvanthNPC):
    case Kind(BehaviourKind::MarineNPC):
    case Kind(BehaviourKind::MarineNPCAlt):
        return "head";
    case Kind(BehaviourKind::Skeeter):
        return "Mdisk";
    case Kind(BehaviourKind::SentinelBot):
        return "Head";
    default:
        return nullptr;
    }
}

// The auto gun is named apart because it has a field-of-view test but no eye section; it looks
// from its targeting point in its body's frame.
bool HasFieldOfView(int32_t kind) {
    return EyeSectionName(kind) != nullptr || kind == Kind(BehaviourKind::AutoGun);
}

// The viewer kind's own field-of-view test of the eye-to-target vector in its eye frame.
bool InFieldOfView(StrategyBlock* viewer, StrategyBlock* target) {
    Vector3 eye;
    // The body's orientation is the starting choice and is replaced only if the eye section is
    // found. The viewer must have its dynamics and display blocks, which NPCCanSeeTarget checks
    // before it calls.
    shell::Matrix3 frame = viewer->DynPtr->OrientMat;
    world::HModelSection* section = nullptr;
    if (const char* name = EyeSectionName(viewer->Kind)) {
        auto* model = static_cast<world::HModelController*>(viewer->DisplayPtr->ObHModel);
        // A model that is absent or has no root section leaves the section null, and the body is
        // used instead.
        if (model != nullptr && model->RootSection != nullptr) section = world::GetSectionByName(model->RootSection, name);
    }
    if (section != nullptr) {
        eye = section->WorldPosition;
        frame = section->WorldOrientation;
    } else {
        player::GetTargetingPointOfSB(viewer, eye);
    }
    Vector3 aim;
    player::GetTargetingPointOfSB(target, aim);
    Vector3 offset;
    // The Sentinel's test takes the vector the other way.
    if (viewer->Kind == Kind(BehaviourKind::SentinelBot)) {
        shell::MakeVectorDifference(aim, eye, offset);
    } else {
        shell::MakeVectorDifference(eye, aim, offset);
    }
    // The vector is already relative to the eye, so the frame's origin is given as zero and only
    // the rotation matters.
    shell::TransformToLocalFrame(offset, offset, {}, frame);
    switch (viewer->Kind) {
    case Kind(BehaviourKind::KurvanthNPC):
        return IsInKurvanthFieldOfView(viewer, offset) != 0;
    case Kind(BehaviourKind::MarineNPC):
    case Kind(BehaviourKind::MarineNPCAlt):
        return MarineFieldOfView(viewer, offset, target) != 0;
    case Kind(BehaviourKind::Skeeter):
        return objects::IsInSkeeterFieldOfView(offset) != 0;
    case Kind(BehaviourKind::SentinelBot):
        return IsInSentinelFieldOfView(viewer, offset) != 0;
    case Kind(BehaviourKind::AutoGun):
        return IsInAutoGunFieldOfView(offset) != 0;
    default:
        return true;
    }
}

// The hit of the last cast as the impact code takes it; false when nothing was hit.
bool ImpactLastHit(int32_t ammo, const Vector3& direction, int32_t multiplier, bool speargun) {
    // This refers to the shared record of the latest cast, so it must be read before anything else
    // casts a ray.
    const world::RayHitRecord& hit = world::NearestRayHit();
    if (hit.NearestObject == nullptr) return false;
    if (speargun) {
        player::HandleSpeargunImpact(hit.HitPoint, hit.NearestObject->SBptr, ammo, direction, multiplier,
                                     hit.HitSection);
    } else {
        player::HandleWeaponImpact(hit.HitPoint, hit.NearestObject->SBptr, ammo, direction, multiplier,
                                   hit.HitSection);
    }
    return true;
}

// A missing block gives null, so the casts can be made for a shooter that has no display block.
const world::DisplayBlock* DisplayOf(const StrategyBlock* block) {
    return block != nullptr ? block->DisplayPtr : nullptr;
}

// A direction scattered by -8192..8191 on each axis and normalised again.
void Scatter(Vector3& direction) {
    direction.x += shell::FastRandom() % 16384 - 8192;
    direction.y += shell::FastRandom() % 16384 - 8192;
    direction.z += shell::FastRandom() % 16384 - 8192;
    // The added offsets change the length as well as the direction, so the vector has to be
    // brought back to unit length before it is cast.
    shell::Normalise(direction);
}

// Common path of NPCFireShotInDirection and NPCFireHitscan, which differ in the form of their
// multiplier and in the impact routine they choose. The direction need not be normalised by the
// caller.
void FireAlong(StrategyBlock* shooter, const Vector3& origin, const Vector3& direction, int32_t ammo,
               int32_t multiplier, int32_t spread, bool speargun) {
    Vector3 d = direction;
    shell::Normalise(d);
    // The spread works as a switch: any value but zero gives the same amount of scatter.
    if (spread != 0) Scatter(d);
    // A direction of no length cannot be cast, so no shot is made.
    if (d == Vector3{}) return;
    world::FindNearestRayHit(d, origin, false, DisplayOf(shooter));
    ImpactLastHit(ammo, d, multiplier, speargun);
}

}  // namespace

// The number means something only together with the block's kind, since each kind numbers its
// states in its own way. For the queen it is her mode.
int32_t NPCStateWord(const StrategyBlock* block) {
    if (const MarineData* marine = GetMarineData(block)) return marine->State;
    if (const AutoGunData* gun = GetAutoGunData(block)) return gun->State;
    if (const ZharkrinData* z = GetZharkrinData(block)) return z->State;
    if (const VraskData* v = GetVraskData(block)) return v->State;
    if (const QueenData* queen = GetQueenData(block)) return queen->Mode;
    // Not zero, because zero is the dead state of the auto gun: a gun without data must not be
    // taken for a destroyed one.
    return -1;
}

bool IsNPCCrouched(const StrategyBlock* block) {
    if (const ZharkrinData* z = GetZharkrinData(block)) return z->Crouched != 0;
    if (const MarineData* m = GetMarineData(block)) return m->Crouching != 0;
    const VraskData* v = GetVraskData(block);
    // A block with none of the three kinds of data counts as standing.
    return v != nullptr && v->Crouched != 0;
}

const char* NpcHitLocationName(const StrategyBlock* block) {
    // A marine without a weapon gives null, while a Zharkrin without one falls back to a fixed
    // name, so callers must be ready for null.
    if (const MarineData* m = GetMarineData(block)) return m->Weapon != nullptr ? m->Weapon->HitTemplate : nullptr;
    if (const ZharkrinData* z = GetZharkrinData(block)) return z->Weapon != nullptr ? z->Weapon->CorpseName : "zharkrin";
    return nullptr;
}

int32_t IsTargetDead(const StrategyBlock* sb) {
    // A null block or one marked for destruction this frame counts as dead before its kind is
    // looked at, so callers can drop such a target with this one test.
    if (sb == nullptr || (sb->Flags & world::kSBDestroyThisFrame)) return 1;
    switch (sb->Kind) {
    case Kind(BehaviourKind::Player):
    case Kind(BehaviourKind::PlayerKind2):
    case Kind(BehaviourKind::PlayerKind3):
        // Whichever player block is asked, the local player's record answers.
        return (player::GetPlayerStatus().StatusFlags & player::kPlayerAlive) ? 0 : 1;
    case Kind(BehaviourKind::VraskNPC):
        return NPCStateWord(sb) == kVraskDying ? 1 : 0;
    case Kind(BehaviourKind::VraskQueen):
        return NPCStateWord(sb) == kQueenDead ? 1 : 0;
    case Kind(BehaviourKind::Kind11):
        return NPCStateWord(sb) == kKind11Dead ? 1 : 0;
    case Kind(BehaviourKind::ZharkrinNPC):
        return NPCStateWord(sb) == kZharkrinDying ? 1 : 0;
    case Kind(BehaviourKind::MarineNPC):
    case Kind(BehaviourKind::MarineNPCAlt):
        return NPCStateWord(sb) == kMarineDying ? 1 : 0;
    case Kind(BehaviourKind::AutoGun):
        return NPCStateWord(sb) == kAutoGunDead ? 1 : 0;
    case Kind(BehaviourKind::Corpse):
        return 1;
    case Kind(BehaviourKind::SentinelBot):
        return IsSentinelDead(sb);
    default:
        // Kinds with no case above count as alive until they are marked for destruction.
        return 0;
    }
}

// Goes from cheap tests to costly ones: modules, then the field of view, and the line-of-sight
// cast last.
int32_t NPCCanSeeTarget(StrategyBlock* viewer, StrategyBlock* target) {
    if (viewer == nullptr || target == nullptr) return 0;
    if (viewer->ContainingModule == nullptr || target->ContainingModule == nullptr) return 0;
    if (viewer->DisplayPtr == nullptr || target->DisplayPtr == nullptr) {
        // If either side has no display block there is nothing to cast at, so seeing between the
        // two modules decides alone, without a field-of-view test.
        return world::IsModuleVisibleFromModule(target->ContainingModule, viewer->ContainingModule) ? 1 : 0;
    }
    if (viewer->DynPtr == nullptr) return 0;
    if (HasFieldOfView(viewer->Kind) && !InFieldOfView(viewer, target)) return 0;
    const world::DYNBLOCK& dyn = *viewer->DynPtr;
    // Up is negative y here. The offset is turned by the body's matrix, so a tilted NPC looks from
    // above its own feet and not from straight above its position.
    Vector3 eye = {0, -kEyeHeight, 0};
    shell::RotateVector(eye, dyn.OrientMat);
    shell::AddVector(dyn.Position, eye);
    // The viewer's own object is ignored, since it could otherwise block the line that starts at
    // its eye.
    return world::IsObjectVisibleFromPointIgnoring(target->DisplayPtr, viewer->DisplayPtr, eye) ? 1 : 0;
}

void PlaceNewNPCDynamics(world::DYNBLOCK& d, const Vector3& at) {
    // Previous and current values are set alike, so the first frame sees no movement from wherever
    // the block was before.
    d.Position = d.PrevPosition = at;
    d.OrientEuler = d.PrevOrientEuler = {};
    shell::CreateEulerMatrix(d.OrientEuler, d.OrientMat);
    // OrientMat is kept as the transpose of what CreateEulerMatrix builds; GiveNPCDynamicsBlock
    // follows the same order.
    shell::TransposeMatrix(d.OrientMat);
    d.PrevOrientMat = d.OrientMat;
    d.LinVelocity = d.LinImpulse = {};
}

void GiveNPCDataRow(StrategyBlock* block, int32_t row) {
    if (const world::NPCData* stats = world::FindNPCData(row)) {
        // Health and armour are kept in fixed point with 16 fraction bits, so a table value of 30
        // becomes 1966080. An unknown row leaves the block as it was.
        block->Health = stats->Health << 16;
        block->Armour = stats->Armour << 16;
        block->DamageFlags = stats->Flags;
    }
}

bool PointAheadOfPlayer(int32_t distance, Vector3& out) {
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return false;
    const world::DYNBLOCK& p = *player->DynPtr;
    // The third row of the matrix is the direction the player faces, in fixed point, so each part
    // times the distance gives the offset in world units. When false is returned, out is
    // untouched.
    out = {p.Position.x + shell::MultiplyFixed(p.OrientMat.m31, distance),
           p.Position.y + shell::MultiplyFixed(p.OrientMat.m32, distance),
           p.Position.z + shell::MultiplyFixed(p.OrientMat.m33, distance)};
    return true;
}

void GetTargetPosition(Vector3& out, const StrategyBlock* target) {
    if (target == nullptr) {
        out = {};
    } else if (target->DisplayPtr != nullptr) {
        // The targeting point is preferred; without a display block the bare position is used, and
        // without dynamics the origin.
        player::GetTargetingPointOfSB(target, out);
    } else {
        out = target->DynPtr != nullptr ? target->DynPtr->Position : Vector3{};
    }
}

void NPCFireAimedShot(StrategyBlock* shooter, StrategyBlock* target, const Vector3& origin,
                      const shell::Matrix3& gunMatrix, int32_t ammo, int32_t rounds) {
    Vector3 aim;
    player::GetTargetingPointOfSB(target, aim);
    Vector3 toAim;
    shell::MakeVectorDifference(aim, origin, toAim);
    const int32_t d = shell::ApproximateMagnitude(toAim);
    // The gun's direction is stretched to the target's distance so that a scatter in proportion to
    // the distance gives the same angle at every range.
    Vector3 direction = Scaled({gunMatrix.m31, gunMatrix.m32, gunMatrix.m33}, d);
    // Closer than 4 the scatter has no range: the round goes straight along the gun.
    if (d / 4 > 0) {
        // At a distance of 8000 this adds -1000 to 999 on each axis, about an eighth of the
        // distance either way.
        direction.x += shell::FastRandom() % (d / 4) - d / 8;
        direction.y += shell::FastRandom() % (d / 4) - d / 8;
        direction.z += shell::FastRandom() % (d / 4) - d / 8;
    }
    // At a distance of zero the scaled vector vanishes, so the gun's own direction is taken
    // instead.
    if (direction == Vector3{}) direction = {gunMatrix.m31, gunMatrix.m32, gunMatrix.m33};
    shell::Normalise(direction);
    if (direction == Vector3{}) return;
    world::FindNearestRayHitIgnoringTwo(direction, origin, false, DisplayOf(shooter), DisplayOf(target));
    // One ray stands for the whole burst: the rounds become a fixed-point multiplier, so 3 rounds
    // pass 196608.
    ImpactLastHit(ammo, direction, rounds << 16, false);
}

void NPCFireShotInDirection(StrategyBlock* shooter, const Vector3& origin, const Vector3& direction,
                            int32_t ammo, int32_t rounds, int32_t spread) {
    // Takes whole rounds and shifts them here, whereas NPCFireHitscan expects a multiplier already
    // in the form the impact code uses.
    FireAlong(shooter, origin, direction, ammo, rounds << 16, spread, false);
}

// Returns 1 when the way is open and nothing has been fired. It returns 0 when something stands in
// the way, and by then the rounds have already struck it.
int32_t NPCCheckLineOfFire(StrategyBlock* shooter, StrategyBlock* target, const Vector3& origin,
                           const Vector3& direction, int32_t ammo, int32_t rounds, int32_t targetDistance) {
    Vector3 d = direction;
    shell::Normalise(d);
    if (d == Vector3{}) return 1;
    world::FindNearestRayHit(d, origin, false, DisplayOf(shooter));
    const world::RayHitRecord& hit = world::NearestRayHit();
    // A hit beyond the target does not block: with the target at 5000, a hit at 7000 returns 1,
    // while one at 3000 goes on to the tests below.
    if (hit.NearestObject == nullptr || targetDistance < hit.HitDistance) return 1;
    if (target != nullptr && hit.NearestObject == target->DisplayPtr) return 1;
    // Scenery in the way does not hold back the shot; only other objects do.
    if (objects::IsSceneryCollision(hit.NearestObject->SBptr)) return 1;
    ImpactLastHit(ammo, d, rounds << 16, false);
    return 0;
}

void NPCFireHitscan(StrategyBlock* shooter, const Vector3& origin, const Vector3& direction, int32_t ammo,
                    int32_t multiplier, int32_t spread) {
    // The multiplier goes through unshifted, and the hit is handled by the speargun's impact code.
    FireAlong(shooter, origin, direction, ammo, multiplier, spread, true);
}

// The angle is compared with max in the positive half and with min in the other. With max 512 and
// min 3584, 600 becomes 512, 3000 becomes 3584 and 3800 stays. Returns 0 if the angle was changed.
int32_t ClampAngleToLimits(int32_t& angle, int32_t max, int32_t min) {
    if (angle >= 0 && angle < 2048) {
        if (angle > max) {
            angle = max;
            return 0;
        }
    } else if (angle < min) {
        angle = min;
        return 0;
    }
    return 1;
}

int32_t ClampEulerToLimits(shell::EulerAngles& euler, const shell::EulerAngles& max, const shell::EulerAngles& min) {
    // Each axis is clamped in a statement of its own, so all three are brought within limits even
    // when the first already failed; joining the calls with && would skip the rest.
    const int32_t x = ClampAngleToLimits(euler.x, max.x, min.x);
    const int32_t y = ClampAngleToLimits(euler.y, max.y, min.y);
    const int32_t z = ClampAngleToLimits(euler.z, max.z, min.z);
    return x & y & z;
}

int32_t ClampEulerToOptionalLimits(shell::EulerAngles& euler, const shell::EulerAngles& max,
                                   const shell::EulerAngles& min) {
    auto clamp = [](int32_t& angle, int32_t hi, int32_t lo) {
        // An axis is free only when both its limits are -1; a single -1 is used as an ordinary
        // limit.
        return hi == -1 && lo == -1 ? 1 : ClampAngleToLimits(angle, hi, lo);
    };
    const int32_t x = clamp(euler.x, max.x, min.x);
    const int32_t y = clamp(euler.y, max.y, min.y);
    const int32_t z = clamp(euler.z, max.z, min.z);
    return x & y & z;
}

int32_t IsAngleWithinLimits(int32_t angle, int32_t max, int32_t min) {
    // Splits the circle as ClampAngleToLimits does, but leaves the angle alone and returns 1 for
    // one that needs no clamping.
    if (angle < 0 || angle >= 2048) return angle >= min ? 1 : 0;
    return angle <= max ? 1 : 0;
}

int32_t IsEulerWithinLimits(const shell::EulerAngles& euler, const shell::EulerAngles& max,
                            const shell::EulerAngles& min) {
    return IsAngleWithinLimits(euler.x, max.x, min.x) & IsAngleWithinLimits(euler.y, max.y, min.y) &
           IsAngleWithinLimits(euler.z, max.z, min.z);
}

void VectorToPitchAndYaw(const Vector3& vector, shell::EulerAngles& out) {
    // The y is turned round so that upward gives a positive pitch. The 64-bit type lets even the
    // lowest 32-bit value be negated.
    int64_t x = vector.x, y = -static_cast<int64_t>(vector.y), z = vector.z;
    // Small enough that the squares below cannot overflow.
    while (std::llabs(x) > 16384 || std::llabs(y) > 16384 || std::llabs(z) > 16384) {
        // All three are halved together, which keeps their ratios, and so the angles, apart from
        // rounding. An x of 40000 goes to 20000 and then 10000; two squares of at most 16384 add
        // up to 536870912, which fits in 32 bits.
        x /= 2;
        y /= 2;
        z /= 2;
    }
    const auto ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y), iz = static_cast<int32_t>(z);
    out.y = shell::ArcTan(ix, iz);
    // Pitch is measured against the length on the ground plane, so it does not depend on the yaw.
    out.x = shell::ArcTan(iy, shell::SquareRoot32(ix * ix + iz * iz));
}

void SetNPCDisplayExtents(world::DisplayBlock* block, int32_t row, int32_t alternate) {
    // A row outside the table leaves the extents as they were.
    if (block == nullptr || row < 0 || row >= kNPCExtentsRows) return;
    const NPCExtentsRow& e = NPCExtentsTable[row];
    block->ObExtents.MaxX = block->ObExtents.MaxZ = e.HalfWidth;
    block->ObExtents.MinX = block->ObExtents.MinZ = -e.HalfWidth;
    block->ObExtents.MaxY = e.Top;
    // The alternate choice changes MinY alone; the width and MaxY are the same for both.
    block->ObExtents.MinY = alternate ? e.AlternateBottom : e.Bottom;
}

bool CastRayInOwnModule(const StrategyBlock* npc, const Vector3& origin, const Vector3& direction,
                        int32_t& distance) {
    // Set before any test, so a caller that gets false still reads the full range as the free
    // distance.
    distance = kNPCRayRange;
    if (npc == nullptr || npc->ContainingModule == nullptr || npc->ContainingModule->DisplayPtr == nullptr)
        return false;
    // The single-object test works on the shared record, so an earlier hit must be cleared or it
    // could pass for this ray's. Only the module's own display object is tested, not other objects
    // or neighbouring modules.
    world::ResetRayHit();
    world::TestRayAgainstObject(npc->ContainingModule->DisplayPtr, origin, direction);
    const world::RayHitRecord& hit = world::NearestRayHit();
    if (hit.NearestObject == nullptr) return false;
    distance = hit.HitDistance;
    return true;
}

world::DYNBLOCK* GiveNPCDynamicsBlock(StrategyBlock* block, int32_t templateNumber, const Vector3& at,
                                      const shell::EulerAngles& angles) {
    world::DYNBLOCK* dyn = world::AllocateDynamicsBlock(templateNumber);
    // If no block can be had, the strategy block is left unchanged and the caller must deal with
    // the null.
    if (dyn == nullptr) return nullptr;
    block->DynPtr = dyn;
    // As in PlaceNewNPCDynamics, the previous values match the current ones, but here the angles
    // come from the caller.
    dyn->Position = dyn->PrevPosition = at;
    dyn->OrientEuler = dyn->PrevOrientEuler = angles;
    shell::CreateEulerMatrix(angles, dyn->OrientMat);
    shell::TransposeMatrix(dyn->OrientMat);
    dyn->PrevOrientMat = dyn->OrientMat;
    dyn->LinVelocity = dyn->LinImpulse = {};
    return dyn;
}

void RestoreNPCDynamicsBlock(StrategyBlock* block, const world::DYNBLOCK& image) {
    if (block->DynPtr == nullptr) return;
    // The image carries the report pointer from when it was taken, so the live block's own pointer
    // is held over the copy and put back.
    world::CollisionReport* reports = block->DynPtr->CollisionReports;
    *block->DynPtr = image;
    block->DynPtr->CollisionReports = reports;
    // Must follow the copy, as the module is looked up from the restored position.
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
}

}  // namespace kov::npc
