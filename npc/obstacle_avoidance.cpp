/*
 * Gets an NPC round what it walks into by trying a first sidestep, then a second, then a ray
 * search for the most open way. AvoidObstacles reads the collision reports, starts or escalates
 * the avoidance and leaves the way to head in the record's Direction. FollowAvoidanceState carries
 * a started avoidance on: it checks for new contacts, ends it once the NPC is far enough from
 * where it began, and turns to the search when a sidestep times out. The record holds the state,
 * distances and timer, so it must be kept between calls; it is reset when the avoidance ends.
 */
#include "npc/obstacle_avoidance.h"

#include <cmath>

#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/npc_navigation.h"
#include "objects/inanimate_objects.h"
#include "objects/projectiles.h"
#include "player/player_damage.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/collision_tests.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::BehaviourKind;
using world::Scaled;
using world::StrategyBlock;

constexpr int32_t kVraskBreakAmmo = 55;
constexpr int32_t kOtherBreakAmmo = 25;
// A contact counts when the NPC moves into it at less than 60 degrees from head-on.
constexpr int32_t kHeadOnDot = -32768;
constexpr int32_t kSceneryAvoidDistance = 3000;
constexpr int32_t kObjectAvoidDistance = 2000;
constexpr int32_t kSidestepTime = 5 * shell::kFixedOne;
// Within this of the gravity direction the facing cannot give a search axis.
constexpr int32_t kAlongGravityDot = 64999;
// Steps of 22.5 degrees, each probed with its opposite: the first pair lies along the axis and the
// ninth is 180 degrees on, so the whole circle is covered.
constexpr int32_t kProbesPerSide = 9;
constexpr int32_t kShortestWay = 2000;
constexpr int32_t kStuckNearOrigin = 300;
constexpr int32_t kClearOfOrigin = 1000;
constexpr int32_t kFloorProbeAhead = 1000;
constexpr int32_t kFloorTolerance = 999;

Vector3 Plus(Vector3 a, const Vector3& b) {
    shell::AddVector(b, a);
    return a;
}
Vector3 Minus(Vector3 a, const Vector3& b) {
    shell::SubtractVector(b, a);
    return a;
}
Vector3 Negated(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}
Vector3 Unit(Vector3 v) {
    shell::Normalise(v);
    return v;
}
Vector3 Facing(const world::DYNBLOCK& d) { return {d.OrientMat.m31, d.OrientMat.m32, d.OrientMat.m33}; }
Vector3 Side(const world::DYNBLOCK& d) { return {d.OrientMat.m11, d.OrientMat.m12, d.OrientMat.m13}; }
Vector3 Down(const world::DYNBLOCK& d) { return {d.OrientMat.m21, d.OrientMat.m22, d.OrientMat.m23}; }

// The gravity direction, reset to straight down first for an NPC under plain downward gravity.
Vector3 ResetGravity(world::DYNBLOCK& dyn) {
    if (dyn.DynFlags & world::kDynWorldDownGravity) dyn.GravityDirection = {0, shell::kFixedOne, 0};
    return dyn.GravityDirection;
}

// v with its part along g taken away, normalised; zero when nothing is left.
Vector3 AcrossGravity(const Vector3& v, const Vector3& g) {
    return Unit(Minus(v, Scaled(g, shell::DotProduct(v, g))));
}

// The obstacle's normal across gravity. Floor and ceiling contacts leave nothing across it, and a zero
// normal would give zero side-steps: the way the NPC came, and then its back, stand in for it.
Vector3 ObstacleNormalAcross(const world::DYNBLOCK& dyn, const Vector3& sum, const Vector3& g) {
    Vector3 n = AcrossGravity(sum, g);
    if (n == Vector3{}) n = AcrossGravity(Negated(dyn.LinVelocity), g);
    if (n == Vector3{}) n = AcrossGravity(Negated(Facing(dyn)), g);
    return n;
}

