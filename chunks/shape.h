// Shapes: "TSLSHAPE" and its geometry children.
//
// A shape chunk owns one ChunkShapeData (chunks/data_types.h) that its children fill while they are read
// and write back from when the file is saved: the header "SHPHEAD1" (name, shape index, counts, radius,
// extents, the names of the objects that show the shape), the points "SHPRAWVT", the vertex and polygon
// normals "SHPVNORM" and "SHPPNORM", the polygons "SHPPOLYS", the centre "SHPCENTR", the texture
// coordinates "SHPUVCRD" and the texture file names "SHPTEXFN". Sub-shapes (chunks/subshape.h) own a
// record of their own filled by the same array chunks; under an animation frame the points and polygon
// normals keep an array of their own instead (chunks/shape_anim.h).
//
// Each array chunk writes back the entries it read. While it is the shape's latest chunk of its
// identifier its entries are the shape's own array, so whatever is changed in the record is saved; an
// earlier chunk of the same identifier that a later one replaced keeps the array it read.
//
// Placed objects ("TSOBJECT") name the shape they show by the shape index of its header; the file chunk
// links them after reading (chunks/rif_file.h) and the header renumbers them before each save.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/rif_file.h"
#include "shell/core/list.h"

namespace kov::chunks {

class ObjectChunk;
class ShapeHeaderChunk;

// Entries of `entrySize` bytes that the rest of a payload holds whole: how a table without a count is
// sized on reading (writing and sizing take the table as it is).
template <class IO>
int64_t WholeEntriesLeft(IO& io, size_t entrySize) {
    if constexpr (IO::kReading) {
        return static_cast<int64_t>(io.Remaining() / entrySize);
    } else {
        (void)io;
        (void)entrySize;
        return 0;
    }
}

// The shape data a parent holds (the shape's and the sub-shape's), or null when it holds none.
inline ChunkShapeData* ShapeDataOf(ParentChunk* parent) {
    return parent ? parent->HeldShapeData() : nullptr;
}

// "TSLSHAPE".
class ShapeChunk final : public HeaderedParentChunk, public ShapeChunkHooks {
public:
    static constexpr ChunkId kIdentifier{"TSLSHAPE"};
    static constexpr ChunkId kHeaderIdentifier{"SHPHEAD1"};

    explicit ShapeChunk(ParentChunk* parent);
    // Objects still showing the shape forget it first, so none is left linked to a dead shape.
    ~ShapeChunk() override;

    ChunkShapeData& GetShapeData() { return shapeData_; }
    const ChunkShapeData& ShapeData() const { return shapeData_; }
    ChunkShapeData* HeldShapeData() override { return &shapeData_; }

    // Reads the children, and finds the header while they are at hand.
    PayloadStatus ReadPayload(std::span<const uint8_t> payload) override;

    // The last "SHPHEAD1" child, or null.
    ShapeHeaderChunk* FindHeader() const;
    // The objects that show the shape; an empty list (the same one every time) without a header.
    const shell::List<ObjectChunk*>& GetUsingObjects() const;

    // Whether the chunk at the file's position is this shape's copy: it has exactly one header, and that
    // header holds this shape's index.
    bool MatchesFileCopy(platform::File& file) override;
    const char* GetName() override;
    // At most 16 characters into the header's name; nothing without a header.
    void SetName(std::string_view name) override;

    // The file chunk's hooks.
    ShapeChunkHooks* ShapeHooks() override { return this; }
    ShapeChunk* AsShapeChunk() override { return this; }
    bool GetShapeIndex(int32_t& index) const override;

private:
    ChunkShapeData shapeData_;
    CachedChild<ShapeHeaderChunk> header_;
};

// "SHPHEAD1": the shape's identity; its counts, radius and extents live in the shape's record.
class ShapeHeaderChunk final : public FieldChunk<ShapeHeaderChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPHEAD1"};
    static constexpr size_t kNameLength = 16;
    // Flag: one engine shape serves every object of this shape.
    static constexpr int32_t kSharedShapeFlag = 0x1000;

