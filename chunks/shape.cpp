/*
 * Ties a shape in the chunk tree to the objects that use it and to the record of its geometry. On
 * reading, the header and centre chunks hold their values staged and copy them into a
 * ChunkShapeData in AfterRead. Before writing, the header settles its shape index, pushes it to
 * each object in usingObjects and collects their names again. When a shape or header is destroyed
 * by itself, those objects are made to forget the shape; when the whole tree goes, that step is
 * skipped. The validators check a record's counts and indices, and the registration functions tie
 * chunk classes to the parents they may appear under.
 */
#include "chunks/shape.h"

#include <cstdio>

#include "chunks/fragment.h"
#include "chunks/registry.h"
#include "chunks/shape_anim.h"
#include "chunks/shape_aux.h"
#include "chunks/shape_links.h"
#include "chunks/subshape.h"
#include "chunks/texture_anim.h"

namespace kov::chunks {
namespace {

// Objects forget the shape; the list is emptied afterwards (a snapshot is walked, since forgetting may
// take the object out of the list itself).
void ReleaseUsingObjects(shell::List<ObjectChunk*>& users, ShapeChunk* shape) {
    if (users.Count() == 0) return;
    std::vector<ObjectChunk*> snapshot(users.begin(), users.end());
    // With a null shape there is nothing for the objects to forget, so only the list is emptied.
    if (shape) {
        for (ObjectChunk* object : snapshot) ForgetObjectShape(*object, *shape);
    }
    users.Clear();
}

// Returns false so that a check can report and fail in one statement. The format must take exactly
// two %lld values; the long long parameters widen narrower arguments to match. Text beyond 127
// characters is cut off.
bool Fault(std::string* why, const char* format, long long a, long long b) {
    if (why) {
        char text[128];
        std::snprintf(text, sizeof text, format, a, b);
        *why = text;
    }
    return false;
}

}  // namespace

// Both ranges include their ends: 5 to 7 and 21 to 25 count as textured, while 8 and 20 do not.
bool IsTexturedItemType(int32_t itemType) {
    return (itemType >= 5 && itemType <= 7) || (itemType >= 21 && itemType <= 25);
}

// ---- ShapeChunk ----

ShapeChunk::ShapeChunk(ParentChunk* parent) : HeaderedParentChunk(parent, kIdentifier, kHeaderIdentifier) {}

ShapeChunk::~ShapeChunk() {
    if (TreeIsGoingWhole()) return;  // its objects go with it
    // The record's arrays are freed once the children are gone; the word before each, which freeing
    // reads to learn where it came from, is asked for now.
    for (const void* block : {static_cast<const void*>(shapeData_.points.data()),
                              static_cast<const void*>(shapeData_.vertexNormals.data()),
                              static_cast<const void*>(shapeData_.polygons.data()),
                              static_cast<const void*>(shapeData_.polygonNormals.data()),
                              static_cast<const void*>(shapeData_.uvDescriptors.data()),
                              static_cast<const void*>(shapeData_.textureNames.data())})
        if (block) __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block) - 16));
    // Done here while this object is still a ShapeChunk and its children still exist. Walking the
    // children reaches every header, should there be more than one, and the cast passes over a
    // chunk that has the header's identifier but was kept raw. The lists are left empty, so a
    // header destroyed afterwards has nothing to release.
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(kHeaderIdentifier)) continue;
        if (auto* header = dynamic_cast<ShapeHeaderChunk*>(c)) ReleaseUsingObjects(header->usingObjects, this);
    }
}

PayloadStatus ShapeChunk::ReadPayload(std::span<const uint8_t> payload) {
    const PayloadStatus status = HeaderedParentChunk::ReadPayload(payload);
    FindHeader();
    return status;
}

ShapeHeaderChunk* ShapeChunk::FindHeader() const {
    return header_.Get(*this);
}

const shell::List<ObjectChunk*>& ShapeChunk::GetUsingObjects() const {
    if (const ShapeHeaderChunk* header = FindHeader()) return header->usingObjects;
    // A reference is returned, so the empty list must outlive the call; all shapes without a
    // header share this one.
    static const shell::List<ObjectChunk*> none;
    return none;
}

// Leaves index untouched when there is no header.
bool ShapeChunk::GetShapeIndex(int32_t& index) const {
    const ShapeHeaderChunk* header = FindHeader();
    if (!header) return false;
    index = header->shapeIndex;
    return true;
}

