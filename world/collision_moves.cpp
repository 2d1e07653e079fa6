/*
 * Carries a block along its Displacement until a polygon stops it, then steps it over the obstacle
 * or turns the rest of the movement along the surface. MoveBoxAndCollide covers one piece per call
 * against polygons gathered beforehand, leaves the remainder in Displacement and zeroes
 * DisplacementLength once too little is left. The pusher and stand-up routines gather for
 * themselves and lift other blocks or test a taller box. The paths share the gathered list, the
 * movement direction and the step-up mark, so what one block leaves there does not survive the
 * next. y grows downwards, so raising a box means a negative y.
 */
#include "world/collision_moves.h"

#include <algorithm>

#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "world/collision_gather.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;

// A contact of less than this many units is spent.
constexpr int32_t kSpentDisplacement = 16;
constexpr int32_t kSpentDisplacementFrameTime = 65536 / 30;

// What is left of a frame's movement below this is spent. The length is for a frame of 1/30 s and
// shrinks with shorter frames: at a high frame rate a whole frame's walk is shorter than 16 units, and a
// fixed length would stop a player standing on the floor from moving at all.
int32_t SpentDisplacement() {
    // A frame time of 1092 gives 16 * 1092 / 2184 = 8 units; a zero or negative one gives the
    // floor of 1, and anything past 2184 stays at 16.
    const int64_t frameTime = std::max(0, shell::FrameTime());
    return static_cast<int32_t>(std::clamp<int64_t>(kSpentDisplacement * frameTime / kSpentDisplacementFrameTime, 1,
                                                    kSpentDisplacement));
}
// The slide keeps the remaining movement a little off the surface.
constexpr int32_t kSlideFactor = 66000;
// Below this the assumed step of a wall is climbed.
constexpr int32_t kMaxStepHeight = 450;
// Added above the obstacle's top: a wall reaching 200 above the box's bottom raises the box by
// 210.
constexpr int32_t kStepUpClearance = 10;
constexpr int32_t kStepUpForward = 20;
// Polygon distances at least this large (or behind the leading point) are not contacts.
constexpr int64_t kNoContactDistance = 1000000;

// Position and corners must shift together, since the polygon tests read the corners.
void MoveCorners(DYNBLOCK& dyn, const Vector3& step) {
    shell::AddVector(step, dyn.Position);
    for (Vector3& corner : dyn.BoxCorners) shell::AddVector(step, corner);
}

// A zero length is the signal that the movement is over: MoveBoxAndCollide returns at once on it,
// even if Displacement still holds a few units.
void SetSpentLength(DYNBLOCK& dyn) {
    const int32_t length = shell::Magnitude(dyn.Displacement);
    dyn.DisplacementLength = length <= SpentDisplacement() ? 0 : length;
}

// The extents are taken in 64 bits because two int32 coordinates can lie further apart than an
// int32 can hold.
int32_t SmallestBoxSize(const DYNBLOCK& dyn) {
    const Vector3& max = dyn.BoxCorners[kBoxMaxCorner];
    const Vector3& min = dyn.BoxCorners[kBoxMinCorner];
    const int64_t sx = static_cast<int64_t>(max.x) - min.x;
    const int64_t sy = static_cast<int64_t>(max.y) - min.y;
    const int64_t sz = static_cast<int64_t>(max.z) - min.z;
    return static_cast<int32_t>(std::clamp<int64_t>(std::min({sx, sy, sz}), INT32_MIN, INT32_MAX));
}

// The leading point sits 10 units inside the face that goes first, or midway on an axis without
// motion. With a box from -200 to 200, a positive direction gives 190, a negative one -190 and
// zero gives 0.
int32_t LeadingCoordinate(int32_t direction, int32_t max, int32_t min) {
    if (direction > 0) return max - 10;
    if (direction < 0) return min + 10;
    return static_cast<int32_t>((static_cast<int64_t>(max) + min) / 2);
}

