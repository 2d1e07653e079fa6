/*
 * Steps through the polygons of one shape, handing out each one's points, normal and flags, with
 * the points blended when the object is morphing between two frames. A Select call starts the walk
 * and returns the polygon count; the Read calls then describe the current polygon until
 * NextShapePolygon moves on. The position and tables live in a single shared state, so a new
 * selection ends the walk in progress and walks cannot be nested.
 */
#include "world/polygon_walk.h"

#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::world {
namespace {

// The tables are borrowed from the shapes, which must outlive the walk; only blended points are
// stored here.
struct WalkState {
    const world::EngineShape* shape = nullptr;  // frame A: polygons and topology
    int32_t polygonCount = 0;
    int32_t current = 0;
    const shell::Vector3* vertices = nullptr;
    int32_t vertexCount = 0;
    const shell::Vector3* normalsA = nullptr;
    const shell::Vector3* normalsB = nullptr;
    int32_t normalCount = 0;
    bool morphing = false;
    MorphBlend blend;
    shell::Vector3 blended[kMaxMorphedPoints];
};

WalkState g_walk;

// Swaps the points and normals and leaves shape, polygon count and normal count alone, so frame B
// can be shown through frame A's polygons. A frame without points gets a vertex count of 0, which
// makes PolygonPoints refuse its polygons.
void UseFrame(const world::EngineShape* frame) {
    g_walk.vertices = frame->Points();
    g_walk.vertexCount = g_walk.vertices ? frame->PointCount : 0;
    g_walk.normalsA = frame->PolygonNormals();
    g_walk.normalsB = nullptr;
    g_walk.morphing = false;
}

int32_t Begin(const world::EngineShape* a) {
    // Field by field: the work buffer is refilled only by a blending walk.
    g_walk.shape = nullptr;
    g_walk.polygonCount = g_walk.current = g_walk.vertexCount = g_walk.normalCount = 0;
    g_walk.vertices = g_walk.normalsA = g_walk.normalsB = nullptr;
    g_walk.morphing = false;
    g_walk.blend = MorphBlend{};
    if (a == nullptr) return 0;
    g_walk.shape = a;
    g_walk.polygonCount = a->Polygons ? a->PolygonCount : 0;
    // One polygon normal per polygon of the shape.
    g_walk.normalCount = g_walk.polygonCount;
    UseFrame(a);
    return g_walk.polygonCount;
}

// a + (b - a) * f, the product widened so that far-apart frames blend without overflow.
int32_t Blend(int32_t a, int32_t b, int32_t f) {
    // The fraction is in 65536ths: from 100 to 200 with f 0x8000 the product is 3276800, and the
    // shift gives 50, so the result is 150.
    return static_cast<int32_t>(a + ((static_cast<int64_t>(b) - a) * f >> 16));
}

const world::EnginePolygon* CurrentPolygon() {
    return g_walk.shape ? g_walk.shape->Polygon(g_walk.current) : nullptr;
}

// The polygon's point indices, each checked against the vertex table; the count, 0 when one is bad.
int32_t PolygonPoints(const world::EnginePolygon& polygon, int32_t (&points)[4]) {
    // A triangle is marked by -1 in the fourth place.
    const int32_t count = polygon.Vertices[3] == -1 ? 3 : 4;
    for (int32_t i = 0; i < count; ++i) {
        points[i] = polygon.Vertices[i];
        if (points[i] < 0 || points[i] >= g_walk.vertexCount) return 0;
    }
    return count;
}

const shell::Vector3* NormalAt(const shell::Vector3* table, int32_t offset) {
    // Offsets count components, three to a normal: offset 6 is the third normal, and 7 is refused
    // because it falls inside one.
    if (table == nullptr || offset < 0 || offset % 3 != 0 || offset / 3 >= g_walk.normalCount) return nullptr;
    return &table[offset / 3];
}

}  // namespace