// Tells whether the file's copy of this shape still carries the same shape index. Anything but
// exactly one header in the file, or a failed seek or short read, counts as no match. The file
// position is moved.
bool ShapeChunk::MatchesFileCopy(platform::File& file) {
    const ShapeHeaderChunk* header = FindHeader();
    if (!header) return false;
    shell::List<int32_t> offsets;
    ListChildOffsetsInFile(offsets, file, kHeaderIdentifier);
    if (offsets.Count() != 1) return false;
    // The shape index sits 20 bytes into the header's payload.
    if (!file.Seek(int64_t{offsets.GetFirstEntry()} + kChunkHeaderSize + 20, platform::SeekOrigin::Begin))
        return false;
    uint8_t word[4];
    if (file.Read(word, 4) != 4 || file.Failed()) return false;
    return shell::ByteReader(word, 4).I32() == header->shapeIndex;
}

// The pointer belongs to the header's string, so it is good only until the name changes or the
// header goes. Null without a header.
const char* ShapeChunk::GetName() {
    const ShapeHeaderChunk* header = FindHeader();
    return header ? header->name.c_str() : nullptr;
}

// Does nothing when the shape has no header.
void ShapeChunk::SetName(std::string_view name) {
    if (ShapeHeaderChunk* header = FindHeader()) header->SetName(name);
}

// ---- ShapeHeaderChunk ----

ShapeHeaderChunk::ShapeHeaderChunk(ParentChunk* parent) : FieldChunk(parent) {
    // Under a parent that offers no shape record the header makes its own, so data_ is never null
    // and AfterRead can write through it unchecked.
    ChunkShapeData* data = ShapeDataOf(parent);
    if (!data) {
        ownData_ = std::make_unique<ChunkShapeData>();
        data = ownData_.get();
    }
    data_ = data;
}

ShapeHeaderChunk::~ShapeHeaderChunk() {
    if (TreeIsGoingWhole()) return;  // its objects go with it
    // The cast gives null when the parent is not a ShapeChunk; the list is then cleared without
    // telling the objects.
    if (usingObjects.Count() > 0) ReleaseUsingObjects(usingObjects, dynamic_cast<ShapeChunk*>(Parent()));
}

ShapeHeaderChunk::Extents ShapeHeaderChunk::Extents::From(const ChunkShapeData& data) {
    // The values are matched by position, with maximum before minimum, so this order must follow
    // the declaration of Extents.
    return {data.pointCount, data.polygonCount, data.radius, data.maximum, data.minimum};
}

void ShapeHeaderChunk::Extents::To(ChunkShapeData& data) const {
    data.pointCount = pointCount;
    data.polygonCount = polygonCount;
    data.radius = radius;
    data.maximum = maximum;
    data.minimum = minimum;
}

PayloadStatus ShapeHeaderChunk::AfterRead() {
    staged_.To(*data_);
    return PayloadStatus::Read;
}

void ShapeHeaderChunk::PrepareForOutput() {
    // An index of -1 means none has been given yet. If the highest index so far is 41, the shape
    // takes 42 and the highest becomes 42.
    if (shapeIndex == -1) shapeIndex = TakeNewShapeIndex();
    // Rebuilt from the linked objects each time, so names do not pile up over repeated writes.
    objectNames.clear();
    for (ObjectChunk* object : usingObjects) {
        SetObjectShapeIndex(*object, shapeIndex);
        objectNames.push_back(GetObjectName(*object));
    }
    // Matters for an index the shape already had: later new shapes are then numbered above it.
    RaiseHighestShapeIndex(shapeIndex);
    version = NextVersion(version);
}

// ---- ShapeCentreChunk ----

PayloadStatus ShapeCentreChunk::AfterRead() {
    // Unlike the header, this chunk has no record of its own to fall back on, so it reports a
    // reason instead of reading.
    if (!data_) return PayloadStatus::Because("its parent has no shape to take a centre");
    data_->centre = stagedCentre_;
    data_->centreRadius = stagedRadius_;
    return PayloadStatus::Read;
}

// ---- Validation ----

