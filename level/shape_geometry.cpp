/*
 * Turns a file's shape description, or a preprocessed block, into an engine shape whose arrays are
 * made in the handle's arena, and sets it in the given slot. CopyShapeData validates the counts,
 * may merge triangle pairs, makes the arrays, then fills them at once or leaves the filling to a
 * ShapeFillQueue, whose Run shares the work among threads. CopyPreprocessedShape reads a linked
 * block instead and falls back on CopyShapeData when the block holds no shape. Allocation and
 * registration stay on the calling thread; a queued shape's points and polygons may be read only
 * after Run. Failures return 0 and leave their reason in one shared string.
 */
#include "level/shape_geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "chunks/chunk_threads.h"
#include "chunks/lighting.h"
#include "chunks/object.h"
#include "chunks/shape.h"
#include "chunks/shape_aux.h"
#include "chunks/texture_anim.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "level/shape_animation.h"
#include "render/images.h"

namespace kov::level {
namespace {

using chunks::ChunkFloatVector;
using chunks::ChunkPolygon;
using chunks::ChunkShapeData;
using chunks::ChunkUVDescriptor;

// The reason of the latest failure. A later success does not clear it, so it means something only
// right after a copy has returned 0.
struct GeometryState {
    std::string fault;
};

GeometryState& State() {
    static GeometryState state;
    return state;
}

// Gives 0 so that a failing copy can record its reason and leave in one statement. FillShape,
// which may run on several threads, must not call this: the string is shared and has no lock.
int32_t Fault(const std::string& why) {
    State().fault = why;
    return 0;
}

// A float from a file as a 32-bit integer, truncated; NaN gives 0 and the range is held.
int32_t TruncateToInt(double value) {
    // Inside the range (nearly always) one test; NaN fails it.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    // Only NaN and values outside the 32-bit range get this far. They are settled before any cast,
    // because casting such a double to an integer is undefined in C++.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// To 16.16 fixed point: 1.0 becomes 65536 and -0.25 becomes -16384. From 32768.0 up the result is
// held at the largest integer instead of wrapping.
int32_t Fixed(float value) {
    return TruncateToInt(static_cast<double>(value) * 65536.0);
}

// The six pointer triples of the renderer, pointing into the shape's own arrays.
bool FillInstructions(RifHandle& handle, world::EngineShape& shape) {
    // Counts and pointers are taken as they stand now, so the arrays must be made first. Whoever
    // later gives the shape other polygons must rewrite items 1 and 4 too, as MorphFrameShape
    // does. Points and normals are named by their cells, not their arrays, so another array put
    // into a cell is seen without touching the list.
    auto* list = handle.arena.New<world::ShapeInstructionList>();
    if (!list) return false;
    list->Items[0] = {0, shape.PointCount, shape.PointCell};
    list->Items[1] = {2, shape.PolygonCount, shape.PolygonNormalCell};
    list->Items[2] = {1, shape.PointCount, shape.PointCell};
    list->Items[3] = {3, shape.PointCount, shape.VertexNormalCell};
    list->Items[4] = {4, shape.PolygonCount, shape.Polygons};
    list->Items[5] = {7, 0, nullptr};
    shape.Instructions = list;
    return true;
}

// A cell holding a fresh array of `count` vectors, left uncleared when the caller writes it whole.
shell::Vector3** MakeVectorCell(RifHandle& handle, int32_t count, bool cleared) {
    auto** cell = handle.arena.New<shell::Vector3*>();
    if (!cell) return nullptr;
    *cell = cleared ? handle.arena.New<shell::Vector3>(static_cast<size_t>(count))
                    : handle.arena.NewUncleared<shell::Vector3>(static_cast<size_t>(count));
    // A cell whose array could not be made counts as no cell, so a caller needs to test only the
    // one pointer.
    return *cell ? cell : nullptr;
}

// The shape's arrays; `cleared` false when the caller writes every point, normal and polygon record
// whole (the copy from a shape description does), so they are not written twice. With `unlinked`
// the polygon pointers and the UV table are left for a queued copy to set (the records are returned).
bool MakeRecordArrays(RifHandle& handle, world::EngineShape& shape, int32_t uvCount, bool cleared = true,
                      world::EnginePolygon** unlinked = nullptr) {
    // PointCount and PolygonCount must be set before this, since they size every array. Vertex
    // normals go one to a point, polygon normals one to a polygon.
    shape.PointCell = MakeVectorCell(handle, shape.PointCount, cleared);
    shape.VertexNormalCell = MakeVectorCell(handle, shape.PointCount, cleared);
    shape.PolygonNormalCell = MakeVectorCell(handle, shape.PolygonCount, cleared);
    shape.Polygons = handle.arena.NewUncleared<world::EnginePolygon*>(static_cast<size_t>(shape.PolygonCount));
    const auto polygonCount = static_cast<size_t>(shape.PolygonCount);
    world::EnginePolygon* records =
        cleared ? handle.arena.New<world::EnginePolygon>(polygonCount) : handle.arena.NewUncleared<world::EnginePolygon>(polygonCount);
    // The allocations are tested together, and before the loop below writes through two of them.
    // What was made stays in the arena; nothing is given back here.
    if (!shape.PointCell || !shape.VertexNormalCell || !shape.PolygonNormalCell || !shape.Polygons || !records)
        return false;
    if (unlinked) {
        *unlinked = records;
    } else {
        for (int32_t i = 0; i < shape.PolygonCount; ++i) shape.Polygons[i] = &records[i];
    }
    // A shape without descriptors gets no table here, so FillShape tests the pointer before it
    // clears the entries.
    if (uvCount > 0) {
        // The uncleared table of a queued copy holds garbage until FillShape sets its entries to
        // null.
        shape.UVTable = unlinked ? handle.arena.NewUncleared<int32_t*>(static_cast<size_t>(uvCount))
                                 : handle.arena.New<int32_t*>(static_cast<size_t>(uvCount));
        if (!shape.UVTable) return false;
    }
    return true;
}

// Untextured because its image cannot be had.
void DrawUntextured(world::EnginePolygon& polygon) {
    // The flag matters beyond this polygon's word: SetPolygonDrawType turns type 2 into 3 unless
    // the flag is set, so it must be in place before the draw types are.
    polygon.DrawType = world::kPolygonUntextured;
    polygon.Flags |= world::kPolygonMissingTexture;
    polygon.TextureWord = -1;
}

// `pairs` must have room for two integers per pair. FillShape passes a place fixed by the
// descriptor's index, so polygons naming the same descriptor write the same values to the same
// place and do no harm to each other.
void CopyUVPairs(world::EngineShape& shape, int32_t uvIndex, const ChunkUVDescriptor& descriptor, int32_t* pairs) {
    for (int32_t i = 0; i < descriptor.pairCount; ++i) {
        pairs[2 * i] = TruncateToInt(descriptor.uv[i][0]);
        pairs[2 * i + 1] = TruncateToInt(descriptor.uv[i][1]);
    }
    shape.UVTable[uvIndex] = pairs;
}

// The partner's one vertex the polygon does not share, or -1 (also when they share fewer than two).
int FindApex(const ChunkPolygon& polygon, const ChunkPolygon& partner) {
    // The result is a position in the partner, not a vertex number. Polygon 1,2,3 with partner
    // 3,2,4 shares 3 and 2, so the apex is position 2, which is vertex 4. Two triangles on the
    // same three points share all of them and give -1.
    int apex = -1;
    int shared = 0;
    for (int i = 0; i < 3; ++i) {
        bool found = false;
        for (int j = 0; j < 3; ++j) found = found || polygon.vertices[j] == partner.vertices[i];
        if (found) {
            ++shared;
        } else if (apex < 0) {
            apex = i;
        }
    }
    return shared == 2 ? apex : -1;
}

bool Shares(const ChunkPolygon& polygon, int32_t vertex) {
    for (int i = 0; i < polygon.vertexCount; ++i)
        if (polygon.vertices[i] == vertex) return true;
    return false;
}

// The position of a vertex in a polygon, or -1.
int VertexSlot(const ChunkPolygon& polygon, int32_t vertex) {
    for (int i = 0; i < polygon.vertexCount; ++i)
        if (polygon.vertices[i] == vertex) return i;
    return -1;
}

// The quadrilateral: the polygon walked round, the partner's apex put between the shared vertices.
// With UVs, the four pairs come along; a shared vertex whose pairs differ refuses the merge.
bool MergeWalk(const ChunkPolygon& polygon, const ChunkPolygon& partner, int apex, ChunkPolygon& merged,
               const ChunkUVDescriptor* polygonUV, const ChunkUVDescriptor* partnerUV, ChunkUVDescriptor* mergedUV) {
    // The copy brings over the polygon's type, flags, texture word and normal index; only the
    // vertex list is built anew. With polygon 1,2,3 and partner 3,2,4 the walk writes 1, then 2,
    // finds that the edge from 2 to 3 is shared, puts in 4, and ends with 3: the quadrilateral
    // 1,2,4,3, wound like the polygon.
    merged = polygon;
    merged.vertexCount = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t here = polygon.vertices[i];
        const int32_t next = polygon.vertices[(i + 1) % 3];
        if (mergedUV) {
            // -1 for the polygon's own apex, which the partner lacks and so cannot contradict. The
            // pairs of a shared vertex are compared exactly, with no tolerance, since the merged
            // polygon can keep only one pair for each corner.
            const int other = VertexSlot(partner, here);
            if (other >= 0 && (polygonUV->uv[i][0] != partnerUV->uv[other][0] ||
                               polygonUV->uv[i][1] != partnerUV->uv[other][1]))
                return false;
            mergedUV->uv[merged.vertexCount][0] = polygonUV->uv[i][0];
            mergedUV->uv[merged.vertexCount][1] = polygonUV->uv[i][1];
        }
        merged.vertices[merged.vertexCount++] = here;
        // Both ends in the partner means that this is the common edge, the one the merge removes.
        // The apex goes between its ends.
        if (Shares(partner, here) && Shares(partner, next)) {
            if (mergedUV) {
                mergedUV->uv[merged.vertexCount][0] = partnerUV->uv[apex][0];
                mergedUV->uv[merged.vertexCount][1] = partnerUV->uv[apex][1];
            }
            merged.vertices[merged.vertexCount++] = partner.vertices[apex];
        }
    }
    if (mergedUV) mergedUV->pairCount = merged.vertexCount;
    // Three corners and one inserted apex make four. A walk that found no common edge, or more
    // than one, gives another count and the pair stays two triangles.
    return merged.vertexCount == 4;
}

// Without a texture there are no pairs to reconcile, so the whole texture word has to agree, not
// just its lower half.
bool MergeTrianglePair(const ChunkPolygon& polygon, const ChunkPolygon& partner, int apex, ChunkPolygon& merged) {
    if (polygon.itemType != partner.itemType || polygon.flags != partner.flags ||
        polygon.textureWord != partner.textureWord)
        return false;
    return MergeWalk(polygon, partner, apex, merged, nullptr, nullptr, nullptr);
}

bool MergeTexturedTrianglePair(ChunkShapeData& data, const ChunkPolygon& polygon, const ChunkPolygon& partner,
                               int apex, ChunkPolygon& merged) {
    // The lower half of the word names the image and the upper half the UV descriptor. Words
    // 0x00030005 and 0x00040005 agree here: both show image 5, through descriptors 3 and 4.
    if (polygon.itemType != partner.itemType || polygon.flags != partner.flags ||
        (polygon.textureWord & 0xFFFF) != (partner.textureWord & 0xFFFF))
        return false;
    const uint32_t polygonIndex = static_cast<uint32_t>(polygon.textureWord) >> 16;
    const uint32_t partnerIndex = static_cast<uint32_t>(partner.textureWord) >> 16;
    // The indices come straight from the file's words, so they are held against the table before
    // it is read.
    if (polygonIndex >= data.uvDescriptors.size() || partnerIndex >= data.uvDescriptors.size()) return false;
    const ChunkUVDescriptor polygonUV = data.uvDescriptors[polygonIndex];
    const ChunkUVDescriptor& partnerUV = data.uvDescriptors[partnerIndex];
    if (polygonUV.pairCount < 3 || partnerUV.pairCount < 3) return false;
    ChunkUVDescriptor mergedUV;
    if (!MergeWalk(polygon, partner, apex, merged, &polygonUV, &partnerUV, &mergedUV)) return false;
    // The merged polygon kept the polygon's texture word, so its four pairs must stand under that
    // same index. This is written only once the walk has succeeded, so a refused pair finds its
    // descriptors unchanged. The partner's descriptor stays in the table, which keeps the other
    // indices valid.
    data.uvDescriptors[polygonIndex] = mergedUV;
    return true;
}

}  // namespace

// Callers take -1 to mean that the image cannot be had and draw the polygon untextured. Both
// limits are tested because the highest index and the table's length are given separately.
int32_t ShapeImageTable::ImageOf(int32_t bitmapIndex) const {
    // Without a table no index names an image, not even 0.
    if (bitmapIndex < 0 || bitmapIndex > highestIndex || static_cast<size_t>(bitmapIndex) >= images.size()) return -1;
    return images[static_cast<size_t>(bitmapIndex)];
}

// The pointer leads into the shared string, so the next failure may change or move the text under
// it. Copy the text if it has to be kept.
const char* LastShapeFault() {
    return State().fault.c_str();
}

// Rebuilds the polygon list with mergeable pairs joined, each pair placed where its first member
// stood. If polygons 0 and 2 of three are partners, the result is their quadrilateral and then
// polygon 1; if they cannot be joined, the order is 0, 2, 1. Polygon numbers of the file therefore
// do not hold for the result.
void MergeShapePolygons(ChunkShapeData& data, const chunks::ShapeMergeDataChunk& merge) {
    const int32_t count = data.UsablePolygonCount();
    chunks::ChunkVector<ChunkPolygon> polygons;
    chunks::ChunkVector<ChunkFloatVector> normals;
    polygons.reserve(static_cast<size_t>(count));
    normals.reserve(static_cast<size_t>(count));
    // A normal index outside the list yields an empty vector instead of a read past the end.
    auto normalOf = [&data](const ChunkPolygon& p) {
        return p.normalIndex >= 0 && static_cast<size_t>(p.normalIndex) < data.polygonNormals.size()
                   ? data.polygonNormals[static_cast<size_t>(p.normalIndex)]
                   : ChunkFloatVector{};
    };
    // The polygon is taken by value because its normal index is rewritten. Each normal is pushed
    // along with its polygon, so in the result polygon n always uses normal n, even where several
    // polygons shared one before.
    auto emit = [&](ChunkPolygon p, const ChunkFloatVector& normal) {
        p.normalIndex = static_cast<int32_t>(polygons.size());
        polygons.push_back(p);
        normals.push_back(normal);
    };
    for (int32_t i = 0; i < count; ++i) {
        const ChunkPolygon& polygon = data.polygons[static_cast<size_t>(i)];
        const int32_t partnerIndex = merge.PartnerOf(i, count);
        if (partnerIndex < 0) {
            emit(polygon, normalOf(polygon));
            continue;
        }
        // Relies on partners naming each other: the lower-numbered one has already put out both.
        if (partnerIndex < i) continue;  // handled with its partner
        const ChunkPolygon& partner = data.polygons[static_cast<size_t>(partnerIndex)];
        const ChunkFloatVector normal = normalOf(polygon);
        bool merged = false;
        ChunkPolygon quad;
        // Only two triangles can be joined; any other pair keeps apex -1 and is put out as it is.
        const int apex = polygon.vertexCount == 3 && partner.vertexCount == 3 ? FindApex(polygon, partner) : -1;
        const size_t pointCount = data.points.size();
        auto inRange = [pointCount](int32_t v) { return v >= 0 && static_cast<size_t>(v) < pointCount; };
        // Covers just the two points the flatness test reads. The one after the apex is a shared
        // vertex, so it lies on the polygon as well.
        if (apex >= 0 && inRange(partner.vertices[apex]) && inRange(partner.vertices[(apex + 1) % 3])) {
            const chunks::ChunkIntVector& a = data.points[static_cast<size_t>(partner.vertices[apex])];
            const chunks::ChunkIntVector& b = data.points[static_cast<size_t>(partner.vertices[(apex + 1) % 3])];
            // How far the apex stands off the polygon's plane, measured along its normal. The
            // differences are taken in double, as two distant 32-bit coordinates could overflow an
            // integer subtraction.
            const double dot = (static_cast<double>(b.x) - a.x) * normal.x + (static_cast<double>(b.y) - a.y) * normal.y +
                               (static_cast<double>(b.z) - a.z) * normal.z;
            // With normal (0,0,1), an apex at z 10 and a shared point at z 10 give 0 and may
            // merge; a shared point at z 12 gives 2, a visible fold, and the pair stays apart.
            if (dot > -1.0 && dot < 1.0) {
                merged = world::IsTexturedDrawType(polygon.itemType)
                             ? MergeTexturedTrianglePair(data, polygon, partner, apex, quad)
                             : MergeTrianglePair(polygon, partner, apex, quad);
            }
        }
        if (merged) {
            emit(quad, normal);
        } else {
            emit(polygon, normal);
            emit(partner, normalOf(partner));
        }
    }
    // Replaced only after the loop, whose references lead into the old lists. UV descriptors, by
    // contrast, were changed in place along the way.
    data.polygons = std::move(polygons);
    data.polygonNormals = std::move(normals);
    data.polygonCount = static_cast<int32_t>(data.polygons.size());
}

namespace {

// Room for each descriptor's pairs, at a place of its own.
constexpr size_t kPairWordsEach = 2 * ChunkUVDescriptor::kMaxPairs;

// Draw type and flags as the renderer's mode wants them.
void SetPolygonDrawType(world::EnginePolygon& polygon, bool texturedAsType5, bool direct3D) {
    // Works in steps, each on the result of the one before. A type 6 polygon becomes 24 and,
    // without Direct3D, 25; in a shape marked for type 5 it becomes 5 and then 21. Running it
    // again in the same mode changes nothing, as no result is converted a second time.
    int32_t type = polygon.DrawType;
    if (type == 2 && !(polygon.Flags & world::kPolygonMissingTexture)) type = 3;
    if (type == 5 || type == 6 || type == 7 || type == 24) {
        // The Gouraud flag is cleared or set along with the type, so a flag from the file cannot
        // contradict the type chosen here.
        if (texturedAsType5) {
            type = 5;
            polygon.Flags &= ~world::kPolygonGouraudFlag;
        } else {
            type = 24;
            polygon.Flags |= world::kPolygonGouraudFlag;
        }
    }
    polygon.Flags |= world::kPolygonDrawFlags;
    if (!direct3D) {
        switch (type) {
            case 2: type = 18; break;
            case 3: type = 19; break;
            case 4: type = 20; break;
            case 5: type = 21; break;
            case 6: type = 22; break;
            case 7: type = 23; break;
            case 24: type = 25; break;
            default: break;
        }
    }
    polygon.DrawType = type;
}

// The copy into the shape's arrays, touching nothing else. With `check`, polygons are checked as they
// come and the index of the first that does not fit is returned; else every polygon is taken to fit.
// -1 when all were copied.
int32_t FillShape(const ShapeFill& fill, bool check, bool drawTypes) {
    // May run on any thread, so it must neither allocate nor report a fault; all it writes to was
    // made beforehand. Different fills write to different shapes and need no lock.
    const ChunkShapeData& data = *fill.data;
    world::EngineShape& shape = *fill.shape;
    // Records are passed only for a queued copy, whose polygon pointers and UV table were left
    // unset. Entries no polygon names have to read as null, hence the clearing before any pairs
    // are hung in.
    if (fill.records) {
        for (int32_t i = 0; i < shape.PolygonCount; ++i) shape.Polygons[i] = &fill.records[i];
        if (shape.UVTable) std::fill_n(shape.UVTable, std::max(data.uvDescriptorCount, 0), nullptr);
    }
    // Points stay relative to the object; neighbours scaled from one grid keep their common vertices.
    shell::Vector3* points = *shape.PointCell;
    shell::Vector3* vertexNormals = *shape.VertexNormalCell;
    const double scale = fill.scale;
    for (int32_t i = 0; i < data.pointCount; ++i) {
        const chunks::ChunkIntVector& p = data.points[static_cast<size_t>(i)];
        if (scale == 1.0) {
            // Unscaled, a file's integer comes through unchanged.
            points[i] = {p.x, p.y, p.z};
        } else if (const chunks::ChunkIntVector* o = fill.objectPosition) {
            // Each corner is rounded at its place in the level, then made relative again. For
            // objects at 3 and 5 with vertices 4 and 2, both corners lie at 7: each object's
            // scaled position plus its point comes to the same scaled 7. Scaling the 4 and the 2
            // by themselves could round them apart and open a seam.
            points[i] = {FileDifference(ScaleFileValueBy(static_cast<double>(p.x) + o->x, scale), ScaleFileValueBy(o->x, scale)),
                         FileDifference(ScaleFileValueBy(static_cast<double>(p.y) + o->y, scale), ScaleFileValueBy(o->y, scale)),
                         FileDifference(ScaleFileValueBy(static_cast<double>(p.z) + o->z, scale), ScaleFileValueBy(o->z, scale))};
        } else {
            // With no object position known, the offset alone is scaled.
            points[i] = {ScaleFileValueBy(p.x, scale), ScaleFileValueBy(p.y, scale), ScaleFileValueBy(p.z, scale)};
        }
        const ChunkFloatVector& n = data.vertexNormals[static_cast<size_t>(i)];
        vertexNormals[i] = {Fixed(n.x), Fixed(n.y), Fixed(n.z)};
    }

    // The declared count may exceed the descriptors really there. CopyShapeData sizes the block of
    // pairs by this same minimum, so an index below it has both a descriptor to read and a place
    // to write to.
    const int32_t descriptors = std::min<int32_t>(data.uvDescriptorCount, static_cast<int32_t>(data.uvDescriptors.size()));
    const int64_t pointCount = data.pointCount;
    const size_t normalCount = data.polygonNormals.size();
    shell::Vector3* polygonNormals = *shape.PolygonNormalCell;
    const bool texturedAsType5 = fill.texturedAsType5;
    for (int32_t j = 0; j < data.polygonCount; ++j) {
        const ChunkPolygon& p = data.polygons[static_cast<size_t>(j)];
        // Tested before the polygon's normal or vertices are used. The polygons ahead of it have
        // been written by then, so the caller must give up the shape.
        if (check && !chunks::PolygonFitsShape(p, pointCount, normalCount)) return j;
        const ChunkFloatVector& n = data.polygonNormals[static_cast<size_t>(p.normalIndex)];
        polygonNormals[j] = {Fixed(n.x), Fixed(n.y), Fixed(n.z)};
        world::EnginePolygon& polygon = *shape.Polygons[j];
        polygon.DrawType = p.itemType;
        // The offset counts integers, three to a vector: normal 5 starts at 15.
        polygon.NormalOffset = p.normalIndex * 3;
        // Only a texture animation built for the polygon may mark its UV entry as one.
        polygon.Flags = static_cast<uint32_t>(p.flags) & ~world::kPolygonTextureAnimated;
        polygon.TextureWord = p.textureWord;
        const int vertices = std::clamp(p.vertexCount, 0, ChunkPolygon::kMaxVertices);
        // Slots past the last vertex hold -1, so a triangle's fourth slot is -1.
        for (int k = 0; k < world::kPolygonVertexSlots; ++k) polygon.Vertices[k] = k < vertices ? p.vertices[k] : -1;
        if (world::IsTexturedDrawType(p.itemType)) {
            // A polygon naming the shape's own texture (bit 0x8000) keeps its word until the shape's
            // textures load; either kind is drawn with its descriptor's pairs, one for each of its vertices.
            const bool ownTexture = (p.textureWord & 0x8000) != 0;
            // Made unsigned before the shift, or an index with its top bit set would come out
            // negative and pass the test against the table's length. Word 0x00030005 gives
            // descriptor 3.
            const int32_t uvIndex = static_cast<int32_t>(static_cast<uint32_t>(p.textureWord) >> 16);
            // The 0 for a shape's own texture only gets it past the test for -1 below; it is not
            // stored in the word.
            const int32_t image = ownTexture ? 0 : fill.images.ImageOf(p.textureWord & 0x7FFF);
            const ChunkUVDescriptor* uv = uvIndex < descriptors ? &data.uvDescriptors[static_cast<size_t>(uvIndex)] : nullptr;
            // A quadrilateral with only three pairs is drawn untextured, since its last corner
            // would have no texture position.
            if (image != -1 && uv != nullptr && uv->pairCount > 0 && uv->pairCount >= vertices) {
                if (!ownTexture)
                    polygon.TextureWord =
                        static_cast<int32_t>((static_cast<uint32_t>(uvIndex) << 16) + static_cast<uint32_t>(image));
                // The place depends on the index alone, not on the order of the polygons.
                CopyUVPairs(shape, uvIndex, *uv, fill.pairs + kPairWordsEach * static_cast<size_t>(uvIndex));
            } else {
                DrawUntextured(polygon);
            }
        }
        // Only a queued copy asks for this. After a direct one, MakeShape has
        // SetShapePolygonDrawTypes do the whole shape.
        if (drawTypes) SetPolygonDrawType(polygon, texturedAsType5, fill.direct3D);
    }
    // Names are packed one behind another, each with its closing zero: "ab" and "c" take 3 and 2
    // bytes. The block has exactly the size CheckShapeRecords added up, so both must count alike.
    if (char* text = fill.names) {
        for (int32_t i = 0; i < data.textureNameCount; ++i) {
            const std::string& name = data.textureNames[static_cast<size_t>(i)];
            std::memcpy(text, name.c_str(), name.size() + 1);
            shape.TextureNames[i] = text;
            text += name.size() + 1;
        }
    }
    return -1;
}

// A grey level in the top byte of each colour word.
void LightIntensities(std::span<const uint32_t> colours, uint32_t* intensities) {
    // Whatever the colour's top byte held is replaced.
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t colour = colours[i];
        // Each component is one byte of the word, the blue one included.
        const uint32_t r = colour & 0xFF;
        const uint32_t g = (colour >> 8) & 0xFF;
        const uint32_t b = (colour >> 16) & 0xFF;
        // The root of the mean square: 100, 100, 100 gives 100, and a lone red of 255 gives 147,
        // so 0x000000FF becomes 0x930000FF. Three times 255 gives 255, so the level always fits
        // its byte.
        const auto grey = static_cast<uint32_t>(std::sqrt(static_cast<double>(r * r + g * g + b * b) / 3.0));
        intensities[i] = (r | (g << 8) | (b << 16)) + (grey << 24);
    }
}

// job(i) for every i below `count`, shared out among a few threads as each finishes one; `bytes` is
// about what they read, and decides how many threads.
void RunSpread(size_t count, size_t bytes, const std::function<void(size_t)>& job) {
    // Never more threads than jobs.
    const unsigned threads = static_cast<unsigned>(std::min<size_t>(chunks::ChunkFileThreads(bytes), count));
    // The increment is atomic, so each index goes to one thread only. Counter and job are captured
    // by reference, so this function must not return before the threads are done with them.
    std::atomic<size_t> next{0};
    chunks::RunChunkJobs(threads, [&](unsigned) {
        for (size_t i = next++; i < count; i = next++) job(i);
    });
}

// A weight for choosing the number of threads, not a size to allocate by; texture names are left
// out.
size_t RecordBytes(const ChunkShapeData& data) {
    return data.points.size() * (sizeof(chunks::ChunkIntVector) + sizeof(ChunkFloatVector)) +
           data.polygons.size() * (sizeof(ChunkPolygon) + sizeof(ChunkFloatVector)) +
           data.uvDescriptors.size() * sizeof(ChunkUVDescriptor);
}

}  // namespace