    explicit ShapeHeaderChunk(ParentChunk* parent);
    // Objects linked through this header forget their shape.
    ~ShapeHeaderChunk() override;

    // A new shape takes the next shape index above every one known; the object-name list is rebuilt
    // from the objects that show the shape, whose headers take this shape's index; the version rises.
    void PrepareForOutput() override;

    void SetName(std::string_view text) { name.assign(text.substr(0, kNameLength)); }
    ChunkShapeData& ShapeData() { return *data_; }

    template <class IO>
    void Fields(IO& io) {
        Extents extents = IO::kReading ? Extents{} : Extents::From(*data_);
        io.I32(flags);
        io.FixedText(name, kNameLength);
        io.I32(shapeIndex);
        io.I32(extents.pointCount);
        io.I32(extents.polygonCount);
        io.F32(extents.radius);
        io.I32(extents.maximum.x);
        io.I32(extents.minimum.x);
        io.I32(extents.maximum.y);
        io.I32(extents.minimum.y);
        io.I32(extents.maximum.z);
        io.I32(extents.minimum.z);
        io.I32(version);
        const size_t group = io.Position() + 4;
        io.CountedItems(objectNames, 1, [](auto& field, std::string& text) { field.TerminatedString(text); });
        io.PadFrom(group);
        if constexpr (IO::kReading) staged_ = extents;
    }
    PayloadStatus AfterRead();

    int32_t flags = 0;
    std::string name;  // at most 16 characters
    // The objects' names as read; rebuilt from the using objects at every save.
    ChunkVector<std::string> objectNames;
    int32_t version = 0;
    int32_t shapeIndex = -1;  // -1: numbered at the next save
    // The objects that show this shape (not owned); the object chunks keep it (ObjectChunk::LinkToShape).
    shell::List<ObjectChunk*> usingObjects;

    // The header's share of a shape record: the counts, the radius and the extents.
    struct Extents {
        int32_t pointCount = 0;
        int32_t polygonCount = 0;
        float radius = 0;
        ChunkIntVector maximum;
        ChunkIntVector minimum;

        static Extents From(const ChunkShapeData& data);
        void To(ChunkShapeData& data) const;
    };

private:
    ChunkShapeData* data_;
    std::unique_ptr<ChunkShapeData> ownData_;  // only for a header outside a shape
    Extents staged_;
};

// The array chunks: entries read from the payload into the record of the parent when it holds one
// (the shape's or sub-shape's array and count are replaced), else kept by the chunk.
template <class Derived, class Entry>
class ShapeArrayChunk : public FieldChunk<Derived> {
public:
    explicit ShapeArrayChunk(ParentChunk* parent)
        : FieldChunk<Derived>(parent),
          data_(ShapeDataOf(parent)),
          suppliesShape_(data_ != nullptr),
          earlierSupplier_(data_ && data_->arraySuppliers.Take(Derived::kSupplierBit)) {}

    // The entries this chunk writes: the record's array while the chunk supplies it, else its own.
    ChunkVector<Entry>& Entries() { return suppliesShape_ ? Derived::ShapeArray(*data_) : own_; }
    const ChunkVector<Entry>& Entries() const { return suppliesShape_ ? Derived::ShapeArray(*data_) : own_; }
    int32_t EntryCount() const { return static_cast<int32_t>(Entries().size()); }
    // Whether the entries are the parent's record's array.
    bool SuppliesShapeData() const { return suppliesShape_; }
    // The parent's record, or null when the chunk keeps its own entries.
    ChunkShapeData* ShapeData() const { return data_; }