// The hit polygon nearest the box's leading point, or -1.
int32_t ChooseContactPolygon(const DYNBLOCK& dyn, const Vector3& direction) {
    const Vector3& max = dyn.BoxCorners[kBoxMaxCorner];
    const Vector3& min = dyn.BoxCorners[kBoxMinCorner];
    const Vector3 lead{LeadingCoordinate(direction.x, max.x, min.x), LeadingCoordinate(direction.y, max.y, min.y),
                       LeadingCoordinate(direction.z, max.z, min.z)};
    int32_t chosen = -1;
    int64_t best = kNoContactDistance;
    for (int32_t i = NumHitPolygons() - 1; i >= 0; --i) {
        const CollisionPolygon& polygon = HitPolygon(i);
        Vector3 d;
        shell::MakeVectorDifference(lead, polygon.Vertices[0], d);
        int64_t distance = shell::DotProduct(d, polygon.Normal);
        // A polygon with the leading point behind its plane ranks after the near ones in front: -5
        // becomes 999995, which still beats the starting limit and can be chosen when nothing else
        // is closer.
        if (distance < 0) distance += kNoContactDistance;
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return chosen;
}

// The smallest y is the highest point. Vertex 0 is read unconditionally, so the polygon needs at
// least one vertex.
int32_t HighestPoint(const CollisionPolygon& polygon) {
    int32_t top = polygon.Vertices[0].y;
    for (int32_t i = 1; i < polygon.VertexCount; ++i) top = std::min(top, polygon.Vertices[i].y);
    return top;
}

// The obstacle a polygon belongs to: a shape's strategy block; landscape is no one's.
StrategyBlock* ObstacleOf(const CollisionPolygon& polygon) {
    // A null result means no momentum is exchanged and the mover alone gets a collision report.
    if (polygon.Source == nullptr || polygon.Source->ObOwnerModule != nullptr) return nullptr;
    return polygon.Source->SBptr;
}

// Both shares come from the mover's velocity plus impulse. With masses 300 and 100 and a sum of
// 800, s is 1600: the obstacle gains 800 * 300 / 1600 = 150 and the mover 800 * 100 / 1600 = 50.
// Equal masses leave the mover unchanged.
void ExchangeMomentum(DYNBLOCK& mover, DYNBLOCK& obstacle) {
    if (mover.DynFlags & kDynKinematicPusher) return;
    if (obstacle.DynFlags & (kDynStatic | kDynKinematicPusher)) return;
    if ((mover.DynFlags | obstacle.DynFlags) & kDynNoMomentum) return;
    const int64_t m1 = mover.Mass, m2 = obstacle.Mass;
    const int64_t h = (m1 - m2) / 2;
    const int64_t s = 4 * (m1 + m2);
    // Masses that cancel have no common momentum to share.
    if (s == 0) return;
    auto share = [s](int32_t velocity, int32_t impulse, int64_t factor) {
        return static_cast<int32_t>((static_cast<int64_t>(velocity) + impulse) * factor / s);
    };
    // The obstacle is served first, because the mover's own velocity, which the shares are
    // computed from, changes in the lines after.
    obstacle.LinVelocity.x += share(mover.LinVelocity.x, mover.LinImpulse.x, m1);
    obstacle.LinVelocity.y += share(mover.LinVelocity.y, mover.LinImpulse.y, m1);
    obstacle.LinVelocity.z += share(mover.LinVelocity.z, mover.LinImpulse.z, m1);
    mover.LinVelocity.x += share(mover.LinVelocity.x, mover.LinImpulse.x, h);
    mover.LinVelocity.y += share(mover.LinVelocity.y, mover.LinImpulse.y, h);
    mover.LinVelocity.z += share(mover.LinVelocity.z, mover.LinImpulse.z, h);
}

GatheredPolygonList& PusherCheckList() {
    static GatheredPolygonList list;
    return list;
}

}  // namespace