bool ValidateChunkShapeCounts(const ChunkShapeData& data, std::string* why) {
    // The arrays may be longer than the stated counts, but never shorter.
    const int64_t points = data.pointCount;
    if (points < 0 || static_cast<size_t>(points) > data.points.size())
        return Fault(why, "point count %lld but %lld points", points, static_cast<long long>(data.points.size()));
    // Compared with the length of the points array, not with pointCount: with a count of 8, 10
    // points and 9 normals, the check fails.
    if (data.vertexNormals.size() < data.points.size())
        return Fault(why, "%lld vertex normals for %lld points", static_cast<long long>(data.vertexNormals.size()),
                     static_cast<long long>(data.points.size()));
    const int64_t polygons = data.polygonCount;
    if (polygons < 0 || static_cast<size_t>(polygons) > data.polygons.size())
        return Fault(why, "polygon count %lld but %lld polygons", polygons,
                     static_cast<long long>(data.polygons.size()));
    if (data.uvDescriptorCount < 0 || static_cast<size_t>(data.uvDescriptorCount) > data.uvDescriptors.size())
        return Fault(why, "UV count %lld but %lld descriptors", data.uvDescriptorCount,
                     static_cast<long long>(data.uvDescriptors.size()));
    if (data.textureNameCount < 0 || static_cast<size_t>(data.textureNameCount) > data.textureNames.size())
        return Fault(why, "texture name count %lld but %lld names", data.textureNameCount,
                     static_cast<long long>(data.textureNames.size()));
    return true;
}

bool ValidateChunkShapeData(const ChunkShapeData& data, std::string* why) {
    // Must come first: it guarantees that polygons[j] exists for every j below polygonCount.
    if (!ValidateChunkShapeCounts(data, why)) return false;
    const int64_t points = data.pointCount;
    const int64_t polygons = data.polygonCount;
    for (int64_t j = 0; j < polygons; ++j) {
        const ChunkPolygon& polygon = data.polygons[static_cast<size_t>(j)];
        // Bounds the loop over vertices below. A polygon with no vertices passes.
        if (polygon.vertexCount < 0 || polygon.vertexCount > ChunkPolygon::kMaxVertices)
            return Fault(why, "polygon %lld has %lld vertices", j, polygon.vertexCount);
        for (int k = 0; k < polygon.vertexCount; ++k) {
            // The limit is the stated count, not the array length: with pointCount 8, indices 0 to
            // 7 pass and 8 fails even if the array holds 10 points.
            if (polygon.vertices[k] < 0 || polygon.vertices[k] >= points)
                return Fault(why, "polygon %lld names point %lld", j, polygon.vertices[k]);
        }
        // The record's polygon normals are measured by the array itself, so the last valid index
        // is its size minus one.
        if (polygon.normalIndex < 0 || static_cast<size_t>(polygon.normalIndex) >= data.polygonNormals.size())
            return Fault(why, "polygon %lld names normal %lld", j, polygon.normalIndex);
    }
    return true;
}

// ---- Registration ----

void RegisterShapeGeometryChunkClasses() {
    RegisterChunkClass<ShapeChunk>();
    RegisterChunkClass<ShapeHeaderChunk>("TSLSHAPE");
    // The parent lists differ by chunk: "ANIMFRAM" takes only vertices and polygon normals here,
    // and "CONSHAPE" only polygons and UV coordinates.
    for (const char* parent : {"TSLSHAPE", "SUBSHAPE", "ANIMFRAM"}) {
        RegisterChunkClass<ShapeVerticesChunk>(parent);
        RegisterChunkClass<ShapePolygonNormalsChunk>(parent);
    }
    for (const char* parent : {"TSLSHAPE", "SUBSHAPE"}) {
        RegisterChunkClass<ShapeVertexNormalsChunk>(parent);
        RegisterChunkClass<ShapeTextureFileNamesChunk>(parent);
    }
    for (const char* parent : {"TSLSHAPE", "SUBSHAPE", "CONSHAPE"}) {
        RegisterChunkClass<ShapePolygonsChunk>(parent);
        RegisterChunkClass<ShapeUVCoordinatesChunk>(parent);
    }
    // Registered without naming a parent, which is why its AfterRead has to cope with one that has
    // no shape record.
    RegisterChunkClass<ShapeCentreChunk>();
}

void RegisterShapeChunkClasses() {
    RegisterShapeGeometryChunkClasses();
    RegisterSubShapeChunkClasses();
    RegisterShapeAuxiliaryChunkClasses();
    RegisterShapeAnimationChunkClasses();
    RegisterFragmentChunkClasses();
    RegisterTextureAnimationChunkClasses();
}

}  // namespace kov::chunks
