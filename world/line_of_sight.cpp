// Line of sight: the casts, the per-object tests and the polygon test over a block's walked shape.
#include "world/line_of_sight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "player/targeting.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/hmodel.h"
#include "world/hmodel_diagnostics.h"
#include "world/polygon_walk.h"
#include "world/strategy_block.h"

namespace kov::world {
namespace {

// Casts a ray against display blocks and keeps the nearest hit in one shared record, which the
// visibility queries compare with the block they look for. A cast clears the record, stores the
// ray and goes through the block list; each accepted hit shortens HitDistance, so a later block
// must be nearer to replace it. Blocks with an ObHModel are tested section by section through
// temporary blocks, other blocks by their own shape. Ray and record are static, so a result must
// be read before the next cast. TestRayAgainstObject does not clear the record, so ResetRayHit
// comes first when an earlier hit should not count.
struct LineOfSightState {
    shell::Vector3 origin;
    shell::Vector3 direction;
    RayHitRecord hit;
};

// Built on first use and shared by all the functions here, so only one ray can be in progress at a
// time.
LineOfSightState& State() {
    static LineOfSightState state;
    return state;
}

constexpr uint32_t kPolygonNotSolid = 0x1;
// Overrides kPolygonNotSolid: flags 0x1001 are tested, 0x1 alone is skipped.
constexpr uint32_t kPolygonAlwaysTested = 0x1000;
// Rays this close to a polygon's plane (|n . direction| <= 499) never hit it.
constexpr int32_t kGrazingLimit = -499;

// The inverse of a pure rotation is its transpose, so this turns world vectors into an object's
// frame.
shell::Matrix3 Transposed(shell::Matrix3 m) {
    shell::TransposeMatrix(m);
    return m;
}

// The two coordinates of v kept by the projection plane of the normal: the plane in which the polygon
// is largest.
void Project(const shell::Vector3& n, const shell::Vector3& v, int32_t& a, int32_t& b) {
    // The choice depends on the normal alone, so a polygon's vertices and the hit point land in
    // the same plane. Dropping the largest component keeps the polygon from collapsing to a line:
    // normal (10, 20, 60000) drops z. Widening to 64 bits makes the absolute value valid for the
    // lowest int32_t.
    const int64_t ax = std::llabs(n.x), ay = std::llabs(n.y), az = std::llabs(n.z);
    if (ay < ax && az < ax) {
        a = v.y;
        b = v.z;
    } else if ((ay < ax && ax <= az) || (ax <= ay && ay <= az)) {
        a = v.x;
        b = v.y;
    } else {
        a = v.x;
        b = v.z;
    }
}

// Filled only when a test succeeds. The distance runs along the unit direction, and turning the
// ray into the object's frame does not change it.
struct PolygonHit {
    int32_t distance = 0;
    shell::Vector3 point;   // relative to the object, in the frame of the test
    shell::Vector3 normal;  // in the frame of the test
};

// The nearest polygon of the block's shape, walked with its morph blend, that the ray (origin r
// relative to the object, direction d, both in the object's frame) hits nearer than limit.
bool RayTestWalkedPolygons(const DisplayBlock* block, const shell::Vector3& r, const shell::Vector3& d,
                           int32_t limit, PolygonHit& best) {
    const int32_t count = SelectObjectForPolygonWalk(block);
    bool found = false;
    PolygonRecord polygon;
    // The polygon readers work on the walk's current polygon, so the step sits in the loop header,
    // where the continue statements below still advance it.
    for (int32_t i = 0; i < count; ++i, NextShapePolygon()) {
        const uint32_t flags = GetPolygonFlags(i);
        if ((flags & kPolygonNotSolid) != 0 && (flags & kPolygonAlwaysTested) == 0) continue;
        ReadPolygonVertices(&polygon);
        if (polygon.VertexCount < 3) continue;
        ReadPolygonNormal(&polygon);
        shell::Vector3 n = polygon.Normal;
        int32_t dn = shell::DotProduct(n, d);
        // Polygons are hit from both sides: a normal pointing along the ray is turned round, so
        // the reported normal faces the ray's origin.
        if (dn > 0) {
            n = {-n.x, -n.y, -n.z};
            dn = -dn;
        }
        if (dn >= kGrazingLimit) continue;
        shell::Vector3 toVertex;
        shell::MakeVectorDifference(polygon.Vertices[0], r, toVertex);
        const int32_t e = shell::DotProduct(n, toVertex);
        // dn is negative here, so a positive e would give a negative distance: the plane lies
        // behind the origin.
        if (e > 0) continue;
        // With e = -1000 and dn = -32768, half in fixed point, the distance is 2000.
        const int32_t t = shell::DivideFixed(e, dn);
        if (t >= limit) continue;
        const shell::Vector3 h{r.x + shell::MultiplyFixed(t, d.x), r.y + shell::MultiplyFixed(t, d.y),
                               r.z + shell::MultiplyFixed(t, d.z)};
        // Room for four vertices of two coordinates each, which is the most a polygon from the
        // walk may have.
        int32_t flat[8];
        for (int k = 0; k < polygon.VertexCount; ++k)
            Project(n, polygon.Vertices[k], flat[2 * k], flat[2 * k + 1]);
        shell::Vector3 p2;
        Project(n, h, p2.x, p2.y);
        // The hit on the plane counts only inside the polygon's outline; 2 is the number of values
        // stored per vertex.
        if (!shell::PointInPolygon(p2, flat, polygon.VertexCount, 2)) continue;
        best = {t, h, n};
        // Later polygons must now be strictly nearer, so the last one accepted is the nearest.
        limit = t;
        found = true;
    }
    return found;
}

// The player's body is the built-in shape 0, which has no polygons: a ray meets the player where it
// enters its collision box (set by the dynamics each frame, in world space). A ray from inside the box
// meets nothing, as the player's own shots cast past it.
bool RayTestPlayerBox(const DYNBLOCK& dyn, const shell::Vector3& origin, const shell::Vector3& d, int32_t limit,
                      PolygonHit& best) {
    // The bounds start inverted so that the first corner replaces them. Taking the extremes makes
    // the order of the corners irrelevant.
    double low[3] = {1e18, 1e18, 1e18}, high[3] = {-1e18, -1e18, -1e18};
    for (const shell::Vector3& c : dyn.BoxCorners) {
        const double v[3] = {double(c.x), double(c.y), double(c.z)};
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], v[a]);
            high[a] = std::max(high[a], v[a]);
        }
    }
    const double o[3] = {double(origin.x), double(origin.y), double(origin.z)};
    // Scales the fixed-point direction so that 65536 becomes 1.0, which makes the distances below
    // plain world units.
    const double dir[3] = {d.x / 65536.0, d.y / 65536.0, d.z / 65536.0};
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && o[a] >= low[a] && o[a] <= high[a];
    if (inside || high[0] < low[0]) return false;
    // The ray is inside the box between its latest entry and its earliest exit over the three
    // axes; once entry exceeds exit, it misses.
    double enter = 0, leave = 1e18;
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces never crosses them, so it can hit only if it
        // already runs between them.
        if (std::abs(dir[a]) < 1e-9) {
            if (o[a] < low[a] || o[a] > high[a]) return false;
            continue;
        }
        // With faces at 100 and 200, origin 0 and direction 0.5, the crossings are 200 and 400. A
        // negative direction yields them in reverse, hence the swap.
        double t0 = (low[a] - o[a]) / dir[a], t1 = (high[a] - o[a]) / dir[a];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            // The axis entered last is the face the ray really strikes, and it decides the normal.
            axis = a;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (axis < 0 || enter >= limit) return false;
    const int32_t t = static_cast<int32_t>(enter);
    best.distance = t;
    // Made relative to the dynamics position because RayTestBlock adds that same position back.
    best.point = {static_cast<int32_t>(o[0] + enter * dir[0]) - dyn.Position.x,
                  static_cast<int32_t>(o[1] + enter * dir[1]) - dyn.Position.y,
                  static_cast<int32_t>(o[2] + enter * dir[2]) - dyn.Position.z};
    shell::Vector3 n{};
    int32_t* component = axis == 0 ? &n.x : axis == 1 ? &n.y : &n.z;
    *component = dir[axis] > 0 ? -65536 : 65536;
    best.normal = n;
    return true;
}

