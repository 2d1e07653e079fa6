// Level files for the loader's tests, written byte by byte with the chunk builder: an environment, shapes
// (a quadrilateral of two triangles by default) and the objects that show them, modules with their
// module data, and whatever else a test adds through the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "level/current_level.h"
#include "level/rif_load.h"
#include "tests/support/test_platform.h"
#include "tools/chunkkit/chunk_builder.h"
#include "tests/support/test_display.h"
#include "world/game_state.h"

namespace kov::test {

using chunks::ChunkBuilder;
using Hook = std::function<void(ChunkBuilder&)>;

struct Point {
    int32_t x = 0, y = 0, z = 0;
};

struct PolygonPlan {
    int32_t type = 1;
    int32_t normal = 0;
    int32_t flags = 0;
    int32_t texture = 0;
    std::vector<int32_t> vertices;
};

struct ShapePlan {
    int32_t index = 0;
    std::string name = "shape";
    int32_t flags = 0;
    std::vector<Point> points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    std::vector<PolygonPlan> polygons = {{1, 0, 0, 0, {0, 1, 2}}, {1, 1, 0, 0, {0, 2, 3}}};
    // One normal per polygon (0, 0, -1) unless given.
    std::vector<Point> polygonNormals;
    // Texture coordinates: one descriptor per entry, pairs of floats.
    std::vector<std::vector<float>> uvs;
    std::vector<std::string> objectNames;
    Hook extra;  // more children of "TSLSHAPE"
};

// A placed object (0x400) that is set up (0x8000) for every species (0x3800).
inline constexpr uint32_t kPlacedForAll = 0x400 | 0x8000 | 0x3800;

struct ObjectPlan {
    int32_t index = 0;
    std::string name = "object";
    int32_t shapeIndex = 0;
    uint32_t flags = kPlacedForAll;  // 0 makes a module
    Point position;
    Hook extra;  // more children of "TSOBJECT" ("MODULEDT", "SHPVTINT" ...)
};

inline ShapePlan Shape(int32_t index, std::string name = "shape", std::vector<std::string> objectNames = {}) {
    ShapePlan shape;
    shape.index = index;
    shape.name = std::move(name);
    shape.objectNames = std::move(objectNames);
    return shape;
}

// A placed object (flags 0x400) by default; flags 0 make a module.
inline ObjectPlan Object(int32_t index, std::string name, int32_t shapeIndex, uint32_t flags = kPlacedForAll,
                         Point position = {}, Hook extra = {}) {
    ObjectPlan object;
    object.index = index;
    object.name = std::move(name);
    object.shapeIndex = shapeIndex;
    object.flags = flags;
    object.position = position;
    object.extra = std::move(extra);
    return object;
}

struct LevelPlan {
    std::string name = "testlevel";
    bool environment = true;
    double scale = 0;  // "ENVSDSCL" when not 0
    Hook environmentExtra;  // more children of "TSLENVDT"
    Hook specialObjects;    // children of "SPECLOBJ"
    std::vector<ShapePlan> shapes;
    std::vector<ObjectPlan> objects;
    Hook fileExtra;  // more top-level chunks
};

inline void WriteShape(ChunkBuilder& b, const ShapePlan& s) {
    int32_t max[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    int32_t min[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    for (const Point& p : s.points) {
        const int32_t c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            max[a] = std::max(max[a], c[a]);
            min[a] = std::min(min[a], c[a]);
        }
    }
    if (s.points.empty())
        for (int a = 0; a < 3; ++a) max[a] = min[a] = 0;
    b.Begin("TSLSHAPE");
    b.Begin("SHPHEAD1").I32(s.flags).Fixed(s.name, 16).I32(s.index);
    b.I32(static_cast<int32_t>(s.points.size())).I32(static_cast<int32_t>(s.polygons.size())).F32(150.0f);
    b.I32s({max[0], min[0], max[1], min[1], max[2], min[2]}).I32(1);
    b.I32(static_cast<int32_t>(s.objectNames.size()));
    {
        const size_t mark = b.PayloadSize();
        for (const std::string& n : s.objectNames) b.Terminated(n);
        while ((b.PayloadSize() - mark) % 4) b.U8(0);
    }
    b.End();
    b.Begin("SHPRAWVT");
    for (const Point& p : s.points) b.I32(p.x).I32(p.y).I32(p.z);
    b.End();
    b.Begin("SHPVNORM");
    for (size_t i = 0; i < s.points.size(); ++i) b.F32(0).F32(0).F32(-1);
    b.End();
    b.Begin("SHPPOLYS");
    for (const PolygonPlan& p : s.polygons) {
        b.I32(p.type).I32(p.normal).I32(p.flags).I32(p.texture);
        for (int k = 0; k < 5; ++k) b.I32(k < static_cast<int>(p.vertices.size()) ? p.vertices[static_cast<size_t>(k)] : -1);
    }
    b.End();
    b.Begin("SHPPNORM");
    if (s.polygonNormals.empty()) {
        for (size_t i = 0; i < s.polygons.size(); ++i) b.F32(0).F32(0).F32(-1);
    } else {
        for (const Point& n : s.polygonNormals) b.F32(static_cast<float>(n.x)).F32(static_cast<float>(n.y)).F32(static_cast<float>(n.z));
    }
    b.End();
    if (!s.uvs.empty()) {
        b.Begin("SHPUVCRD").I32(static_cast<int32_t>(s.uvs.size()));
        for (const std::vector<float>& d : s.uvs) {
            b.I32(static_cast<int32_t>(d.size() / 2));
            for (float f : d) b.F32(f);
        }
        b.End();
    }
    if (s.extra) s.extra(b);
    b.End();
}

inline void WriteObject(ChunkBuilder& b, const ObjectPlan& o) {
    b.Begin("TSOBJECT");
    b.Begin("OBJHEAD1").U32(o.flags).Fixed(o.name, 16).I32(o.position.x).I32(o.position.y).I32(o.position.z);
    b.F32(0).F32(0).F32(0).F32(1).I32(o.index).I32(1).I32(o.shapeIndex).Padded(o.name).End();
    if (o.extra) o.extra(b);
    b.End();
}

inline std::vector<uint8_t> LevelImage(const LevelPlan& level) {
    ChunkBuilder b;
    if (level.environment) {
        b.Begin("TSLENVDT");
        b.Begin("ENDTHEAD").I32(0).Fixed(level.name, 16).I32(1).End();
        b.Begin("RIFFNAME").Padded(level.name).End();
        if (level.scale != 0) b.Begin("ENVSDSCL").F64(level.scale).End();
        if (level.environmentExtra) level.environmentExtra(b);
        if (level.specialObjects) {
            b.Begin("SPECLOBJ");
            level.specialObjects(b);
            b.End();
        }
        b.End();
    }
    for (const ShapePlan& s : level.shapes) WriteShape(b, s);
    for (const ObjectPlan& o : level.objects) WriteObject(b, o);
    if (level.fileExtra) level.fileExtra(b);
    return b.FileImage();
}

// "MODULEDT" with the children the hook writes.
inline Hook ModuleData(Hook children) {
    return [children](ChunkBuilder& b) {
        b.Begin("MODULEDT");
        if (children) children(b);
        b.End();
    };
}

// "SHPMORPH": the shape morphs from itself to a square sub-shape, in one frame.
inline void WriteMorphToSquare(ChunkBuilder& b) {
    b.Begin("SHPMORPH");
    b.Begin("SUBSHAPE");
    b.Begin("SUBSHPHD").I32(0).I32(1).I32(4).I32(0).F32(10).I32s({100, 0, 100, 0, 0, 0}).End();
    b.Begin("SHPRAWVT").I32s({0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0}).End();
    b.Begin("SHPVNORM");
    for (int i = 0; i < 4; ++i) b.F32(0).F32(0).F32(-1);
    b.End();
    b.End();
    b.Begin("FRMMORPH").I32(5).I32(65536).I32(1).I32s({-1, 1, 0}).End();
    b.End();
}

// A "BMPNAMES" entry.
struct BitmapPlan {
    std::string name;
    int32_t index = 0;
    int32_t flags = 0;
};

inline Hook BitmapNames(std::vector<BitmapPlan> entries) {
    return [entries](ChunkBuilder& b) {
        b.Begin("BMPNAMES").U32(static_cast<uint32_t>(entries.size()));
        for (const BitmapPlan& e : entries) b.I32(e.flags).I32(e.index).U32(0).I32(0).I32(0).Padded(e.name);
        b.End();
    };
}

// A level's shapes and objects, one module or placed object per shape.
inline LevelPlan LevelOfObjects(std::vector<ObjectPlan> objects) {
    LevelPlan level;
    for (ObjectPlan& o : objects) {
        ShapePlan shape;
        shape.index = o.shapeIndex;
        shape.name = "shape" + std::to_string(o.shapeIndex);
        shape.objectNames = {o.name};
        bool have = false;
        for (const ShapePlan& s : level.shapes) have = have || s.index == shape.index;
        if (!have) level.shapes.push_back(shape);
        level.objects.push_back(std::move(o));
    }
    return level;
}

// Every level subsystem at its start, with a headless platform and the chunk classes registered.
class LevelTest : public ::testing::Test {
protected:
    // The player is a Vrask, who needs no model file of his own (a marine needs "mdisk.rif"), so that
    // a level without creatures loads without the kit's model files.
    LevelTest() {
        chunks::RegisterAllChunkClasses();
        level::ResetLevelSubsystem();
        world::GameState().Species = world::kSpeciesVrask;
    }
    ~LevelTest() override {
        level::ResetLevelSubsystem();
        world::GameState().Species = world::GameStateRecord{}.Species;
    }

    // The level as a file of the in-memory file system.
    void AddLevel(const std::string& path, const LevelPlan& level) { platform.files.AddFile(path, LevelImage(level)); }

    ScopedHeadlessPlatform platform;
    ScopedTestDisplay display;
};

}  // namespace kov::test
