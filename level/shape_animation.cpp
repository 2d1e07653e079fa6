/*
 * Turns the vertex animation sequences and polygon texture animations of a shape chunk into engine
 * records in the handle's arena, and attaches them to an engine shape. Both halves rely on one map
 * from file polygons to engine polygons, because merging triangles into quadrilaterals renumbers
 * them. Vertex sequences are checked, converted into a table indexed by sequence number and
 * attached last, after which the shape's cells point at a rest frame; a second shape can then
 * share the record by reference count. Texture records become lists of sequences that replace a
 * polygon's entry in the UV table. Unsuitable texture data leaves its polygon unanimated, while a
 * failed allocation is reported to the caller.
 */
#include "level/shape_animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chunks/data_types.h"
#include "chunks/shape.h"
#include "chunks/shape_anim.h"
#include "chunks/shape_aux.h"
#include "chunks/texture_anim.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"

namespace kov::level {
namespace {

using chunks::ChunkShapeData;
using chunks::ChunkTextureAnimation;
using chunks::ChunkTextureAnimSequence;

// Converts to 16.16 by way of double, so the multiplication adds no float rounding: 0.5 becomes
// 32768 and a unit normal component 65536.
int32_t Fixed(float value) {
    return chunks::TruncateToInt32(static_cast<double>(value) * 65536.0);
}

// A file's integer texture coordinate in 16.16; the shift wraps as the 32-bit word would.
int32_t FixedCoordinate(int32_t value) {
    // The shift is done unsigned because large coordinates reach the sign bit: 128 becomes
    // 0x00800000, while 40000 becomes 0x9C400000, a negative number.
    return static_cast<int32_t>(static_cast<uint32_t>(value) << 16);
}

// Merging renumbers polygons: the engine polygon of each data polygon, -1 for none. Without merge data
// the map is the identity over the shape's polygons.
std::vector<int32_t> PolygonIndexMap(const ChunkShapeData& data, const world::EngineShape& shape,
                                     const chunks::ShapeMergeDataChunk* merge) {
    const int32_t count = data.UsablePolygonCount();
    std::vector<int32_t> map(static_cast<size_t>(count), -1);
    auto set = [&](int32_t polygon, int32_t engine) {
        // An engine number past the shape's polygons is dropped, so the entry stays -1 and users
        // of the map must test for it.
        if (engine < shape.PolygonCount) map[static_cast<size_t>(polygon)] = engine;
    };
    if (!merge) {
        for (int32_t i = 0; i < count; ++i) set(i, i);
        return map;
    }
    // The next engine polygon to hand out. With file triangles 0 to 3, where 0 and 2 became one
    // quadrilateral, the map is 0, 1, 0, 2; had that pair stayed apart it would be 0, 2, 1, 3.
    int32_t e = 0;
    // The test on e also guards the read of shape.Polygons[e] below. A polygon whose partner has a
    // lower number is passed over, as its entry was set on the partner's turn.
    for (int32_t i = 0; i < count && e < shape.PolygonCount; ++i) {
        const int32_t partner = merge->PartnerOf(i, count);
        if (partner < 0) {
            set(i, e++);
        } else if (partner > i) {
            set(i, e);
            // Only two triangles can have become one quadrilateral.
            const bool merged = shape.Polygons[e]->VertexCount() == 4 && data.polygons[static_cast<size_t>(i)].vertexCount == 3;
            set(partner, merged ? e : e + 1);
            // A pair left as two triangles takes two neighbouring engine polygons, even when the
            // file numbers of its halves lie far apart.
            e += merged ? 1 : 2;
        }
    }
    return map;
}

// The highest point number the shape's polygons use, plus one.
int32_t PointsUsed(const world::EngineShape& shape) {
    // Starting at 0 makes negative vertex entries harmless to the result and gives 0 for a shape
    // without polygons.
    int32_t used = 0;
    for (int32_t i = 0; i < shape.PolygonCount; ++i)
        for (int32_t vertex : shape.Polygons[i]->Vertices) used = std::max(used, vertex + 1);
    return used;
}

// Each frame must give every point the polygons use and a normal for every data polygon.
bool FramesFit(const chunks::ChunkAnimSequence& sequence, int32_t pointsUsed, int32_t dataPolygons) {
    // Normals are counted against the file's polygons, not the engine's, since BuildSequence reads
    // them by file number and then maps them. The null test matters too: BuildSequence
    // dereferences each frame without another look. A sequence with no frames passes.
    for (const auto& frame : sequence.frames) {
        if (!frame || static_cast<int64_t>(frame->points.size()) < pointsUsed ||
            static_cast<int64_t>(frame->polygonNormals.size()) < dataPolygons)
            return false;
    }
    return true;
}

// The subtraction is made in double, so a value and a centre far apart cannot overflow 32 bits
// before scaling.
int32_t ScaledFromCentre(int32_t value, int32_t centre) {
    return ScaleFileValue(static_cast<double>(value) - centre);
}

// Fills one table entry from a sequence that FramesFit has already accepted. False means that an
// arena allocation failed. A sequence without frames succeeds and leaves the entry empty, which
// RestSequence then skips.
bool BuildSequence(RifHandle& handle, const world::EngineShape& shape, const chunks::ChunkAnimSequence& in,
                   const chunks::ChunkIntVector& centre, const std::vector<int32_t>& map, world::ShapeAnimSequence& out) {
    out = world::ShapeAnimSequence{};
    const size_t frames = in.frames.size();
    if (frames == 0) return true;
    out.MaxX = ScaledFromCentre(in.maximum.x, centre.x);
    out.MaxY = ScaledFromCentre(in.maximum.y, centre.y);
    out.MaxZ = ScaledFromCentre(in.maximum.z, centre.z);
    out.MinX = ScaledFromCentre(in.minimum.x, centre.x);
    out.MinY = ScaledFromCentre(in.minimum.y, centre.y);
    out.MinZ = ScaledFromCentre(in.minimum.z, centre.z);
    // The radius is measured from the centre, so each axis takes the larger reach of its two
    // sides. Scaled bounds of -400 to 300 in x, -300 to 100 in y and 0 in z give 400, 300 and 0,
    // hence a radius of 500. Negating in double keeps the lowest int32 value from overflowing.
    const double x = std::max<double>(out.MaxX, -static_cast<double>(out.MinX));
    const double y = std::max<double>(out.MaxY, -static_cast<double>(out.MinY));
    const double z = std::max<double>(out.MaxZ, -static_cast<double>(out.MinZ));
    out.Radius = chunks::TruncateToInt32(std::sqrt(x * x + y * y + z * z));

    // The arrays have the engine shape's sizes, not the file's, because they take the place of the
    // shape's own arrays once the cells point at them.
    const auto points = static_cast<size_t>(shape.PointCount);
    const auto polygons = static_cast<size_t>(shape.PolygonCount);
    out.VertexNormals = handle.arena.New<shell::Vector3>(points);
    out.Frames = handle.arena.New<world::ShapeAnimSequence::Frame>(frames);
    if (!out.VertexNormals || !out.Frames) return false;
    // FramesFit does not look at the vertex normals, so the copy is bounded here by whichever
    // count is smaller.
    for (size_t i = 0; i < std::min(points, in.vertexNormals.size()); ++i) {
        const chunks::ChunkFloatVector& n = in.vertexNormals[i];
        out.VertexNormals[i] = {Fixed(n.x), Fixed(n.y), Fixed(n.z)};
    }
    for (size_t f = 0; f < frames; ++f) {
        const chunks::ChunkAnimFrame& frame = *in.frames[f];
        world::ShapeAnimSequence::Frame& made = out.Frames[f];
        made.Points = handle.arena.New<shell::Vector3>(points);
        made.PolygonNormals = handle.arena.New<shell::Vector3>(polygons);
        if (!made.Points || !made.PolygonNormals) return false;
        for (size_t i = 0; i < std::min(points, frame.points.size()); ++i) {
            const chunks::ChunkIntVector& p = frame.points[i];
            made.Points[i] = {ScaledFromCentre(p.x, centre.x), ScaledFromCentre(p.y, centre.y),
                              ScaledFromCentre(p.z, centre.z)};
        }
        // Two merged triangles both give the quadrilateral's normal: the later stays.
        for (size_t i = 0; i < std::min(map.size(), frame.polygonNormals.size()); ++i) {
            // A file polygon without an engine polygon has nowhere to put its normal; without this
            // test its -1 would index before the array.
            if (map[i] < 0) continue;
            const chunks::ChunkFloatVector& n = frame.polygonNormals[i];
            made.PolygonNormals[map[i]] = {Fixed(n.x), Fixed(n.y), Fixed(n.z)};
        }
    }
    // Set only after every frame is filled, since a positive count is what marks a sequence as
    // usable.
    out.FrameCount = static_cast<int32_t>(frames);
    return true;
}

// The sequence whose first frame a shape shows at rest: the first with frames, or null.
const world::ShapeAnimSequence* RestSequence(const world::ShapeAnimationRecord& record) {
    // The table is indexed by sequence number and may have gaps, so entry 0 can be empty while a
    // later one holds the rest pose.
    for (int32_t i = 0; i < record.SequenceCount; ++i)
        if (record.Sequences[i].FrameCount > 0) return &record.Sequences[i];
    return nullptr;
}

// The cells of a shape pointed at the rest frame; a shape without one keeps its own arrays.
void PointCellsAtRestFrame(world::EngineShape& shape, const world::ShapeAnimationRecord& record) {
    // The writes below replace what the cells point at, so the shape's own arrays are no longer
    // reached through them. All three are changed together, which keeps points and normals from
    // the same sequence.
    const world::ShapeAnimSequence* rest = RestSequence(record);
    if (!rest) return;
    *shape.PointCell = rest->Frames[0].Points;
    *shape.PolygonNormalCell = rest->Frames[0].PolygonNormals;
    *shape.VertexNormalCell = rest->VertexNormals;
}

// ---- Texture animation ----

// The UV descriptor index of a polygon that may carry a texture animation, or -1.
int32_t AnimatedUVIndex(const world::EngineShape& shape, int32_t enginePolygon, int32_t uvEntries) {
    // The polygon number may be the map's -1, so the result of the lookup is tested before use. A
    // negative texture word is refused as well, which keeps the index taken from it below 32768.
    const world::EnginePolygon* polygon = shape.Polygon(enginePolygon);
    if (!polygon || !shape.UVTable || !world::IsTexturedDrawType(polygon->DrawType) || polygon->TextureWord < 0) return -1;
    // The upper half of the texture word is the UV index: 0x00050003 gives 5. It must lie within
    // the table, because HangList writes to that entry.
    const int32_t uv = static_cast<int32_t>(static_cast<uint32_t>(polygon->TextureWord) >> 16);
    return uv < uvEntries ? uv : -1;
}

// A bitmap number outside the table gives -1 and does not fail the build; the frame is still made
// and carries -1 as its image.
int32_t ImageOf(std::span<const int32_t> table, int32_t bitmap) {
    return bitmap >= 0 && static_cast<size_t>(bitmap) < table.size() ? table[static_cast<size_t>(bitmap)] : -1;
}

// The pairs of one frame: for each of its `pairs`, the (image, pair slot) to take them from.
struct PairSource {
    // Borrowed from the file record, so it has to stay alive only while MakeSequence runs.
    const ChunkTextureAnimSequence* sequence = nullptr;
    // The stride from one picture's pairs to the next, which can be larger than the number of
    // pairs the polygon takes.
    int32_t pairsPerImage = 0;
    int32_t slot = 0;
};

// A sequence record with its frames; `sources` says where each frame's pairs come from, the image
// from `sequence`. A sequence without pictures has no frames.
world::TxAnimSequence* MakeSequence(RifHandle& handle, const ChunkTextureAnimation& record,
                             const ChunkTextureAnimSequence& sequence, std::span<const PairSource> sources,
                             std::span<const int32_t> imageTable) {
    // Null is returned only when the arena cannot supply a piece. Coordinates and bitmap numbers
    // are read below without range checks, so callers must first pass their records through
    // CoordinatesHold.
    auto* made = handle.arena.New<world::TxAnimSequence>();
    if (!made) return nullptr;
    uint32_t flags = static_cast<uint32_t>(sequence.flags);
    // Bit 0 is forced on unless the record asks for its sequence flags to be kept as they are.
    if (!(record.flags & ChunkTextureAnimation::kKeepSequenceFlags)) flags |= 1;
    const int32_t stored = sequence.ImageCount();
    // A looping sequence gets its first picture again at the end, so it wraps smoothly.
    const bool stops = (flags & ChunkTextureAnimSequence::kStopAtEnd) != 0;
    // The stop flag has done its work once the frame count is chosen, so it is not carried into
    // the engine's flags.
    flags &= ~ChunkTextureAnimSequence::kStopAtEnd;
    // Four stored pictures make five frames when looping and four when stopping; a single looping
    // picture makes two.
    const int32_t frames = stored == 0 ? 0 : (stops ? stored : stored + 1);
    made->Flags = flags;
    made->FrameCount = frames;
    // The position of the last frame in 16.16: five frames give 4 << 16, or 262144. The shift is
    // done in 64 bits and saturated, since a frame number of 32768 would no longer fit.
    made->LastFramePosition = frames > 0 ? chunks::SaturateToInt32(int64_t{frames - 1} << 16) : 0;
    made->Speed = sequence.speed;
    made->PolygonWord = record.copiedWord;
    // Leaving here also protects the remainder below from dividing by a stored count of zero.
    if (frames == 0) return made;
    made->Frames = handle.arena.New<world::TxAnimFrame>(static_cast<size_t>(frames));
    if (!made->Frames) return nullptr;
    const auto pairCount = static_cast<int32_t>(sources.size());
    for (int32_t f = 0; f < frames; ++f) {
        // The extra frame of a looping sequence wraps to picture 0: with four stored, frame 4
        // gives 4 % 4 = 0.
        const int32_t picture = f % stored;
        world::TxAnimFrame& frame = made->Frames[f];
        frame.PairCount = pairCount;
        frame.ImageNumber = ImageOf(imageTable, sequence.bitmapNumbers[static_cast<size_t>(picture)]);
        frame.Pairs = handle.arena.New<int32_t>(static_cast<size_t>(pairCount) * 2);
        if (!frame.Pairs) return nullptr;
        for (int32_t k = 0; k < pairCount; ++k) {
            const PairSource& source = sources[static_cast<size_t>(k)];
            // Each pair is two integers, hence the doubling. Picture 2 with three pairs per image
            // and slot 1 starts at (2 * 3 + 1) * 2 = 14, so entries 14 and 15 are read.
            const size_t at = (static_cast<size_t>(picture) * static_cast<size_t>(source.pairsPerImage) +
                               static_cast<size_t>(source.slot)) * 2;
            frame.Pairs[2 * k] = FixedCoordinate(source.sequence->textureCoordinates[at]);
            frame.Pairs[2 * k + 1] = FixedCoordinate(source.sequence->textureCoordinates[at + 1]);
        }
    }
    return made;
}

// The list hung at the polygon's UV descriptor in place of its pairs.
bool HangList(RifHandle& handle, world::EngineShape& shape, int32_t enginePolygon, int32_t uv,
              std::span<world::TxAnimSequence* const> sequences) {
    auto* list = handle.arena.New<world::TxAnimList>();
    // Both allocations come before the first change to the shape, so a failure leaves the polygon
    // as it was.
    auto** entries = list ? handle.arena.New<world::TxAnimSequence*>(sequences.size() + 1) : nullptr;
    if (!entries) return false;
    std::copy(sequences.begin(), sequences.end(), entries);
    list->SequenceCount = static_cast<int32_t>(sequences.size());
    list->Sequences = entries;
    shape.UVTable[uv] = world::TxAnimListEntry(list);
    world::EnginePolygon& polygon = *shape.Polygons[enginePolygon];
    polygon.Flags |= world::kPolygonTextureAnimated;
    // Only the UV index in the upper half is kept, so 0x00050003 becomes 0x00050000. The image
    // number now comes from the frames of the sequence.
    polygon.TextureWord = static_cast<int32_t>(static_cast<uint32_t>(polygon.TextureWord) & 0xFFFF0000u);
    return true;
}

// Whether every sequence's coordinate table holds `slots` pairs for each of its pictures.
bool CoordinatesHold(const ChunkTextureAnimation& record, int32_t slots) {
    // The slots a caller takes must fit within one picture's pairs, or the reads for one picture
    // would run into the next and, at the last picture, past the table.
    if (record.uvPairsPerImage < slots) return false;
    for (const auto& sequence : record.sequences) {
        if (static_cast<int64_t>(sequence->textureCoordinates.size()) < record.CoordinatesFor(sequence->ImageCount()) ||
            static_cast<int64_t>(sequence->bitmapNumbers.size()) < sequence->ImageCount())
            return false;
    }
    return true;
}

}  // namespace

// Returns 1 both when the animation is attached and when there is nothing to attach, and 0 when a
// sequence does not fit the shape or the arena fails.
int32_t BuildShapeAnimation(RifHandle& handle, chunks::ParentChunk* shapeChunk, world::EngineShape* shape,
                            const chunks::ShapeMergeDataChunk* mergeChunk) {
    const ChunkShapeData* data = shapeChunk ? chunks::ShapeDataOf(shapeChunk) : nullptr;
    if (!data || !shape) return 1;
    const std::vector<int32_t> map = PolygonIndexMap(*data, *shape, mergeChunk);
    chunks::ChunkIntVector centre;
    // Without a centre chunk the default-constructed centre is used for all the sequences.
    if (const auto* chunk = shapeChunk->FindChild<chunks::ShapeAnimCentreChunk>()) centre = chunk->centre;

    // Sequences kept raw (their parts did not hold together) are not sequences.
    std::vector<chunks::ShapeAnimSequenceChunk*> sequences;
    int32_t highest = -1;
    for (chunks::Chunk* c = shapeChunk->FirstChild(); c; c = c->NextSibling()) {
        auto* sequence = dynamic_cast<chunks::ShapeAnimSequenceChunk*>(c);
        if (!sequence) continue;
        const int32_t number = sequence->Sequence().sequenceNumber;
        // The number becomes a table index and sets the table's size, so a sequence with a number
        // outside the limit is ignored rather than failing the shape.
        if (number < 0 || number >= kShapeAnimSequenceLimit) continue;
        sequences.push_back(sequence);
        highest = std::max(highest, number);
    }
    if (sequences.empty()) return 1;

    auto* record = handle.arena.New<world::ShapeAnimationRecord>();
    // One entry for each number up to the highest: sequences 0 and 5 make six entries, with 1 to 4
    // left without frames. If a number occurs twice, the later chunk replaces the earlier one's
    // entry.
    auto* table = record ? handle.arena.New<world::ShapeAnimSequence>(static_cast<size_t>(highest) + 1) : nullptr;
    if (!table) return 0;
    record->SequenceCount = highest + 1;
    record->Sequences = table;
    // This first reference stands for the shape itself; ShareShapeAnimation adds one for each
    // further shape.
    record->ReferenceCount = 1;

    const int32_t pointsUsed = PointsUsed(*shape);
    for (chunks::ShapeAnimSequenceChunk* chunk : sequences) {
        // Must come before the checks and the conversion, which both go by the frames that remain.
        // It alters the chunk itself, not a copy.
        chunk->RemoveFlaggedFrames();
        const chunks::ChunkAnimSequence& sequence = chunk->Sequence();
        if (!FramesFit(sequence, pointsUsed, static_cast<int32_t>(map.size()))) return 0;
        if (!BuildSequence(handle, *shape, sequence, centre, map, table[sequence.sequenceNumber])) return 0;
    }
    // Hung only once whole, so a refused shape never carries half an animation.
    shape->Animation = record;
    // Needs the finished table, as it takes the addresses of the rest frame's arrays.
    PointCellsAtRestFrame(*shape, *record);
    return 1;
}

// Gives a second shape the same record without copying any frames. Returns 1 when it is shared or
// the source has no animation, and 0 when the copy could not use the source's arrays.
int32_t ShareShapeAnimation(world::EngineShape* source, world::EngineShape* copy) {
    if (!source || !copy || !source->Animation) return 1;
    // The shared arrays have the source's sizes, so a copy may have fewer points or polygons but
    // not more.
    if (copy->PointCount > source->PointCount || copy->PolygonCount > source->PolygonCount) return 0;
    for (int32_t i = 0; i < copy->PolygonCount; ++i) {
        const world::EnginePolygon& polygon = *copy->Polygons[i];
        // The normal offset counts single components, three to a normal: offset 6 means normal 2,
        // which must exist among the source's polygons.
        if (polygon.NormalOffset < 0 || polygon.NormalOffset / 3 >= source->PolygonCount) return 0;
    }
    copy->Animation = source->Animation;
    ++source->Animation->ReferenceCount;
    PointCellsAtRestFrame(*copy, *copy->Animation);
    return 1;
}

// True covers both an animated polygon and one left alone because its data does not suit; false
// means only that the arena failed.
bool BuildPolygonTextureAnimation(RifHandle& handle, world::EngineShape* shape, const ChunkTextureAnimation& record,
                                  int32_t enginePolygon, std::span<const int32_t> imageTable, int32_t uvEntries) {
    const int32_t uv = shape ? AnimatedUVIndex(*shape, enginePolygon, uvEntries) : -1;
    if (uv < 0) return true;
    // Polygons is indexed directly here, which is sound only because AnimatedUVIndex has already
    // found this polygon.
    const int32_t pairs = std::min(shape->Polygons[enginePolygon]->VertexCount(), 3);
    if (pairs == 0 || !CoordinatesHold(record, pairs)) return true;
    std::vector<world::TxAnimSequence*> made;
    for (const auto& sequence : record.sequences) {
        std::vector<PairSource> sources;
        for (int32_t k = 0; k < pairs; ++k) sources.push_back({sequence.get(), record.uvPairsPerImage, k});
        world::TxAnimSequence* built = MakeSequence(handle, record, *sequence, sources, imageTable);
        if (!built) return false;
        made.push_back(built);
    }
    return HangList(handle, *shape, enginePolygon, uv, made);
}

// Animates a quadrilateral made from two file triangles, each with its own record. Three corners
// take their pairs from the first triangle and the fourth from its partner. A mismatch returns
// true and leaves the quadrilateral unanimated; false means that the arena failed.
bool BuildMergedPolygonTextureAnimation(RifHandle& handle, chunks::ParentChunk* shapeChunk, world::EngineShape* shape,
                                        const ChunkTextureAnimation& record, const ChunkTextureAnimation& partner,
                                        int32_t enginePolygon, std::span<const int32_t> imageTable,
                                        int32_t uvEntries) {
    const ChunkShapeData* data = shapeChunk ? chunks::ShapeDataOf(shapeChunk) : nullptr;
    const int32_t uv = shape && data ? AnimatedUVIndex(*shape, enginePolygon, uvEntries) : -1;
    if (uv < 0 || record.group != partner.group) return true;
    const int32_t polygons = data->UsablePolygonCount();
    if (record.polygonNumber < 0 || record.polygonNumber >= polygons || partner.polygonNumber < 0 ||
        partner.polygonNumber >= polygons)
        return true;
    const chunks::ChunkPolygon& triangle = data->polygons[static_cast<size_t>(record.polygonNumber)];
    const chunks::ChunkPolygon& other = data->polygons[static_cast<size_t>(partner.polygonNumber)];
    const world::EnginePolygon& quad = *shape->Polygons[enginePolygon];
    if (quad.VertexCount() != 4 || triangle.vertexCount < 3 || other.vertexCount < 3) return true;
    // The sequences of the two records are matched by position below, so both must have the same
    // number of them.
    if (!CoordinatesHold(record, 3) || !CoordinatesHold(partner, 3) ||
        record.SequenceCount() != partner.SequenceCount())
        return true;

    // Each quadrilateral slot takes the pair of the triangle vertex it holds, the one left over the
    // partner's pair for its vertex.
    int32_t fromTriangle[4] = {-1, -1, -1, -1};
    // Corners are matched by point number, not by order. For a quadrilateral 4, 7, 9, 5 with
    // triangles 4, 7, 9 and 4, 9, 5, the slots become 0, 1, 2, -1; the corner left over is 3, and
    // its point 5 is vertex 2 of the partner.
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t* slot = std::find(quad.Vertices, quad.Vertices + 4, triangle.vertices[k]);
        if (slot == quad.Vertices + 4) return true;
        fromTriangle[slot - quad.Vertices] = k;
    }
    const int32_t rest = static_cast<int32_t>(std::find(fromTriangle, fromTriangle + 4, -1) - fromTriangle);
    if (rest == 4) return true;
    const int32_t* partnerSlot = std::find(other.vertices, other.vertices + 3, quad.Vertices[rest]);
    if (partnerSlot == other.vertices + 3) return true;