    // The entries read become the record's; the chunk that supplied it before keeps the old array.
    PayloadStatus AfterRead() {
        if (!data_) return PayloadStatus::Read;
        for (Chunk* c = earlierSupplier_ ? this->PreviousSibling() : nullptr; c; c = c->PreviousSibling()) {
            if (!c->HasId(Derived::kIdentifier)) continue;
            auto* earlier = dynamic_cast<Derived*>(c);
            if (earlier && earlier->suppliesShape_ && earlier->data_ == data_) {
                earlier->own_ = std::move(Derived::ShapeArray(*data_));
                earlier->suppliesShape_ = false;
                break;
            }
        }
        Derived::ShapeArray(*data_) = std::move(own_);
        own_.clear();
        Derived::SetShapeCount(*data_, static_cast<int32_t>(Derived::ShapeArray(*data_).size()));
        suppliesShape_ = true;
        return PayloadStatus::Read;
    }

protected:
    // Reading goes into the chunk's own array (handed over once the whole payload is read); writing and
    // sizing take the entries it writes.
    template <class IO>
    ChunkVector<Entry>& Target() {
        if constexpr (IO::kReading) {
            return own_;
        } else {
            return Entries();
        }
    }

    // Fixed-size entries, as many as the payload holds whole (a remainder is kept after them).
    template <class IO>
    void WholeEntries(IO& io) {
        io.Records(Target<IO>(), WholeEntriesLeft(io, Entry::kFileBytes));
    }

private:
    ChunkShapeData* data_;
    bool suppliesShape_;
    bool earlierSupplier_;  // a chunk of this kind supplied the record before this one was made
    ChunkVector<Entry> own_;
};

// "SHPRAWVT": points, x, y, z in file units.
class ShapeVerticesChunk final : public ShapeArrayChunk<ShapeVerticesChunk, ChunkIntVector> {
public:
    static constexpr ChunkId kIdentifier{"SHPRAWVT"};
    static constexpr uint32_t kSupplierBit = 1;
    using ShapeArrayChunk::ShapeArrayChunk;

    static ChunkVector<ChunkIntVector>& ShapeArray(ChunkShapeData& d) { return d.points; }
    static void SetShapeCount(ChunkShapeData& d, int32_t n) { d.pointCount = n; }

    template <class IO>
    void Fields(IO& io) {
        WholeEntries(io);
    }
};

// "SHPVNORM": one unit normal per point.
class ShapeVertexNormalsChunk final : public ShapeArrayChunk<ShapeVertexNormalsChunk, ChunkFloatVector> {
public:
    static constexpr ChunkId kIdentifier{"SHPVNORM"};
    static constexpr uint32_t kSupplierBit = 2;
    using ShapeArrayChunk::ShapeArrayChunk;

    static ChunkVector<ChunkFloatVector>& ShapeArray(ChunkShapeData& d) { return d.vertexNormals; }
    static void SetShapeCount(ChunkShapeData&, int32_t) {}

    template <class IO>
    void Fields(IO& io) {
        WholeEntries(io);
    }
};

// "SHPPNORM": one unit normal per polygon.
class ShapePolygonNormalsChunk final : public ShapeArrayChunk<ShapePolygonNormalsChunk, ChunkFloatVector> {
public:
    static constexpr ChunkId kIdentifier{"SHPPNORM"};
    static constexpr uint32_t kSupplierBit = 4;
    using ShapeArrayChunk::ShapeArrayChunk;

    static ChunkVector<ChunkFloatVector>& ShapeArray(ChunkShapeData& d) { return d.polygonNormals; }
    static void SetShapeCount(ChunkShapeData&, int32_t) {}

    template <class IO>
    void Fields(IO& io) {
        WholeEntries(io);
    }
};

// Item types whose texture word names a bitmap and a UV descriptor.
bool IsTexturedItemType(int32_t itemType);

// "SHPPOLYS": 36-byte polygons (ChunkPolygon gives the layout).
class ShapePolygonsChunk final : public ShapeArrayChunk<ShapePolygonsChunk, ChunkPolygon> {
public:
    static constexpr ChunkId kIdentifier{"SHPPOLYS"};
    static constexpr uint32_t kSupplierBit = 8;
    using ShapeArrayChunk::ShapeArrayChunk;

    static ChunkVector<ChunkPolygon>& ShapeArray(ChunkShapeData& d) { return d.polygons; }
    static void SetShapeCount(ChunkShapeData& d, int32_t n) { d.polygonCount = n; }

    template <class IO>
    void Fields(IO& io) {
        WholeEntries(io);
    }
};