// The point must lie in the NPC's containing module and over one of its floor polygons.
// FindFloorPolygon replaces the current floor polygon, so one found earlier is lost.
bool IsOverFloor(const StrategyBlock* npc, const Vector3& point) {
    const world::Module* module = npc->ContainingModule;
    if (module == nullptr) return false;
    return IsPointInModuleWithMargin(module, Minus(point, module->Position)) && FindFloorPolygon(point, module) >= 0;
}

// Takes the candidate with the longest ray whose end is over floor. Ties keep the earlier one, and
// if none qualifies the first stands. Here n points away from the obstacle and s runs along it.
Vector3 FirstSidestep(StrategyBlock* npc, const Vector3& sum) {
    world::DYNBLOCK& dyn = *npc->DynPtr;
    const Vector3 g = ResetGravity(dyn);
    const Vector3 n = ObstacleNormalAcross(dyn, sum, g);
    Vector3 s;
    shell::CrossProduct(n, g, s);
    s = Unit(s);
    const Vector3 n4 = Scaled(n, shell::kFixedOne / 4), s4 = Scaled(s, shell::kFixedOne / 4);
    // The first two run along the obstacle either way, leaning 14 degrees off it; the third backs
    // away and the fourth goes against the normal. With n = (1, 0, 0) and s = (0, 0, 1) the first
    // is about (0.24, 0, 0.97).
    const Vector3 candidates[4] = {Unit(Plus(s, n4)), Unit(Minus(n4, s)), Unit(Minus(n, s4)),
                                   Unit(Minus(Negated(n), s4))};
    const Vector3* taken = nullptr;
    int32_t best = 0;
    for (const Vector3& c : candidates) {
        int32_t w = 0;
        CastRayInOwnModule(npc, dyn.Position, c, w);
        if (w > best && IsOverFloor(npc, Plus(dyn.Position, Scaled(c, w)))) {
            best = w;
            taken = &c;
        }
    }
    return taken != nullptr ? *taken : candidates[0];
}

// Compares the two ways along the obstacle by ray length alone, with no floor test; equal rays
// give b. About half the time the ways lean 45 degrees off the obstacle, otherwise about 27.
Vector3 SecondSidestep(StrategyBlock* npc, const Vector3& sum) {
    world::DYNBLOCK& dyn = *npc->DynPtr;
    const Vector3 g = dyn.GravityDirection;
    const Vector3 n = ObstacleNormalAcross(dyn, sum, g);
    Vector3 s;
    shell::CrossProduct(n, g, s);
    s = Unit(s);
    Vector3 a, b;
    if ((shell::FastRandom() & 0xFFFF) >= 32767) {
        a = Plus(s, n);
        b = Minus(n, s);
    } else {
        const Vector3 n2 = Scaled(n, shell::kFixedOne / 2);
        a = Plus(s, n2);
        b = Minus(n2, s);
    }
    a = Unit(a);
    b = Unit(b);
    int32_t wa = 0, wb = 0;
    CastRayInOwnModule(npc, dyn.Position, a, wa);
    CastRayInOwnModule(npc, dyn.Position, b, wb);
    return wb < wa ? a : b;
}

