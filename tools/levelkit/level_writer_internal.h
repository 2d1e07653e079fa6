// The level writer's working state, shared by its two halves: level_writer.cpp (environment, special
// objects, placed objects) and level_modules.cpp (the modules' shapes and module data).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "tools/levelkit/geometry.h"
#include "tools/levelkit/level_writer.h"
#include "tools/levelkit/mesh.h"

namespace kov::levelkit {

class LevelWriter {
public:
    LevelWriter(const LevelDescription& level, const PictureCatalogue& pictures);
    std::unique_ptr<chunks::RifFileChunk> Build();

private:
    // level_writer.cpp
    void BuildEnvironment();
    void BuildBitmapsAndPalettes(chunks::EnvironmentDataChunk& environment);
    void BuildLights(chunks::EnvironmentDataChunk& environment);
    void BuildSpecialObjects();
    void BuildGenerators(chunks::SpecialObjectsChunk& special);
    void BuildVirtualObjects(chunks::SpecialObjectsChunk& special);
    void BuildDecals(chunks::SpecialObjectsChunk& special);
    void BuildPlacedObjects();
    void BuildPlacedObject(const ObjectDesc& object, chunks::ShapeChunk* shape);
    void BuildSprites();

    // level_modules.cpp
    void AnalyseGeometry();
    void BuildModules();
    void BuildModule(size_t index);
    chunks::ChunkShapeData MakeRoomShape(size_t index, std::vector<int>& animatedPolygons, int& panelPoints);
    void AddModuleData(chunks::ObjectChunk& object, size_t index);
    void AddWaypoints(chunks::ParentChunk& moduleData, size_t index);
    // Whether the opening between the two rooms is a restricted passage for NPCs.
    bool IsRestrictedPassage(size_t a, size_t b) const;
    void AddVertexLighting(chunks::ObjectChunk& object, const chunks::ChunkShapeData& shape, const Point3& position);
    void AddTextureAnimation(chunks::ShapeChunk& shape, const chunks::ChunkShapeData& data, const AnimationDesc& animation,
                             const std::vector<int>& polygons);
    void AddVertexAnimation(chunks::ShapeChunk& shape, const chunks::ChunkShapeData& data, const ShapeDesc& desc);
    void AddFragments(chunks::ShapeChunk& shape, const ShapeDesc& desc);
    chunks::ChunkShapeData OpenDoorShape(const chunks::ChunkShapeData& closed, int panelPoints, size_t index);
    void AddDoorMorph(chunks::ShapeChunk& shape, const chunks::ChunkShapeData& closed, size_t index);

    // Shared.
    chunks::ShapeChunk& NewShape(const std::string& name, const chunks::ChunkShapeData& data, int32_t flags);
    chunks::ObjectChunk& NewObject(const std::string& name, uint32_t flags, const Point3& position, int32_t yaw,
                                   chunks::ShapeChunk* shape);
    chunks::SBName NameOf(const std::string& name) const;
    int32_t TextureWidth(int texture) const;
    int32_t TextureHeight(int texture) const;
    Point3 RoomCentre(size_t index) const;
    int32_t RoomObjectIndex(const std::string& name) const;

    const LevelDescription& level_;
    const PictureCatalogue& pictures_;
    std::unique_ptr<chunks::RifFileChunk> root_;
    chunks::EnvironmentDataChunk* environment_ = nullptr;
    chunks::SpecialObjectsChunk* special_ = nullptr;
    int32_t nextShapeIndex_ = 0;
    int32_t nextObjectIndex_ = 0;

    std::vector<Box> boxes_;
    std::vector<Portal> portals_;
    std::vector<std::vector<int>> portalsOf_;  // per module, indices into portals_
    std::vector<std::vector<int>> visible_;
};

// A yaw in degrees about the vertical axis as a file quaternion, and as a 16.16 matrix row by row.
chunks::ChunkQuaternion YawQuaternion(int32_t degrees);
std::array<int32_t, 9> YawMatrix(int32_t degrees);

}  // namespace kov::levelkit