int32_t MoveBoxAndCollide(StrategyBlock* mover) {
    if (mover == nullptr || mover->DynPtr == nullptr) return 0;
    DYNBLOCK& dyn = *mover->DynPtr;
    if (dyn.DisplacementLength <= 0) {
        dyn.DisplacementLength = 0;
        return 0;
    }
    Vector3 direction = dyn.Displacement;
    shell::Normalise(direction);
    SetMovementDirection(direction);

    const int32_t size = SmallestBoxSize(dyn);
    // One piece is no longer than the box's smallest side, so a fast box cannot jump past a
    // polygon between tests. A side of 300 and a length of 1200 give a trial fraction of 16384, a
    // quarter of the move.
    const int32_t trial = size < dyn.DisplacementLength ? shell::DivideFixed(size, dyn.DisplacementLength) : 65536;
    int32_t free = trial;
    bool contact = false;
    if (CountPolygonsHitAtFraction(dyn, trial) != 0) {
        contact = true;
        const int32_t spent = SpentDisplacement();
        free = 0;
        int32_t hit = trial;
        // Halves the gap between a fraction taken as free and one known to hit until it is worth
        // no more than the spent length. For 100 units and a limit of 16, the gap goes 50, 25, 12
        // and stops.
        do {
            const int32_t middle = free + (hit - free) / 2;
            if (CountPolygonsHitAtFraction(dyn, middle) != 0) {
                hit = middle;
            } else {
                free = middle;
            }
        } while (MultiplyFixed(hit - free, dyn.DisplacementLength) > spent);
        // The last probe may have been a free one, which leaves the hit list empty, so the list is
        // filled again at the hitting fraction before a contact is chosen.
        CountPolygonsHitAtFraction(dyn, hit);
    }

    // The box stops at the free fraction, short of the contact, and what was travelled is taken
    // off the displacement.
    const Vector3 step = Scaled(dyn.Displacement, free);
    MoveCorners(dyn, step);
    shell::SubtractVector(step, dyn.Displacement);

    if (!contact) {
        SetSpentLength(dyn);
        return 0;
    }
    const int32_t chosen = ChooseContactPolygon(dyn, direction);
    if (chosen < 0) {
        dyn.DisplacementLength = 0;
        return 0;
    }
    // A copy, because TryStepUp gathers again and the polygon is still needed for the slide if the
    // step fails.
    const CollisionPolygon polygon = HitPolygon(chosen);
    const Vector3& normal = polygon.Normal;

    // In 16.16 fixed point a normal.y within 250 of zero is an almost upright face; slopes are
    // left to the slide.
    if ((dyn.DynFlags & kDynStepsUp) && normal.y > -250 && normal.y < 250) {
        const int64_t height = static_cast<int64_t>(dyn.BoxCorners[kBoxMaxCorner].y) - HighestPoint(polygon);
        if (height > 0 && height < kMaxStepHeight) {
            SetStepUpMark(static_cast<int32_t>(height) + kStepUpClearance);
            if (TryStepUp(mover)) {
                // A successful step keeps velocity and the remaining displacement as they are and
                // files no collision report.
                SetSpentLength(dyn);
                return 1;
            }
        }
    }

    StrategyBlock* obstacle = ObstacleOf(polygon);
    SetStepUpMark(0);

    // The factor is about 1.007, so with 1000 units going into the surface some 1007 are removed
    // and the rest of the move leads slightly away from it.
    RemoveAlong(dyn.Displacement, normal, MultiplyFixed(kSlideFactor, shell::DotProduct(normal, dyn.Displacement)));
    // Elasticity 0 removes the velocity into the surface; 65536 removes it twice, which reverses
    // it.
    RemoveAlong(dyn.LinVelocity, normal,
                MultiplyFixed(shell::DotProduct(normal, dyn.LinVelocity), dyn.Elasticity + 65536));
    DYNBLOCK* other = obstacle != nullptr ? obstacle->DynPtr : nullptr;
    if (other != nullptr) ExchangeMomentum(dyn, *other);

    if (dyn.DynFlags & kDynGravity) SetGroundContactFlags(dyn, normal);
    AddCollisionReport(&dyn, obstacle, normal, dyn.Position);
    if (other != nullptr) AddCollisionReport(other, mover, {-normal.x, -normal.y, -normal.z}, dyn.Position);

    SetSpentLength(dyn);
    return 1;
}

// Needs the movement direction and step-up mark set beforehand. On success the box stays raised
// and forward; on failure it is back exactly where it was.
int32_t TryStepUp(StrategyBlock* mover) {
    if (mover == nullptr || mover->DynPtr == nullptr) return 0;
    DYNBLOCK& dyn = *mover->DynPtr;
    const Vector3& direction = MovementDirection();
    const Vector3 raise{MultiplyFixed(direction.x, kStepUpForward), -StepUpMark(),
                        MultiplyFixed(direction.z, kStepUpForward)};
    // The box is moved before gathering so that the neighbourhood is taken around the raised
    // place, not the old one.
    MoveCorners(dyn, raise);
    GatheredPolygonList& list = GatheredPolygons();
    GatherObstaclePolygonsNear(mover, list);
    GatherMoverBoxesNear(mover, list);
    for (int32_t i = 0; i < list.count; ++i) {
        if (PolygonIntersectsBox(list.polygons[i], dyn.BoxCorners)) {
            MoveCorners(dyn, {-raise.x, -raise.y, -raise.z});
            return 0;
        }
    }
    return 1;
}