// Does all the waiting work and empties the queue. The fills point into the file's chunks and the
// handle's arena, so this has to happen while both still exist and before the shapes are used.
void ShapeFillQueue::Run() {
    size_t bytes = 0;
    for (const ShapeFill& fill : fills_) bytes += RecordBytes(*fill.data);
    for (const IntensityFill& fill : intensities_) bytes += fill.colours.size_bytes();
    // One run of numbers covers both lists, the shapes first: with 10 shapes and 4 light sets, job
    // 12 is light set 2.
    RunSpread(fills_.size() + intensities_.size(), bytes, [this](size_t i) {
        if (i < fills_.size()) {
            // No check is needed here, as CopyShapeData queues only the record the queue names as
            // checked. The draw types are set now because MakeShape leaves them to the queue.
            FillShape(fills_[i], false, true);
        } else {
            const IntensityFill& fill = intensities_[i - fills_.size()];
            LightIntensities(fill.colours, fill.intensities);
        }
    });
    fills_.clear();
    intensities_.clear();
}

// Validates many descriptions ahead of the copying. Each job writes only its own entry, so the
// results need no lock, and a description that fails keeps its default entry.
std::vector<ShapeRecordCheck> CheckShapeRecords(std::span<const ChunkShapeData* const> records) {
    size_t bytes = 0;
    for (const ChunkShapeData* data : records) bytes += RecordBytes(*data);
    // With fewer than two threads nothing is gained by checking ahead. The empty result tells the
    // caller so, and CopyShapeData then checks while it copies.
    if (std::min<size_t>(chunks::ChunkFileThreads(bytes), records.size()) < 2) return {};
    std::vector<ShapeRecordCheck> checks(records.size());
    RunSpread(records.size(), bytes, [&](size_t i) {
        const ChunkShapeData& data = *records[i];
        if (!chunks::ValidateChunkShapeData(data)) return;
        // One more byte per name for its closing zero.
        size_t names = 0;
        for (int32_t n = 0; n < data.textureNameCount; ++n) names += data.textureNames[static_cast<size_t>(n)].size() + 1;
        checks[i] = ShapeRecordCheck{true, names};
    });
    return checks;
}