int32_t SelectObjectForPolygonWalk(const DisplayBlock* block) {
    if (block == nullptr) return Begin(nullptr);
    if (block->ObMorphCtrl == nullptr) return Begin(world::GetShapeByIndex(block->ObShapeIndex));

    MorphBlend blend;
    GetMorphBlend(&blend, block);
    const world::EngineShape* a = blend.HeaderA;
    const world::EngineShape* b = blend.HeaderB;
    // Frame A is set up first, so each early return below leaves a walk that can be used.
    const int32_t count = Begin(a);
    if (a == nullptr) return 0;
    // Stored after Begin, which clears the blend.
    g_walk.blend = blend;
    if (b == nullptr || blend.Fraction == 0) return count;
    // The full fraction takes frame B's own points. Blending would fall just short of them, as
    // 0xffff is one less than a whole.
    if (blend.Fraction == 0xffff) {
        UseFrame(b);
        return count;
    }
    const shell::Vector3* pa = a->Points();
    const shell::Vector3* pb = b->Points();
    const bool fits = pa != nullptr && pb != nullptr && a->PointCount <= kMaxMorphedPoints &&
                      b->PointCount >= a->PointCount;
    if (!fits) {
        // Too many points for the work buffer, or frames that do not match: the nearer frame, unblended.
        if (blend.Fraction >= 0x8000) UseFrame(b);
        return count;
    }
    const int32_t f = blend.Fraction;
    for (int32_t i = 0; i < a->PointCount; ++i) {
        const shell::Vector3& va = pa[i];
        const shell::Vector3& vb = pb[i];
        if (va == vb) {
            g_walk.blended[i] = va;
        } else {
            g_walk.blended[i] = {Blend(va.x, vb.x, f), Blend(va.y, vb.y, f), Blend(va.z, vb.z, f)};
        }
    }
    // Only now do the readers see the buffer, with frame A's count, since frame B may have more
    // points.
    g_walk.vertices = g_walk.blended;
    g_walk.vertexCount = a->PointCount;
    g_walk.normalsA = a->PolygonNormals();
    g_walk.normalsB = b->PolygonNormals();
    g_walk.morphing = true;
    return count;
}

int32_t SelectShapeForPolygonWalk(int32_t shapeIndex) {
    return Begin(world::GetShapeByIndex(shapeIndex));
}

void NextShapePolygon() {
    // Stops one past the last polygon and does not wrap round.
    if (g_walk.current < g_walk.polygonCount) ++g_walk.current;
}

void ReadPolygonVertices(PolygonRecord* out) {
    if (out == nullptr) return;
    // Cleared first, so a missing polygon or a bad point index leaves an empty record and not the
    // previous polygon's points.
    out->VertexCount = 0;
    const world::EnginePolygon* polygon = CurrentPolygon();
    if (polygon == nullptr) return;
    int32_t points[4];
    const int32_t count = PolygonPoints(*polygon, points);
    for (int32_t i = 0; i < count; ++i) out->Vertices[i] = g_walk.vertices[points[i]];
    out->VertexCount = count;
}

void ReadPolygonNormal(PolygonRecord* out) {
    if (out == nullptr) return;
    out->Normal = {};
    const world::EnginePolygon* polygon = CurrentPolygon();
    if (polygon == nullptr) return;
    const shell::Vector3* a = NormalAt(g_walk.normalsA, polygon->NormalOffset);
    if (!g_walk.morphing) {
        if (a != nullptr) out->Normal = *a;
        return;
    }
    const shell::Vector3* b = NormalAt(g_walk.normalsB, polygon->NormalOffset);
    // Equal normals mean that the polygon keeps its facing in both frames, so the stored one
    // serves. If they differ or one is missing, the normal is worked out from the first three
    // blended points.
    if (a != nullptr && b != nullptr && *a == *b) {
        out->Normal = *a;
        return;
    }
    // The frames disagree: the blended polygon's own normal.
    int32_t points[4];
    // A bad index leaves the zero normal set at the start.
    if (PolygonPoints(*polygon, points) == 0) return;
    shell::MakeNormal(g_walk.vertices[points[0]], g_walk.vertices[points[1]], g_walk.vertices[points[2]],
                      out->Normal);
}

// Takes an index of its own and neither uses nor moves the walk's position.
uint32_t GetPolygonFlags(int32_t polygon) {
    const world::EnginePolygon* p = g_walk.shape ? g_walk.shape->Polygon(polygon) : nullptr;
    return p ? p->Flags : 0;
}

bool PolygonWalkIsMorphing() {
    return g_walk.morphing;
}

void ResetPolygonWalk() {
    // Drops the pointers into the shapes, so none is left behind when those are released.
    Begin(nullptr);
}

}  // namespace kov::world