void MoveKinematicPusher(StrategyBlock* pusher) {
    if (pusher == nullptr || pusher->DynPtr == nullptr) return;
    DYNBLOCK& dyn = *pusher->DynPtr;
    Vector3 direction = dyn.Displacement;
    if (direction.x != 0 || direction.y != 0 || direction.z != 0) shell::Normalise(direction);

    // Its own polygons, in world space, are what it pushes with.
    GatheredPolygonList& own = GatheredPolygons();
    own.Reset();
    SetSweepBox(dyn);
    AddShapePolygons(pusher->DisplayPtr, pusher, dyn.Position, own);
    const CollisionBox sweep = SweepBox();
    // Seen from the polygons, every other block moves the other way.
    SetMovementDirection({-direction.x, -direction.y, -direction.z});

    // The index serves both the mover list and the stored boxes, so the boxes must have been read
    // for this step and still match the list's order.
    for (int32_t i = NumDynamicsMovers() - 1; i >= 0; --i) {
        StrategyBlock* block = DynamicsMover(i);
        if (block == nullptr || block == pusher || block->DynPtr == nullptr) continue;
        DYNBLOCK& other = *block->DynPtr;
        if (!BoxesMeet(MoverBox(i), sweep)) continue;
        int32_t best = dyn.DisplacementLength;
        bool hit = false;
        Vector3 normal;
        for (int32_t p = 0; p < own.count; ++p) {
            // The nearest hit so far is passed as the limit, starting from the pusher's whole
            // travel, so farther polygons drop out as the search goes on.
            const int32_t d = SweptHitDistance(other, own.polygons[p], best);
            if (d >= 0) {
                best = d;
                normal = own.polygons[p].Normal;
                hit = true;
            }
        }
        if (!hit) continue;
        if (dyn.Displacement.y < 0) {
            // Lifts the block by the travel left after contact plus 10 units. A pusher going 100
            // that meets it at 30 gives 30 - 100 - 10 = -80, which is 80 upwards.
            const int32_t lift = best - dyn.DisplacementLength - 10;
            const Vector3 savedPrevious = other.PrevPosition;
            const Vector3 up{0, lift, 0};
            MoveCorners(other, up);
            RefreshMoverBox(i);
            other.PrevPosition = other.Position;
            bool blocked = false;
            if (IsPlayerBlock(block)) {
                // A list of the check's own keeps the pusher's polygons for the blocks after the player.
                GatheredPolygonList& check = PusherCheckList();
                GatherObstaclePolygonsNear(block, check);
                GatherMoverBoxesNear(block, check);
                blocked = AnyPolygonHoldsBoxBack(check, other.BoxCorners);
            }
            if (blocked) {
                MoveCorners(other, {0, -lift, 0});
                RefreshMoverBox(i);
                other.PrevPosition = savedPrevious;
                // A player with no room above holds the pusher: returning here also skips the
                // final position update.
                return;
            }
            // Downward motion is cancelled so the block does not sink back into the pusher, and
            // the length is recomputed to match.
            if (other.Displacement.y > 0) {
                other.Displacement.y = 0;
                other.DisplacementLength = shell::Magnitude(other.Displacement);
            }
            if (other.LinVelocity.y > 0) other.LinVelocity.y = 0;
        }
        // The normal belongs to the pusher's polygon, so the block receives it as it is and the
        // pusher receives its opposite.
        AddCollisionReport(&dyn, block, {-normal.x, -normal.y, -normal.z}, {});
        AddCollisionReport(&other, pusher, normal, {});
        if (other.DynFlags & kDynGravity) SetGroundContactFlags(other, normal);
    }
    // A pusher going down stays put while it has any collision report; one going up, sideways or
    // nowhere adds its displacement regardless.
    if (dyn.Displacement.y < 1 || dyn.CollisionReports == nullptr) shell::AddVector(dyn.Displacement, dyn.Position);
}

void TryStandUp(StrategyBlock* player) {
    if (player == nullptr || player->DynPtr == nullptr) return;
    const int32_t species = world::GameState().Species;
    // The species indexes the box table, so values outside 0 to 2 leave before it is read.
    if (species < 0 || species > 2) return;
    DYNBLOCK& dyn = *player->DynPtr;
    const CollisionBoxRow& row = CollisionBoxTable[species];
    // The bits of k pick the sides: 4 for x, 2 for top or bottom, 1 for z. Corner 5 is thus at
    // -HalfWidth, Bottom, -HalfWidth. The standing corners go straight into the block because the
    // test below reads them there.
    for (int k = 0; k < kBoxCornerCount; ++k) {
        dyn.BoxCorners[k] = {((k & 4) ? -row.HalfWidth : row.HalfWidth) + dyn.Position.x,
                             ((k & 2) ? row.StandingTop : row.Bottom) + dyn.Position.y,
                             ((k & 1) ? -row.HalfWidth : row.HalfWidth) + dyn.Position.z};
    }
    GatheredPolygonList& list = GatheredPolygons();
    GatherObstaclePolygonsNear(player, list);
    GatherMoverBoxesNear(player, list);
    if (AnyPolygonHoldsBoxBack(list, dyn.BoxCorners)) {
        // No room: the trial corners are replaced through SetCollisionBox while Crouched is still
        // unchanged, so the player stays down.
        SetCollisionBox(player);
        return;
    }
    player::GetPlayerStatus().Crouched = 0;
    if (species == world::kSpeciesVrask) dyn.DynFlags |= kDynWorldDownGravity;
}

}  // namespace kov::world