int32_t CopyShapeData(RifHandle& handle, const ChunkShapeData& source, int32_t destination,
                      chunks::ParentChunk* shapeChunk, const ShapeImageTable& images,
                      const chunks::ChunkIntVector* objectPosition, ShapeFillQueue* queue) {
    // The counts here; the polygons as they are copied, unless they are merged first or were checked.
    std::string why;
    const auto* mergeChunk = shapeChunk ? shapeChunk->FindChild<chunks::ShapeMergeDataChunk>() : nullptr;
    // Merging reads vertices and normals before FillShape could check them, so it needs the full
    // validation first. Otherwise the counts are enough, as they are all that the allocations and
    // FillShape's loops depend on before each polygon is checked.
    if (!(mergeChunk ? chunks::ValidateChunkShapeData(source, &why) : chunks::ValidateChunkShapeCounts(source, &why)))
        return Fault(why);
    // Merging works on a copy, so the file's description stays as it was for a later use of the
    // same chunk.
    ChunkShapeData merged;
    if (mergeChunk) {
        merged.Assign(source);
        MergeShapePolygons(merged, *mergeChunk);
    }
    const ChunkShapeData& data = mergeChunk ? merged : source;
    // Both kinds of animation are built on the finished arrays further down, so a shape with
    // either cannot wait in the queue. Nor can a merged one, whose description is a local that
    // ends with this call.
    const auto* textureAnimation = shapeChunk ? shapeChunk->FindChild<chunks::TextureAnimationChunk>() : nullptr;
    const bool animated = shapeChunk && shapeChunk->FindChildById("ANIMSEQU");
    // The image table must outlive the queue: the file's own, not one made for this shape alone.
    const bool deferred = queue && queue->CheckedRecord() == &source && !mergeChunk && !textureAnimation && !animated &&
                          (images.images.empty() || images.images.data() == handle.imageTable.data());

    auto* shape = handle.arena.New<world::EngineShape>();
    if (!shape) return Fault("out of memory");
    // Taken from the merged description where there is one, so the arrays have room for the joined
    // polygons and no more.
    shape->PointCount = data.pointCount;
    shape->PolygonCount = data.polygonCount;

    shape->Radius = ScaleFileValue(data.radius);
    shape->MaxX = ScaleFileValue(data.maximum.x);
    shape->MinX = ScaleFileValue(data.minimum.x);
    shape->MaxY = ScaleFileValue(data.maximum.y);
    shape->MinY = ScaleFileValue(data.minimum.y);
    shape->MaxZ = ScaleFileValue(data.maximum.z);
    shape->MinZ = ScaleFileValue(data.minimum.z);

    const int32_t uvCount = data.uvDescriptorCount;
    world::EnginePolygon* records = nullptr;
    // Left uncleared because FillShape writes the arrays whole.
    if (!MakeRecordArrays(handle, *shape, uvCount, false, deferred ? &records : nullptr)) return Fault("out of memory");
    const int32_t descriptors = std::min<int32_t>(uvCount, static_cast<int32_t>(data.uvDescriptors.size()));
    int32_t* pairs = nullptr;
    if (descriptors > 0) {
        // One block for all descriptors, each with room for the most pairs it can have. A slot no
        // polygon names stays unwritten, and its UV table entry stays null.
        pairs = handle.arena.NewUncleared<int32_t>(kPairWordsEach * static_cast<size_t>(descriptors));
        if (!pairs) return Fault("out of memory");
    }
    // A queued copy copies the texture names too, into one block sized by the check.
    char* names = nullptr;
    if (data.textureNameCount > 0) {
        // One entry more than there are names, which leaves a null at the end of the list.
        shape->TextureNames = handle.arena.New<char*>(static_cast<size_t>(data.textureNameCount) + 1);
        if (!shape->TextureNames) return Fault("out of memory");
        if (deferred) {
            // Made now, although it is filled later, because the threads of the queue must not
            // touch the arena.
            names = handle.arena.NewUncleared<char>(queue->CheckedNameBytes());
            if (!names) return Fault("out of memory");
        } else {
            for (int32_t i = 0; i < data.textureNameCount; ++i) {
                const std::string& name = data.textureNames[static_cast<size_t>(i)];
                shape->TextureNames[i] = handle.arena.CopyText(name.c_str(), name.size());
                if (!shape->TextureNames[i]) return Fault("out of memory");
            }
        }
    }
    // Scale and renderer mode are read here and carried along, so the threads need no global
    // state. The fill points at `data`, which for a queued copy is the file's own record and must
    // last until the queue has run.
    const ShapeFill fill{shape, &data, objectPosition, LevelScaleFactor(), images, pairs, records, names,
                         (shape->Flags & world::kShapeTexturedAsType5) != 0, render::Direct3DMode() != 0};
    if (deferred) {
        queue->Add(fill);
        // Set ahead of time, since the queue converts the polygons but does not mark the shape.
        shape->Flags |= world::kShapeDrawTypesSet;
    } else if (FillShape(fill, !mergeChunk, false) >= 0) {
        // FillShape only tells which polygon does not fit. The full validation is run again for
        // its wording of the reason.
        chunks::ValidateChunkShapeData(source, &why);
        return Fault(why);
    }

    if (!FillInstructions(handle, *shape)) return Fault("out of memory");
    // The slot is set before the animations are built. If one of them fails, MakeShape frees the
    // slot on getting 0.
    world::SetShapeByIndex(destination, shape);

    if (textureAnimation && !BuildTextureAnimations(handle, shapeChunk, shape, textureAnimation, mergeChunk, images.images))
        return Fault("out of memory");
    // The builder gives 0 both for frames that do not fit and for lack of memory, so the memory
    // state is asked to pick the reason.
    if (animated && !BuildShapeAnimation(handle, shapeChunk, shape, mergeChunk))
        return Fault(OutOfLevelMemory() ? "out of memory" : "an animation frame lacks points or normals of the shape");
    return 1;
}