// The per-object test; true when the block became the nearest hit (the record's point, normal and
// distance are then set, the object fields left to the caller).
bool RayTestBlock(const DisplayBlock& block) {
    const bool isPlayer = &block == PlayerDisplayBlock();
    const StrategyBlock* owner = block.SBptr;
    // The player is still tested when its block is marked as not drawn, or it could never be seen
    // in that state.
    if ((block.ObFlagsA & kObFlagNoDraw) != 0 && !isPlayer) return false;
    if (block.ObShapeIndex == 0 && block.ObEffect != nullptr) return false;
    if (owner != nullptr && owner->DynPtr != nullptr && DynamicsCollisionType(*owner->DynPtr) == 0)
        return false;
    const world::EngineShape* shape = world::GetShapeByIndex(block.ObShapeIndex);
    if (IsBeyondWorldLimit(block.ObWorld) || shape == nullptr) return false;
    LineOfSightState& s = State();
    shell::Vector3 centre = block.ObWorld;
    // The collision box follows the dynamics position, so the player is measured from there and
    // not from its block.
    if (isPlayer && owner != nullptr && owner->DynPtr != nullptr) centre = owner->DynPtr->Position;
    shell::Vector3 r;
    shell::MakeVectorDifference(s.origin, centre, r);
    shell::Vector3 d = s.direction;
    // For a unit direction this magnitude is the distance from the object's centre to the ray's
    // line. At 300 against a radius of 200 no polygon can be hit, so the costly walk is skipped.
    if (!isPlayer && shell::CrossProductMagnitude(r, d) > shape->Radius) return false;
    // Blocks with an owner module are tested without applying their matrix, and so is the player.
    const bool ownFrame = block.ObOwnerModule == nullptr && !isPlayer;
    if (ownFrame) {
        const shell::Matrix3 inverse = Transposed(block.ObMatrix);
        shell::RotateVector(r, inverse);
        shell::RotateVector(d, inverse);
    }
    PolygonHit best;
    if (isPlayer && shape->PolygonCount == 0 && owner != nullptr && owner->DynPtr != nullptr) {
        // The box is in world space, so it gets the unrotated ray and not r and d.
        if (!RayTestPlayerBox(*owner->DynPtr, s.origin, s.direction, s.hit.HitDistance, best)) return false;
    } else if (!RayTestWalkedPolygons(&block, r, d, s.hit.HitDistance, best)) {
        return false;
    }
    // Only the rotation is undone here; adding the centre afterwards completes the way back to
    // world space.
    if (ownFrame) {
        shell::RotateVector(best.normal, block.ObMatrix);
        shell::RotateVector(best.point, block.ObMatrix);
    }
    shell::AddVector(centre, best.point);
    // Written only after the tests have passed, so a miss leaves the earlier nearest hit intact.
    s.hit.HitDistance = best.distance;
    s.hit.HitPoint = best.point;
    s.hit.HitNormal = best.normal;
    return true;
}