// Fixes the origin, so that the probes start from one point even if the NPC drifts meanwhile.
// Direction stays zero until SearchStep has chosen a way; StartPosition and AvoidDistance are kept
// from the first contact.
void StartRaySearch(StrategyBlock* npc, ObstacleAvoidance* rec) {
    world::DYNBLOCK& dyn = *npc->DynPtr;
    const Vector3 g = ResetGravity(dyn);
    Vector3 axis = Facing(dyn);
    const int32_t along = shell::DotProduct(axis, g);
    // 64999 is 0.992 in fixed point: a facing within about 7 degrees of gravity would leave almost
    // nothing across it, so the side axis is used.
    if (along > kAlongGravityDot || along < -kAlongGravityDot) axis = Side(dyn);
    rec->SearchAxis = AcrossGravity(axis, g);
    rec->ProbeDirection = rec->SearchAxis;
    rec->Direction = {};
    rec->BestDirection = {};
    rec->BestDistance = 0;
    rec->BestProbe = 0;
    rec->ProbeCount = 0;
    rec->SearchOrigin = dyn.Position;
    // A sixteenth of a turn about gravity: the quaternion (cos 128, g sin 128), normalised.
    const int32_t c = shell::CosineTable[128], s = shell::SineTable[128];
    shell::Quaternion q{c, shell::MultiplyFixed(g.x, s), shell::MultiplyFixed(g.y, s), shell::MultiplyFixed(g.z, s)};
    const double length = std::sqrt(static_cast<double>(q.w) * q.w + static_cast<double>(q.x) * q.x +
                                    static_cast<double>(q.y) * q.y + static_cast<double>(q.z) * q.z);
    if (length > 0) {
        const double k = shell::kFixedOne / length;
        q = {static_cast<int32_t>(std::lround(q.w * k)), static_cast<int32_t>(std::lround(q.x * k)),
             static_cast<int32_t>(std::lround(q.y * k)), static_cast<int32_t>(std::lround(q.z * k))};
    }
    shell::QuaternionToMatrix(q, rec->ProbeStep);
    rec->State = kAvoidRaySearch;
}

bool IsSmashable(const StrategyBlock* partner, int32_t breakAmmo) {
    if (partner == nullptr || partner->Kind != static_cast<int32_t>(BehaviourKind::InanimateObject)) return false;
    const auto* data = static_cast<const objects::InanimateObjectData*>(partner->BehaviourData);
    if (data == nullptr || data->Indestructible != 0) return false;
    return data->ExplosiveKind == 0 || breakAmmo == kVraskBreakAmmo;
}

int32_t DistanceBetween(const Vector3& a, const Vector3& b) {
    return shell::ApproximateMagnitude(Minus(a, b));
}

// One probe of the ray search; a ray that hits nothing within range is the most open way there is.
void Probe(StrategyBlock* npc, ObstacleAvoidance* rec, const Vector3& direction, int32_t number) {
    int32_t distance = 0;
    CastRayInOwnModule(npc, rec->SearchOrigin, direction, distance);
    if (distance > rec->BestDistance) {
        rec->BestDirection = direction;
        rec->BestDistance = distance;
        rec->BestProbe = number;
    }
}

// 0 going on, 1 done, -1 failed.
int32_t SearchStep(StrategyBlock* npc, ObstacleAvoidance* rec) {
    // ProbeCount is also the phase: the first nine calls cast a pair of rays each, the tenth picks
    // the way, and later calls, with the count at 10, walk it.
    if (rec->ProbeCount < kProbesPerSide) {
        ++rec->ProbeCount;
        Probe(npc, rec, rec->ProbeDirection, rec->ProbeCount);
        Probe(npc, rec, Negated(rec->ProbeDirection), -rec->ProbeCount);
        shell::RotateVector(rec->ProbeDirection, rec->ProbeStep);
        return 0;
    }
    if (rec->ProbeCount == kProbesPerSide) {
        if (rec->BestProbe == 0 || rec->BestDistance < kShortestWay) return -1;
        rec->Direction = Unit(rec->BestDirection);
        rec->ProbeCount = kProbesPerSide + 1;
        rec->Timer = kSidestepTime;
        return 0;
    }
    const Vector3& position = npc->DynPtr->Position;
    // Copied because AvoidObstacles, on a new contact, restarts the search and moves SearchOrigin
    // to the current position; measured from there the distance would be zero and the search would
    // fail each time. With the copy, a contact within 300 of the old origin fails, and one farther
    // away carries on with the new search.
    const Vector3 origin = rec->SearchOrigin;
    if (AvoidObstacles(npc, rec) == 1) return DistanceBetween(position, origin) < kStuckNearOrigin ? -1 : 0;
    const int32_t fromOrigin = DistanceBetween(position, rec->SearchOrigin);
    // Wedged where no collision faces the way it walks, it would stand there for ever: the walk is timed.
    rec->Timer -= shell::FrameTime();
    if (rec->Timer <= 0) return fromOrigin < kStuckNearOrigin ? -1 : 1;
    // Past AvoidDistance from the first contact, more than 1000 from the search origin is enough;
    // nearer than that, the NPC must cover over half the probed way, so more than 3000 of a
    // BestDistance of 6000.
    if (DistanceBetween(position, rec->StartPosition) > rec->AvoidDistance) return fromOrigin > kClearOfOrigin ? 1 : 0;
    return fromOrigin > rec->BestDistance / 2 ? 1 : 0;
}

}  // namespace