namespace {

// A "SHPPRPRO" block read as the engine shape it describes, every link and count checked.
class PreprocessedReader {
public:
    // Keeps a reference, so the block must outlive the reader.
    explicit PreprocessedReader(const chunks::PreprocessedShapeBlock& block) : block_(block) {}

    // Computed in 64 bits, so a large position plus a large count cannot wrap round into the
    // range.
    bool Has(int64_t word, int64_t count = 1) const {
        return word >= 0 && count >= 0 && word + count <= static_cast<int64_t>(block_.words.size());
    }
    // A word outside the block reads as 0. Callers for whom that would be a wrong answer ask Has
    // first.
    int32_t Word(int64_t word) const { return Has(word) ? static_cast<int32_t>(block_.words[static_cast<size_t>(word)]) : 0; }
    // The word a link at `word` addresses, or -1 when the word holds no link.
    int64_t Target(int64_t word) const {
        // Link targets run parallel to the words, one for each, so the same range test covers
        // both.
        return Has(word) ? block_.linkTargets[static_cast<size_t>(word)] : -1;
    }
    // Through a cell: the link at `word` names a cell whose link names the array.
    int64_t ThroughCell(int64_t word) const {
        const int64_t cell = Target(word);
        return cell < 0 ? -1 : Target(cell);
    }

private:
    const chunks::PreprocessedShapeBlock& block_;
};

bool ReadVectors(const PreprocessedReader& r, int64_t at, int32_t count, shell::Vector3* out) {
    // A shape without points or polygons may lack the array, so a missing link is no fault here.
    if (count == 0) return true;
    if (at < 0 || !r.Has(at, int64_t{count} * 3)) return false;
    for (int32_t i = 0; i < count; ++i) out[i] = {r.Word(at + 3 * i), r.Word(at + 3 * i + 1), r.Word(at + 3 * i + 2)};
    return true;
}

// The shape the block holds, or null when it does not hold one.
world::EngineShape* ReadPreprocessedShape(RifHandle& handle, const chunks::PreprocessedShapeBlock& block) {
    const PreprocessedReader r(block);
    constexpr int kRecordWords = 24;
    // The header is checked as a whole, so the reads from it below need no test of their own.
    if (!r.Has(0, kRecordWords)) return nullptr;
    const int32_t points = r.Word(0);
    const int32_t polygons = r.Word(1);
    const int64_t words = static_cast<int64_t>(block.words.size());
    // Each point and polygon takes at least one word, so a count above the block's length is
    // false. Without this test a damaged count would size the arrays.
    if (points < 0 || polygons < 0 || points > words || polygons > words) return nullptr;

    // The UV table has an entry per descriptor the polygons name.
    int32_t uvCount = 0;
    const int64_t polygonArray = r.Target(4);
    if (polygons > 0 && (polygonArray < 0 || !r.Has(polygonArray, polygons))) return nullptr;
    for (int32_t i = 0; i < polygons; ++i) {
        const int64_t at = r.Target(polygonArray + i);
        // A record starts with type, normal offset, flags and texture word; its vertices begin at
        // word 4. All records are checked in this first pass, before anything is allocated, so the
        // second pass follows the links without testing them again.
        if (at < 0 || !r.Has(at, 9)) return nullptr;
        if (world::IsTexturedDrawType(r.Word(at))) {
            const int32_t uv = static_cast<int32_t>(static_cast<uint32_t>(r.Word(at + 3)) >> 16);
            // If the highest descriptor named is 6, the table gets 7 entries, with null for those
            // in between that have no pairs.
            if (uv + 1 > uvCount) uvCount = uv + 1;
        }
    }
    auto* shape = handle.arena.New<world::EngineShape>();
    if (!shape) return nullptr;
    shape->PointCount = points;
    shape->PolygonCount = polygons;
    shape->Flags = static_cast<uint32_t>(r.Word(2));
    // The bounds, like the points below, are taken as they stand in the block; unlike in
    // CopyShapeData, no level scale is applied.
    shape->Radius = r.Word(12);
    shape->MaxX = r.Word(13);
    shape->MinX = r.Word(14);
    shape->MaxY = r.Word(15);
    shape->MinY = r.Word(16);
    shape->MaxZ = r.Word(17);
    shape->MinZ = r.Word(18);
    if (!MakeRecordArrays(handle, *shape, uvCount)) return nullptr;
    if (!ReadVectors(r, r.ThroughCell(3), points, *shape->PointCell) ||
        !ReadVectors(r, r.ThroughCell(5), polygons, *shape->PolygonNormalCell) ||
        !ReadVectors(r, r.ThroughCell(6), points, *shape->VertexNormalCell))
        return nullptr;
    for (int32_t i = 0; i < polygons; ++i) {
        const int64_t at = r.Target(polygonArray + i);
        world::EnginePolygon& polygon = *shape->Polygons[i];
        polygon.DrawType = r.Word(at);
        polygon.NormalOffset = r.Word(at + 1);
        polygon.Flags = static_cast<uint32_t>(r.Word(at + 2)) & ~world::kPolygonTextureAnimated;
        polygon.TextureWord = r.Word(at + 3);
        // Three integers to a normal: with 4 polygons, offsets up to 11 are accepted and 12
        // refuses the block.
        if (polygon.NormalOffset < 0 || polygon.NormalOffset / 3 >= std::max(polygons, 1)) return nullptr;
        for (int k = 0; k < world::kPolygonVertexSlots; ++k) {
            polygon.Vertices[k] = r.Word(at + 4 + k);
            // -1 marks an unused slot and is allowed; anything else must name a point of the
            // shape.
            if (polygon.Vertices[k] < -1 || polygon.Vertices[k] >= points) return nullptr;
        }
    }
    const int64_t uvTable = r.Target(7);
    // A block without a UV table, or without a list for some entry, is still accepted; the entries
    // just stay null.
    for (int32_t uv = 0; uvTable >= 0 && uv < uvCount; ++uv) {
        const int64_t pairs = r.Target(uvTable + uv);
        if (pairs < 0) continue;
        // Room for four pairs, whatever the polygon uses. A list 4 words from the block's end
        // fills the first 4 integers, and the rest stay 0.
        const int64_t available = std::min<int64_t>(8, words - pairs);
        auto* copy = handle.arena.New<int32_t>(8);
        if (!copy) return nullptr;
        for (int64_t k = 0; k < available; ++k) copy[k] = r.Word(pairs + k);
        shape->UVTable[uv] = copy;
    }
    if (const int64_t names = r.Target(8); names >= 0) {
        // The list has no stored length: it ends at the first word that holds no link, which
        // includes the end of the block.
        int32_t count = 0;
        while (r.Target(names + count) >= 0) ++count;
        shape->TextureNames = handle.arena.New<char*>(static_cast<size_t>(count) + 1);
        if (!shape->TextureNames) return nullptr;
        for (int32_t i = 0; i < count; ++i) {
            std::string text;
            // Characters are packed four to a word, lowest byte first, so 0x6B636F72 reads "rock".
            // The text ends at a zero byte or, if there is none, where the block does.
            for (int64_t w = r.Target(names + i); r.Has(w) && text.size() < 4 * static_cast<size_t>(words); ++w) {
                const uint32_t word = static_cast<uint32_t>(r.Word(w));
                bool ended = false;
                for (int b = 0; b < 4 && !ended; ++b) {
                    const char c = static_cast<char>((word >> (8 * b)) & 0xFF);
                    ended = c == '\0';
                    if (!ended) text.push_back(c);
                }
                if (ended) break;
            }
            shape->TextureNames[i] = handle.arena.CopyText(text.c_str(), text.size());
            if (!shape->TextureNames[i]) return nullptr;
        }
    }
    // Intensities are optional: a list too short for the points is passed over, while short points
    // or normals refuse the whole shape.
    if (const int64_t intensities = r.Target(10); intensities >= 0 && r.Has(intensities, points)) {
        shape->VertexIntensities = handle.arena.New<uint32_t>(static_cast<size_t>(points));
        if (!shape->VertexIntensities) return nullptr;
        for (int32_t i = 0; i < points; ++i) shape->VertexIntensities[i] = static_cast<uint32_t>(r.Word(intensities + i));
    }
    if (!FillInstructions(handle, *shape)) return nullptr;
    return shape;
}

}  // namespace