// Only writes a report; the caller goes on to test the section.
void ReportMisplacedSection(const DisplayBlock* owner, const HModelSection* section) {
    std::string text = "Pre assertions check for having processed the section...\n";
    AppendReportLine(text, "State of initialised flag: %x\n", section->SectionFlags & kSectionProcessed);
    AppendReportLine(
        text, "Name of section: %s\n",
        section->Template && section->Template->SectionName ? section->Template->SectionName : "?");
    if (const HModelController* c = section->Controller)
        AppendReportLine(text, "It was playing sequence: %d,%d\n", c->SequenceType, c->SequenceSubtype);
    const shell::Vector3& w = section->WorldPosition;
    AppendReportLine(text, "ObWorld %d,%d,%d\n", w.x, w.y, w.z);
    const StrategyBlock* block = owner->SBptr;
    const shell::Vector3 p = block && block->DynPtr ? block->DynPtr->Position : shell::Vector3{};
    AppendReportLine(text, "DynPtr->Position %d,%d,%d\n", p.x, p.y, p.z);
    WriteHModelReport(__LINE__, text);
}

void TestBlock(DisplayBlock* block) {
    if (block == nullptr) return;
    if (block->ObHModel != nullptr) {
        // A model at a misplaced position is skipped whole, without visiting its sections.
        if (!IsMisplacedPosition(block->ObWorld))
            RayTestHModelSections(block, static_cast<HModelController*>(block->ObHModel)->RootSection);
        return;
    }
    RayTestObjectPolygons(block);
}

void SetRay(const shell::Vector3& origin, const shell::Vector3& direction) {
    State().origin = origin;
    State().direction = direction;
}

void Cast(const shell::Vector3& direction, const shell::Vector3& origin, bool drawnOnly,
          const DisplayBlock* ignore, const DisplayBlock* ignore2) {
    // Must come before the tests, as HitDistance left by an earlier cast would limit this one.
    ResetRayHit();
    SetRay(origin, direction);
    const int32_t count = drawnOnly ? render::NumDrawnDisplayBlocks() : NumActiveDisplayBlocks();
    // Runs from the end of the list. A hit must be strictly nearer to win, so at equal distance
    // the block later in the list is kept.
    for (int32_t i = count - 1; i >= 0; --i) {
        DisplayBlock* block = drawnOnly ? render::DrawnDisplayBlock(i) : ActiveDisplayBlock(i);
        if (block == nullptr || block == ignore || block == ignore2) continue;
        TestBlock(block);
    }
}