void InitialiseObstacleAvoidance(StrategyBlock* npc, ObstacleAvoidance* record) {
    if (record == nullptr) return;
    *record = ObstacleAvoidance{};
    const int32_t kind = npc != nullptr ? npc->Kind : 0;
    record->BreakAmmo = kind == static_cast<int32_t>(BehaviourKind::VraskNPC) ||
                                kind == static_cast<int32_t>(BehaviourKind::Faceklemth)
                            ? kVraskBreakAmmo
                            : kOtherBreakAmmo;
}

// Returns 1 when a contact made it choose a new way or start the search, 0 when nothing counts as
// in the way or a breakable object was damaged instead. Each return of 1 moves the state one stage
// on; in the ray search it starts the search afresh.
int32_t AvoidObstacles(StrategyBlock* npc, ObstacleAvoidance* record) {
    if (npc == nullptr || record == nullptr || npc->DynPtr == nullptr) return 0;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    if (dyn.LinVelocity == Vector3{}) return 0;
    world::CollisionReport madeUp;
    const bool floorMissing = npc->Kind == static_cast<int32_t>(BehaviourKind::MarineNPC) &&
                              CheckMarineFloorAhead(npc, madeUp) != 0;
    // Linked after the check, which overwrites the whole report; the missing floor then passes
    // through the same loop, ahead of the real contacts.
    if (floorMissing) madeUp.NextCollisionReportPtr = dyn.CollisionReports;
    const world::CollisionReport* first = floorMissing ? &madeUp : dyn.CollisionReports;
    if (first == nullptr) return 0;
    const Vector3 v = Unit(dyn.LinVelocity);
    if (record->State == kAvoidIdle) InitialiseObstacleAvoidance(npc, record);

    Vector3 sum;
    bool counted = false;
    StrategyBlock* obstacle = nullptr;
    for (const world::CollisionReport* r = first; r != nullptr; r = r->NextCollisionReportPtr) {
        if (shell::DotProduct(r->ObstacleNormal, v) >= kHeadOnDot) continue;
        StrategyBlock* partner = r->ObstacleSBPtr;
        const bool scenery = objects::IsSceneryCollision(partner) != 0;
        // During the first sidestep the object already being passed does not count again; scenery
        // does, even with the same partner.
        if (record->State == kAvoidFirstSidestep && !scenery && partner == record->Obstacle) continue;
        if (IsSmashable(partner, record->BreakAmmo)) {
            player::CauseDamageToObject(partner, player::GetDamageProfileAt(record->BreakAmmo, 0), shell::kFixedOne,
                                        nullptr);
            return 0;
        }
        // Summed normals let a corner act as one obstacle: walls facing (1, 0, 0) and (0, 0, 1)
        // give a normal halfway between them.
        shell::AddVector(r->ObstacleNormal, sum);
        // The first counted partner is the obstacle, but scenery takes over from an object, which
        // brings the longer avoid distance.
        if (!counted || (scenery && !objects::IsSceneryCollision(obstacle))) obstacle = partner;
        counted = true;
    }
    if (!counted) return 0;

    switch (record->State) {
    case kAvoidIdle:
        record->Obstacle = obstacle;
        record->StartDirection = v;
        record->StartPosition = dyn.Position;
        record->AvoidDistance = objects::IsSceneryCollision(obstacle) ? kSceneryAvoidDistance : kObjectAvoidDistance;
        record->Timer = kSidestepTime;
        record->ObstacleNormal = Unit(sum);
        record->Direction = FirstSidestep(npc, sum);
        record->State = kAvoidFirstSidestep;
        break;
    case kAvoidFirstSidestep:
        // With the first obstacle's normal added, the second sidestep takes both into account.
        shell::AddVector(record->ObstacleNormal, sum);
        record->Direction = SecondSidestep(npc, sum);
        record->State = kAvoidSecondSidestep;
        record->Timer = kSidestepTime;
        break;
    default:
        record->Timer = kSidestepTime;
        StartRaySearch(npc, record);
        break;
    }
    return 1;
}