int32_t CopyPreprocessedShape(RifHandle& handle, const chunks::PreprocessedShapeChunk& preprocessed, int32_t destination,
                              chunks::ParentChunk* shapeChunk, const ShapeImageTable& images) {
    // The block may go when this function ends, because the shape holds copies of its data and no
    // pointers into it.
    const std::optional<chunks::PreprocessedShapeBlock> block = preprocessed.TakeResolvedData();
    world::EngineShape* shape = block ? ReadPreprocessedShape(handle, *block) : nullptr;
    if (!shape) {
        // A null shape can mean lack of memory as well as a bad block. Trying the description
        // after memory ran out would only hide the real reason.
        if (OutOfLevelMemory()) return Fault("out of memory");
        // A block that holds no shape: the shape's own description stands in.
        chunks::ChunkShapeData* data = chunks::ShapeDataOf(shapeChunk);
        if (!data) return Fault("a preprocessed shape that describes no shape");
        // Goes without queue or object position: the copy is complete on return, and its points
        // are scaled by themselves. It also fills the slot and builds the animations.
        return CopyShapeData(handle, *data, destination, shapeChunk, images, nullptr);
    }
    for (int32_t i = 0; i < shape->PolygonCount; ++i) {
        world::EnginePolygon& polygon = *shape->Polygons[i];
        if (!world::IsTexturedDrawType(polygon.DrawType)) continue;
        const int32_t image = images.ImageOf(polygon.TextureWord & 0x7FFF);
        if (image == -1) {
            DrawUntextured(polygon);
        } else {
            // Only the image half is replaced; the descriptor index above it stays. If table entry
            // 7 holds image 31, word 0x00020007 becomes 0x0002001F.
            polygon.TextureWord = static_cast<int32_t>((static_cast<uint32_t>(polygon.TextureWord) & 0xFFFF0000u) |
                                                       static_cast<uint32_t>(image & 0xFFFF));
        }
    }
    world::SetShapeByIndex(destination, shape);
    return 1;
}