// "SHPUVCRD": a descriptor count, then per descriptor a pair count (0 to 4) and its (u, v) pairs.
class ShapeUVCoordinatesChunk final : public ShapeArrayChunk<ShapeUVCoordinatesChunk, ChunkUVDescriptor> {
public:
    static constexpr ChunkId kIdentifier{"SHPUVCRD"};
    static constexpr uint32_t kSupplierBit = 16;
    using ShapeArrayChunk::ShapeArrayChunk;

    static ChunkVector<ChunkUVDescriptor>& ShapeArray(ChunkShapeData& d) { return d.uvDescriptors; }
    static void SetShapeCount(ChunkShapeData& d, int32_t n) { d.uvDescriptorCount = n; }

    template <class IO>
    void Fields(IO& io) {
        io.CountedRecords(Target<IO>());
    }
};

// "SHPTEXFN": a name count, then the texture file names as one string group padded as a whole.
class ShapeTextureFileNamesChunk final : public ShapeArrayChunk<ShapeTextureFileNamesChunk, std::string> {
public:
    static constexpr ChunkId kIdentifier{"SHPTEXFN"};
    static constexpr uint32_t kSupplierBit = 32;
    using ShapeArrayChunk::ShapeArrayChunk;

    static ChunkVector<std::string>& ShapeArray(ChunkShapeData& d) { return d.textureNames; }
    static void SetShapeCount(ChunkShapeData& d, int32_t n) { d.textureNameCount = n; }

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(Target<IO>(), 1,
                        [](auto& field, std::string& text) { field.TerminatedString(text); });
        io.PadFrom(4);
    }
};

// "SHPCENTR": the centre of the parent's record and its radius. Read: the centre and the fourth word
// as the centre radius; written: the centre and the shape's radius. Under a parent without a record it
// stays a raw chunk.
class ShapeCentreChunk final : public FieldChunk<ShapeCentreChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPCENTR"};

    explicit ShapeCentreChunk(ParentChunk* parent) : FieldChunk(parent), data_(ShapeDataOf(parent)) {}

    template <class IO>
    void Fields(IO& io) {
        ChunkIntVector centre = IO::kReading || !data_ ? ChunkIntVector{} : data_->centre;
        centre.Fields(io);
        if constexpr (IO::kReading) {
            int32_t word = 0;
            io.I32(word);
            stagedCentre_ = centre;
            stagedRadius_ = word;
        } else {
            io.F32(data_ ? data_->radius : 0.0f);
        }
    }
    PayloadStatus AfterRead();

private:
    ChunkShapeData* data_;
    ChunkIntVector stagedCentre_;
    int32_t stagedRadius_ = 0;
};

// What a record must satisfy before engine data is made from it: every count is covered by its array,
// every polygon's vertices name points the record holds and its normal index a polygon normal, and
// there is a vertex normal per point. False with the first fault in `why`. (A textured polygon whose
// UV descriptor is missing is no fault: it is drawn untextured.)
bool ValidateChunkShapeData(const ChunkShapeData& data, std::string* why = nullptr);
// Its first half: every count is covered by its array and there is a vertex normal per point. A caller
// that checks each polygon with PolygonFitsShape as it walks them need check no more.
bool ValidateChunkShapeCounts(const ChunkShapeData& data, std::string* why = nullptr);
// Whether the polygon names only points below `points` and a polygon normal below `normals`.
inline bool PolygonFitsShape(const ChunkPolygon& polygon, int64_t points, size_t normals) {
    if (polygon.vertexCount < 0 || polygon.vertexCount > ChunkPolygon::kMaxVertices) return false;
    for (int k = 0; k < polygon.vertexCount; ++k)
        if (polygon.vertices[k] < 0 || polygon.vertices[k] >= points) return false;
    return polygon.normalIndex >= 0 && static_cast<size_t>(polygon.normalIndex) < normals;
}

// Registers every class of the shape families: geometry (here), sub-shapes and morphs, auxiliaries,
// animation sequences, fragments and texture animations.
void RegisterShapeChunkClasses();
// The geometry classes of this header alone.
void RegisterShapeGeometryChunkClasses();

}  // namespace kov::chunks