// Contacts come first, as they may change the state, then the distance from the first contact,
// then the timer. A sidestep that runs out of time becomes a ray search, so only the search can
// return kAvoidanceFailed.
int32_t FollowAvoidanceState(StrategyBlock* npc, ObstacleAvoidance* record) {
    if (npc == nullptr || record == nullptr || npc->DynPtr == nullptr) return kAvoidanceOver;
    switch (record->State) {
    case kAvoidFirstSidestep:
    case kAvoidSecondSidestep:
        if (AvoidObstacles(npc, record) == 1) return kAvoidanceGoingOn;
        if (DistanceBetween(npc->DynPtr->Position, record->StartPosition) > record->AvoidDistance) {
            InitialiseObstacleAvoidance(npc, record);
            return kAvoidanceOver;
        }
        record->Timer -= shell::FrameTime();
        if (record->Timer <= 0) StartRaySearch(npc, record);
        return kAvoidanceGoingOn;
    case kAvoidRaySearch: {
        const int32_t step = SearchStep(npc, record);
        if (step == 0) return kAvoidanceGoingOn;
        InitialiseObstacleAvoidance(npc, record);
        return step < 0 ? kAvoidanceFailed : kAvoidanceOver;
    }
    default:
        InitialiseObstacleAvoidance(npc, record);
        return kAvoidanceOver;
    }
}

// Looks for floor 1000 ahead of the NPC, along its own down direction. A hit within 999 of its
// position's level returns 0 and leaves out untouched: 500 below passes, 1500 below does not.
// Otherwise, or with no hit, out becomes a made-up contact.
int32_t CheckMarineFloorAhead(StrategyBlock* npc, world::CollisionReport& out) {
    if (npc == nullptr || npc->DynPtr == nullptr) return 0;
    const world::DYNBLOCK& dyn = *npc->DynPtr;
    Vector3 probe;
    player::GetTargetingPointOfSB(npc, probe);
    probe = Plus(probe, Scaled(Facing(dyn), kFloorProbeAhead));
    const Vector3 down = Down(dyn);
    world::FindNearestRayHit(down, probe, false, npc->DisplayPtr);
    const world::RayHitRecord& hit = world::NearestRayHit();
    const bool struck = hit.NearestObject != nullptr;
    if (struck) {
        const int32_t height = shell::DotProduct(Minus(hit.HitPoint, dyn.Position), down);
        if (height >= -kFloorTolerance && height <= kFloorTolerance) return 0;
    }
    out = world::CollisionReport{};
    // A normal straight against the facing makes the gap act as a wall; AvoidObstacles counts it
    // only while the marine moves roughly the way it faces.
    out.ObstacleNormal = Negated(Facing(dyn));
    out.ObstaclePoint = struck ? hit.HitPoint : probe;
    return 1;
}

}  // namespace kov::npc