// The pass for shapes that were filled at once, run after their missing textures have been marked.
// Mode and shape flag are read once, so all polygons are converted alike.
void SetShapePolygonDrawTypes(world::EngineShape* shape) {
    if (!shape) return;
    const bool direct3D = render::Direct3DMode() != 0;
    const bool texturedAsType5 = (shape->Flags & world::kShapeTexturedAsType5) != 0;
    for (int32_t i = 0; i < shape->PolygonCount; ++i) SetPolygonDrawType(*shape->Polygons[i], texturedAsType5, direct3D);
    shape->Flags |= world::kShapeDrawTypesSet;
}

// Having nothing to load counts as success; false means only that memory ran out.
bool LoadObjectVertexIntensities(RifHandle& handle, const chunks::ObjectChunk& object, world::EngineShape* shape) {
    if (!shape) return true;
    const chunks::ShapeVertexIntensityChunk* lit = nullptr;
    // The identifier first: the class is only asked of the chunks that can be one.
    for (chunks::Chunk* c = object.FirstChild(); c && !lit; c = c->NextSibling()) {
        if (!c->HasId(chunks::ShapeVertexIntensityChunk::kIdentifier)) continue;
        const auto* candidate = dynamic_cast<const chunks::ShapeVertexIntensityChunk*>(c);
        // The first chunk with this light set name is used, and the search ends there.
        if (candidate && candidate->lightSetName == "NORMALLT") lit = candidate;
    }
    if (!lit) return true;
    // Sized by the shape's points, not by the colour list, and cleared, so points without a colour
    // keep 0. Surplus colours are cut off by the minimum below.
    auto* intensities = handle.arena.New<uint32_t>(static_cast<size_t>(shape->PointCount));
    if (!intensities) return false;
    const size_t count = std::min(lit->colours.size(), static_cast<size_t>(shape->PointCount));
    const std::span<const uint32_t> colours(lit->colours.data(), count);
    if (handle.shapeFills) {
        // The queue keeps a view of the chunk's colours, so the chunk must last until Run. The
        // shape gets its array right away, but the values in it count only after that.
        handle.shapeFills->AddIntensities(colours, intensities);
    } else {
        LightIntensities(colours, intensities);
    }
    shape->VertexIntensities = intensities;
    shape->Flags |= world::kShapeHasVertexIntensities;
    return true;
}

}  // namespace kov::level
