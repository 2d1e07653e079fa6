/*
 * Builds the chunks of an output file by making chunk objects under a parent and filling their
 * fields. Each constructor is given the parent chunk, and nothing here keeps or deletes the
 * pointers, so the functions hand back references into the tree. A caller adds the environment to
 * the root first, then the bitmap names under the environment, then shapes, then the objects that
 * show them.
 */
#include "tools/levelkit/chunk_tree.h"

#include "chunks/bitmap_names.h"

namespace kov::levelkit {

using namespace chunks;

EnvironmentDataChunk& AddEnvironment(RifFileChunk& root, const std::string& name) {
    auto* environment = new EnvironmentDataChunk(&root);
    (new EnvironmentDataHeaderChunk(environment))->SetName(name);
    (new RifNameChunk(environment))->name = name;
    return *environment;
}

void AddBitmapNames(ParentChunk& environment, const std::vector<TextureDesc>& textures) {
    auto* bitmaps = new BitmapNamesChunk(&environment);
    for (size_t i = 0; i < textures.size(); ++i) {
        BitmapNameEntry entry(textures[i].picture + ".bmp");
        entry.index = static_cast<int32_t>(i);
        bitmaps->entries.AddEntry(entry);
        // The loop leaves the last index here: three textures give 2. With no textures the field
        // keeps its default.
        bitmaps->highestIndex = entry.index;
    }
    bitmaps->SetVersion(1);
}

ShapeChunk& AddShapeChunk(RifFileChunk& root, const std::string& name, const ChunkShapeData& data, int32_t flags,
                          int32_t shapeIndex) {
    auto* shape = new ShapeChunk(&root);
    auto* header = new ShapeHeaderChunk(shape);
    header->SetName(name);
    header->flags = flags;
    header->shapeIndex = shapeIndex;
    new ShapeVerticesChunk(shape);
    new ShapeVertexNormalsChunk(shape);
    new ShapePolygonsChunk(shape);
    new ShapePolygonNormalsChunk(shape);
    new ShapeCentreChunk(shape);
    new ShapeUVCoordinatesChunk(shape);
    new ShapeTextureFileNamesChunk(shape);
    // The seven chunks above get no contents of their own; the geometry is set in one step on the
    // shape's shared record.
    shape->GetShapeData().Assign(data);
    return *shape;
}

ObjectChunk& AddObjectChunk(RifFileChunk& root, const std::string& name, uint32_t flags, const Point3& position,
                            const ChunkQuaternion& orientation, int32_t index, ShapeChunk* shape) {
    auto* object = new ObjectChunk(&root);
    auto* header = new ObjectHeaderChunk(object);
    header->flags = flags;
    header->shortName = name.substr(0, ObjectHeaderChunk::kShortNameLength);
    // An object with no shape, or with a shape that lacks a header, is written with shape index
    // -1.
    header->shapeIndex = shape && shape->FindHeader() ? shape->FindHeader()->shapeIndex : -1;
    // A header made in code keeps its own record; the object's record is what the shape and the name
    // derivation read, so both carry the placement.
    for (ChunkObjectData* record : {&header->Record(), &object->ObjectData()}) {
        record->position = {position.x, position.y, position.z};
        record->orientation = orientation;
        record->name = name;
        record->index = index;
    }
    if (shape) object->LinkToShape(shape);
    return *object;
}

}  // namespace kov::levelkit