// The unit direction from point to target; false when they coincide.
bool DirectionTowards(const shell::Vector3& point, const shell::Vector3& target, shell::Vector3& direction) {
    shell::MakeVectorDifference(target, point, direction);
    if (direction == shell::Vector3{}) return false;
    shell::Normalise(direction);
    // Checked again after normalising, because a zero direction could not be cast.
    return !(direction == shell::Vector3{});
}

}  // namespace

// Returns a reference to the shared record, so its contents change with the next cast; copy it to
// keep a result.
const RayHitRecord& NearestRayHit() {
    return State().hit;
}

void ResetRayHit() {
    State().hit = RayHitRecord{};
}

void FindNearestRayHit(const shell::Vector3& direction, const shell::Vector3& origin, bool drawnOnly,
                       const DisplayBlock* ignore) {
    Cast(direction, origin, drawnOnly, ignore, nullptr);
}

void FindNearestRayHitIgnoringTwo(const shell::Vector3& direction, const shell::Vector3& origin,
                                  bool drawnOnly, const DisplayBlock* ignore, const DisplayBlock* ignore2) {
    Cast(direction, origin, drawnOnly, ignore, ignore2);
}

// Keeps the current record, so several objects can be tested in turn and the nearest hit remains.
void TestRayAgainstObject(DisplayBlock* block, const shell::Vector3& origin,
                          const shell::Vector3& direction) {
    SetRay(origin, direction);
    TestBlock(block);
}

void RayTestObjectPolygons(DisplayBlock* block) {
    if (block == nullptr || !RayTestBlock(*block)) return;
    State().hit.NearestObject = block;
    // Clears the section that an earlier, farther hit on a model may have left in the record.
    State().hit.HitSection = nullptr;
}

// A removed section or one without a shape is not tested itself, but its children still are.
void RayTestHModelSections(DisplayBlock* owner, HModelSection* section) {
    if (owner == nullptr || section == nullptr) return;
    if ((section->SectionFlags & kSectionRemoved) == 0 && section->Shape != nullptr) {
        // The section stands in a temporary block where its last pass left it.
        DisplayBlock temp;
        temp.ObShapeIndex = section->ShapeIndex;
        temp.ObShapeHeader = section->Shape;
        temp.ObWorld = section->WorldPosition;
        temp.ObMatrix = section->WorldOrientation;
        temp.ObShapeAnim = section->ShapeAnim;
        // Lets the owner's collision type decide for its sections too. The temporary block is
        // never the player's own block, so the player's special cases do not apply to sections.
        temp.SBptr = owner->SBptr;
        if (IsMisplacedPosition(temp.ObWorld)) ReportMisplacedSection(owner, section);
        if (RayTestBlock(temp)) {
            // Records the owner, as the temporary block ends with this scope and a pointer to it
            // would dangle.
            State().hit.NearestObject = owner;
            State().hit.HitSection = section;
        }
    }
    for (HModelSection* child = section->FirstChild; child != nullptr; child = child->NextSibling)
        RayTestHModelSections(owner, child);
}

bool IsPlayerVisibleFromPointIgnoring(const DisplayBlock* ignore, const shell::Vector3& point) {
    const render::VDB* view = render::ActiveVDB();
    const DisplayBlock* player = PlayerDisplayBlock();
    shell::Vector3 direction;
    // The ray is aimed at the camera, not at the player's body. Without a view or a player, or
    // with the point exactly at the camera, the answer is false.
    if (view == nullptr || player == nullptr || !DirectionTowards(point, view->CameraPosition, direction))
        return false;
    Cast(direction, point, false, ignore, nullptr);
    // Anything nearer than the player takes its place in the record, and a ray that hits nothing
    // also gives false.
    return State().hit.NearestObject == player;
}

bool IsPlayerVisibleFromPoint(const shell::Vector3& point) {
    return IsPlayerVisibleFromPointIgnoring(nullptr, point);
}

bool IsObjectVisibleFromPointIgnoring(const DisplayBlock* target, const DisplayBlock* ignore,
                                      const shell::Vector3& point) {
    if (target == nullptr) return false;
    shell::Vector3 aim;
    // Aims at the block's targeting point, so the answer concerns that one line and not every part
    // of the target.
    player::GetTargetingPointOfDisplayBlock(target, aim);
    shell::Vector3 direction;
    if (!DirectionTowards(point, aim, direction)) return false;
    Cast(direction, point, false, ignore, nullptr);
    // Objects behind the target do not matter, since only the nearest hit is kept. A ray that
    // misses the target's own polygons gives false even when nothing is in the way.
    return State().hit.NearestObject == target;
}

bool IsObjectVisibleFromPoint(const DisplayBlock* target, const shell::Vector3& point) {
    return IsObjectVisibleFromPointIgnoring(target, nullptr, point);
}

}  // namespace kov::world