    std::vector<world::TxAnimSequence*> made;
    for (size_t s = 0; s < record.sequences.size(); ++s) {
        const ChunkTextureAnimSequence& mine = *record.sequences[s];
        const ChunkTextureAnimSequence& theirs = *partner.sequences[s];
        // The partner is read at the picture numbers of the first triangle's sequence, so it needs
        // at least as many pictures. Extra ones are ignored.
        if (theirs.ImageCount() < mine.ImageCount()) return true;
        PairSource sources[4];
        for (int32_t k = 0; k < 4; ++k)
            sources[k] = k == rest ? PairSource{&theirs, partner.uvPairsPerImage,
                                                static_cast<int32_t>(partnerSlot - other.vertices)}
                                   : PairSource{&mine, record.uvPairsPerImage, fromTriangle[k]};
        // Flags, speed and images come from the first triangle's record alone; the partner
        // supplies only coordinates.
        world::TxAnimSequence* built = MakeSequence(handle, record, mine, sources, imageTable);
        if (!built) return false;
        made.push_back(built);
    }
    return HangList(handle, *shape, enginePolygon, uv, made);
}

bool BuildTextureAnimations(RifHandle& handle, chunks::ParentChunk* shapeChunk, world::EngineShape* shape,
                            const chunks::TextureAnimationChunk* animationChunk,
                            const chunks::ShapeMergeDataChunk* mergeChunk, std::span<const int32_t> imageTable) {
    const ChunkShapeData* data = shapeChunk ? chunks::ShapeDataOf(shapeChunk) : nullptr;
    // This check has to come first, because the polygon numbers of the records index the map below
    // without another test.
    if (!data || !shape || !animationChunk || !chunks::TextureAnimationFitsShape(*animationChunk, *data)) return true;
    const int32_t uvEntries = shape->UVTable ? data->uvDescriptorCount : 0;
    const std::vector<int32_t> map = PolygonIndexMap(*data, *shape, mergeChunk);
    const int32_t count = data->UsablePolygonCount();
    // Null means that the partner has no record of its own, which decides below whether a lone
    // triangle may be animated.
    auto recordOf = [animationChunk](int32_t polygon) -> const ChunkTextureAnimation* {
        for (const auto& record : animationChunk->polygons)
            if (record->polygonNumber == polygon) return record.get();
        return nullptr;
    };
    for (const auto& record : animationChunk->polygons) {
        const int32_t i = record->polygonNumber;
        const int32_t engine = map[static_cast<size_t>(i)];
        const int32_t partner = mergeChunk ? mergeChunk->PartnerOf(i, count) : -1;
        bool built = true;
        if (partner < 0) {
            built = BuildPolygonTextureAnimation(handle, shape, *record, engine, imageTable, uvEntries);
        } else {
            const ChunkTextureAnimation* other = recordOf(partner);
            // Two halves that both map to -1 are equal but not merged, hence the test for a real
            // engine polygon.
            const bool merged = engine >= 0 && engine == map[static_cast<size_t>(partner)];
            // When both halves have records, the lower number handles the pair. With partners 2
            // and 5, the turn of 2 builds for both, and the turn of 5 matches neither branch and
            // does nothing, so no list is hung twice.
            if (other && partner > i) {
                built = merged ? BuildMergedPolygonTextureAnimation(handle, shapeChunk, shape, *record, *other, engine,
                                                                    imageTable, uvEntries)
                               : BuildPolygonTextureAnimation(handle, shape, *record, engine, imageTable, uvEntries) &&
                                     BuildPolygonTextureAnimation(handle, shape, *other, map[static_cast<size_t>(partner)],
                                                                  imageTable, uvEntries);
            } else if (!other && !merged) {
                // A half of a merged quadrilateral alone cannot animate it; an unmerged triangle can,
                // whichever of the pair it is.
                built = BuildPolygonTextureAnimation(handle, shape, *record, engine, imageTable, uvEntries);
            }
        }
        // Only a failed allocation ends the loop early; the shape's flag is then not set, though
        // polygons handled earlier keep their lists.
        if (!built) return false;
    }
    // Set once all the records have been gone through, even if each of them was passed over as
    // unsuitable.
    shape->Flags |= world::kShapeHasTextureAnimations;
    return true;
}

}  // namespace kov::level
