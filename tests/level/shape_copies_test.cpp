// A large level's shapes are checked and copied, and its modules' data found, on a few threads: they
// come out as a small level's, made one by one, do.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chunks/chunk_test_seam.h"
#include "level/module_load.h"
#include "render/images.h"
#include "shell/core/memory.h"
#include "tests/level/demo_level_fixture.h"
#include "world/engine_shape.h"
#include "world/game_state.h"
#include "world/module.h"

namespace kov::test {
namespace {

void Put(std::vector<int64_t>& out, const shell::Vector3& v) {
    out.insert(out.end(), {v.x, v.y, v.z});
}

// Every value of every shape in use, slot by slot.
std::vector<int64_t> DescribeShapes() {
    std::vector<int64_t> out;
    // The walk starts past the built-in slots and covers only those in use. Free slots are
    // skipped, yet each record opens with its slot number, so the same shape landing in another
    // slot still counts as a difference.
    for (int32_t number = world::kBuiltInShapeCount; number < world::MainShapeListUsedCount(); ++number) {
        const world::EngineShape* shape = world::IsFreeShapeSlot(number) ? nullptr : world::GetShapeByIndex(number);
        if (!shape) continue;
        out.insert(out.end(), {number, shape->PointCount, shape->PolygonCount, shape->Flags, shape->Radius, shape->MaxX,
                               shape->MinX, shape->MaxY, shape->MinY, shape->MaxZ, shape->MinZ});
        // The name list may be null and otherwise ends at a null pointer. Its characters go in one
        // by one, because the pointers themselves would differ from load to load.
        for (char** name = shape->TextureNames; name && *name; ++name)
            for (const char* c = *name; *c; ++c) out.push_back(*c);
        for (int32_t i = 0; i < shape->PointCount; ++i) {
            Put(out, shape->Points()[i]);
            Put(out, shape->VertexNormals()[i]);
            if (shape->VertexIntensities) out.push_back(shape->VertexIntensities[i]);
        }
        for (int32_t j = 0; j < shape->PolygonCount; ++j) {
            const world::EnginePolygon& polygon = *shape->Polygon(j);
            Put(out, shape->PolygonNormals()[j]);
            out.insert(out.end(), {polygon.DrawType, polygon.NormalOffset, polygon.Flags, polygon.TextureWord});
            // The whole vertex array goes in, entries past the polygon's last vertex included, so
            // those must be filled alike too.
            for (int32_t vertex : polygon.Vertices) out.push_back(vertex);
            // A texture animation's entry holds its record, not pairs.
            if (polygon.TextureWord == -1 || !shape->UVTable || (polygon.Flags & world::kPolygonTextureAnimated)) continue;
            // The word's upper half picks the UV entry: 0x00020009 reads entry 2. The unsigned
            // cast keeps the shift from dragging in a sign, and -1, which would read entry 65535,
            // has been turned away above.
            const int32_t* pairs = shape->UVTable[static_cast<uint32_t>(polygon.TextureWord) >> 16];
            if (!pairs) continue;
            for (int k = 0; k < 2 * polygon.VertexCount(); ++k) out.push_back(pairs[k]);
        }
    }
    return out;
}

// Joins the four bytes lowest first, so 1, 2, 0, 0 give 513. The last byte is widened before its
// shift, so 0x80 or more there cannot run into an int's sign bit.
int64_t Reference(const world::ModuleReference& reference) {
    return reference.bytes[0] | reference.bytes[1] << 8 | reference.bytes[2] << 16 | int64_t{reference.bytes[3]} << 24;
}

// What each module's data gave it: extents, flags, acoustics, visibility and waypoints.
std::vector<int64_t> DescribeModules() {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < level::ModuleCount(); ++i) {
        const world::Module& module = *level::GetModule(i);
        // Reverb is kept to a thousandth, the rest cut off. The waypoint header is an address, so
        // only its presence is compared here; its count follows below.
        out.insert(out.end(), {i, module.Flags, module.MaxX, module.MinX, module.MaxY, module.MinY, module.MaxZ,
                               module.MinZ, module.AcousticPreset, static_cast<int64_t>(module.Reverb * 1000),
                               module.VisibilityCount, module.WaypointHeader != nullptr});
        Put(out, module.Position);
        for (int32_t v = 0; v < module.VisibilityCount; ++v) {
            const world::VisibilityEntry& entry = module.VisibilityList[v];
            // The linked module goes in as its distance from module 0, since its address may
            // change between loads. A null link gives -1, which no real index can equal.
            out.insert(out.end(), {entry.EndFlag, Reference(entry.Number), entry.Kind, Reference(entry.LinkNumber),
                                   entry.EntryFlags, entry.ModulePtr ? entry.ModulePtr - level::GetModule(0) : -1});
        }
        if (const auto* waypoints = static_cast<const level::WaypointList*>(module.WaypointHeader))
            out.push_back(waypoints->Count);
    }
    return out;
}

class ShapeCopiesTest : public DemoLevelFixture {
protected:
    // The thread override outlives a test, so it is put back here, where it happens even if a
    // check fails or the test stops early.
    ~ShapeCopiesTest() override { chunks::SetChunkFileThreadsForTests(0, 0); }

    // Makes the named level the first environment, loads it and returns its shapes followed by its
    // modules. Both are read before the teardown starts, as they point into the loaded level; the
    // level, the images and the memory pool are then cleared in that order, so that the next call
    // can load again from the start.
    std::vector<int64_t> LoadAndDescribe(const char* name) {
        level::SetFirstEnvironmentName(name);
        world::GameState().Environment = 0;
        level::LoadCurrentLevelRif();
        std::vector<int64_t> shapes = DescribeShapes();
        const std::vector<int64_t> modules = DescribeModules();
        shapes.insert(shapes.end(), modules.begin(), modules.end());
        level::Destroy_CurrentEnvironment();
        render::DeallocateAllImages();
        shell::ClearMemoryPool();
        return shapes;
    }
};

TEST_F(ShapeCopiesTest, ALevelsShapesAndModulesAreTheSameMadeOnFourThreadsAsOneByOne) {
    for (const char* name : {"demo", "hangar"}) {
        SCOPED_TRACE(name);
        // The model files the first load brings stay: both loads after it start alike.
        LoadAndDescribe(name);
        chunks::SetChunkFileThreadsForTests(4, 1);
        const std::vector<int64_t> threaded = LoadAndDescribe(name);
        chunks::SetChunkFileThreadsForTests(1, 0);
        const std::vector<int64_t> alone = LoadAndDescribe(name);
        // Two empty descriptions would be equal as well, so the level must first prove to have
        // brought a fair amount of data.
        EXPECT_GT(alone.size(), 1000u);
        EXPECT_TRUE(threaded == alone);
    }
}

}  // namespace
}  // namespace kov::test
