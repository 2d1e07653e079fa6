// Level and model files into the engine: the scale, the shapes and their names, unloading, kept files,
// model libraries, placed hierarchies, and damaged files.
#include "level/rif_load.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <functional>

#include "chunks/shape.h"
#include "level/level_environment.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/object_setup.h"
#include "level/module_load.h"
#include "level/rif_library.h"
#include "render/images.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/registry.h"
#include "shell/game_flow.h"
#include "tests/level/level_builder.h"
#include "world/engine_shape.h"
#include "world/shape_registry.h"

namespace kov::test {
namespace {

using level::RifHandle;

// Base for the tests that turn level and model files into engine data. ConvertLevel takes a plan
// through the whole path from file image to shapes, and Shapes then reads the result back by the
// numbers the handle keeps. Images, pool, registry settings and game flow are shared by the whole
// program, so they are reset after each test.
class RifLoadTest : public LevelTest {
protected:
    RifLoadTest() { render::ResetImages(); }
    ~RifLoadTest() override {
        render::ResetImages();
        shell::ClearMemoryPool();
        shell::ResetRegistrySettings();
        shell::ResetGameFlow();
    }

    // The level converted as the current level; its tree is gone afterwards, its shapes stay.
    RifHandle* ConvertLevel(const LevelPlan& plan, int32_t expected = 1) {
        // The handle is returned even if the conversion gave another result than expected, and the
        // caller is the one to undo it.
        AddLevel("KOV_RIFS/test.RIF", plan);
        RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
        EXPECT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 1800, 1200), expected)
            << level::LastConversionFault();
        return handle;
    }

    // The engine shapes made from a file, in order.
    std::vector<const world::EngineShape*> Shapes(const RifHandle* handle) {
        // The handle keeps only shape numbers, so the pointers are good until the file is
        // unloaded. Their order follows the shapes in the plan.
        std::vector<const world::EngineShape*> shapes;
        for (int32_t number : handle->shapeList) shapes.push_back(world::GetShapeByIndex(number));
        return shapes;
    }
};

TEST_F(RifLoadTest, TheLevelScaleMultipliesPlacedShapesButNotShapesNoObjectUses) {
    // A scale of 0.0 makes the plan leave out the scale chunk. It is not used as a factor.
    for (double scale : {0.0, 2.0}) {
        SCOPED_TRACE(scale);
        // Both passes run in one test, so the scale and records of the first must be gone before
        // the second.
        level::ResetLevelSubsystem();
        LevelPlan plan = LevelOfObjects({Object(0, "crate", 1, kPlacedForAll, {5, 0, 0})});
        plan.scale = scale;
        // No object refers to index 2, which is what keeps this shape from being scaled.
        ShapePlan unused;
        unused.index = 2;
        unused.points = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
        unused.polygons = {{1, 0, 0, 0, {0, 1, 2}}};
        plan.shapes.push_back(unused);
        // Both shapes now have a point at x = 3. With scale 2 the crate's becomes 6, while the
        // unused shape's stays 3.
        plan.shapes[0].points[1] = {3, 0, 0};
        RifHandle* handle = ConvertLevel(plan);
        const std::vector<const world::EngineShape*> shapes = Shapes(handle);
        ASSERT_EQ(shapes.size(), 2u);
        // Without "ENVSDSCL" the scale is exactly 1.0.
        const int32_t factor = scale == 0.0 ? 1 : 2;
        EXPECT_EQ(shapes[0]->Points()[1].x, 3 * factor);
        EXPECT_EQ(shapes[1]->Points()[0].x, 3);
        // The bounds have to grow with the points: 100 becomes 200 at scale 2.
        EXPECT_EQ(shapes[0]->MaxX, 100 * factor);
        EXPECT_EQ(level::LevelScaleFactor(), scale == 0.0 ? 1.0 : 2.0);
        // The placed object's shape is found by the object's name.
        EXPECT_EQ(world::FindShapeNumberByName("CRATE"), handle->shapeList.GetFirstEntry());
        EXPECT_EQ(level::ObjectSetupRecordCount(), 1);
        // The tree went once the model files were handled; the engine data stays.
        EXPECT_EQ(handle->fileChunk, nullptr);
        EXPECT_EQ(level::CurrentRifFile(), nullptr);
    }
}

TEST_F(RifLoadTest, UnloadingFreesTheFilesSlotsNamesAndMemory) {
    // Taken before the conversion, as the test compares against this count and not against zero.
    const int64_t before = shell::OutstandingAllocations();
    RifHandle* handle = ConvertLevel(LevelOfObjects({Object(0, "a", 1), Object(1, "b", 2)}));
    // Built-in shapes take up slots of their own in the main list, whereas the list of loaded
    // names counts only the two from this file.
    EXPECT_EQ(world::MainShapeListUsedCount(), world::kBuiltInShapeCount + 2);
    EXPECT_EQ(world::LoadedShapeEntryCount(), 2);
    // The counts are checked after all three steps: undoing the load, clearing the level pool and
    // forgetting the module tables.
    level::kov_undo_rif_load(handle);
    shell::ClearMemoryPool();
    level::ForgetModuleTables();
    EXPECT_EQ(world::MainShapeListUsedCount(), world::kBuiltInShapeCount);
    EXPECT_EQ(world::LoadedShapeEntryCount(), 0);
    EXPECT_EQ(level::OpenRifHandleCount(), 0);
    EXPECT_EQ(shell::OutstandingAllocations(), before);
}

TEST_F(RifLoadTest, EveryMorphIsFreedWhicheverWayItsShapeIsUsed) {
    // The rows differ only in how the shape is used. Each builds its plan afresh, so the morph
    // added later does not carry over.
    const struct Row {
        const char* what;
        std::function<LevelPlan()> plan;
    } rows[] = {
        {"a shared shape of two placed objects",
         [] {
             LevelPlan plan = LevelOfObjects({Object(0, "a", 1), Object(1, "b", 1)});
             // Shared means one shape under several object names, so the names of both objects are
             // listed.
             plan.shapes[0].flags = chunks::ShapeHeaderChunk::kSharedShapeFlag;
             plan.shapes[0].objectNames = {"a", "b"};
             return plan;
         }},
        {"a placed object", [] { return LevelOfObjects({Object(0, "a", 1)}); }},
        {"a module", [] { return LevelOfObjects({Object(0, "a", 1, 0)}); }},
        {"a shape no object uses",
         [] {
             LevelPlan plan;
             plan.shapes.push_back(Shape(1));
             return plan;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LevelPlan plan = row.plan();
        // Added here for all rows alike, so that the use of the shape is the only difference.
        plan.shapes[0].extra = WriteMorphToSquare;
        const int64_t before = shell::OutstandingAllocations();
        RifHandle* handle = ConvertLevel(plan);
        ASSERT_EQ(handle->shapeList.Count(), 2);  // the shape and its morph frame
        // A placed object leaves a set-up record besides its shape. These records are deleted as a
        // step of their own, ahead of the file and the pool, and a module or unused shape simply
        // has none.
        level::DeleteObjectSetupRecords();
        level::kov_undo_rif_load(handle);
        shell::ClearMemoryPool();
        level::ForgetModuleTables();
        EXPECT_EQ(shell::OutstandingAllocations(), before);
    }
}

TEST_F(RifLoadTest, AFileKeptAcrossLevelsOwnsItsShapesWhenTheLevelPoolIsCleared) {
    LevelPlan hud;
    ShapePlan gun;
    gun.index = 1;
    gun.points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    gun.polygons = {{1, 0, 0, 0, {0, 1, 2}}};
    hud.shapes.push_back(gun);
    AddLevel("kov_huds/marine.rif", hud);
    RifHandle* file = level::LoadSecondaryRifFile("kov_huds\\marine.rif");
    // This file is not converted as a level, and that decides who owns the shape: its memory has
    // to outlast the level pool.
    ASSERT_EQ(level::CopyRifToEngine(file, 2, 500, 250), 1);
    const world::EngineShape* shape = world::GetShapeByIndex(file->shapeList.GetFirstEntry());
    // A level ends: its pool goes; the HUD file's shape is still whole (ASan reads it).
    shell::PoolAllocateMem(64);
    // The small allocation before this gives the pool something to free, so the clearing really
    // takes place.
    shell::ClearMemoryPool();
    // The last point and the last corner are read, so the arrays must be whole to their end.
    EXPECT_EQ(shape->Points()[2], (shell::Vector3{7, 8, 9}));
    EXPECT_EQ(shape->Polygon(0)->Vertices[2], 2);
    level::kov_undo_rif_load(file);
}

TEST_F(RifLoadTest, AModelFileBecomesALibraryWithLevelsOfDetail) {
    LevelPlan model;
    model.fileExtra = [](ChunkBuilder& b) {
        b.Begin("OBJCHIER").Begin("OBJHIERD").I32s({0, 0, 0, 0, 0, 0}).End().End();
        // The count comes first, then one distance for each slot: slot 0 at 0, slot 1 at 100, slot
        // 2 at 200 and slot 3 at 300.
        b.Begin("HIDEGDIS").I32(4).I32s({0, 100, 200, 300}).End();
    };
    // "L3#gun" is a version of "gun" for slot 3. "L2#other" is well formed, but there is no shape
    // "other" for it to belong to.
    const std::vector<std::string> names = {"gun", "L3#gun", "L1#gun", "L0#gun", "Lx#gun", "L2#other"};
    for (size_t i = 0; i < names.size(); ++i) {
        const int32_t index = static_cast<int32_t>(i);
        // Shape indices start at 1 and object indices at 0. Each shape carries the name of its
        // object, which is where the "L3#" part is read from.
        model.shapes.push_back(Shape(index + 1, names[i], {names[i]}));
        model.objects.push_back(Object(index, names[i], index + 1));
    }
    AddLevel("kov_huds/hnpcmarine.rif", model);
    RifHandle* file = level::LoadSecondaryRifFile("kov_huds\\hnpcmarine.rif");
    ASSERT_EQ(level::CopyRifToEngine(file, 6, 3000, 500), 1) << level::LastConversionFault();
    EXPECT_NE(level::FindRifLibrary(file), nullptr);
    // Its one hierarchy has no sequences, so the library holds none.
    EXPECT_EQ(level::FindRifLibrary(file)->HierarchyCount(), 0);
    const std::vector<const world::EngineShape*> shapes = Shapes(file);
    ASSERT_EQ(shapes.size(), names.size());
    const world::EngineShape* gun = shapes[0];
    // Slots 3, 1 and 0 (the main shape), farthest first; the digit 0 and a letter fill no slot.
    ASSERT_EQ(gun->LODCount, 3);
    // Shape numbers in file order, so `numbers[1]` is "L3#gun" and `numbers[2]` is "L1#gun".
    const std::vector<int32_t> numbers(file->shapeList.begin(), file->shapeList.end());
    // Slot 3 comes first with its distance of 300, then slot 1 with 100. Slot 2 has no shape and
    // is left out, without a gap in the table.
    EXPECT_EQ(gun->LODTable[0].Shape, world::GetShapeByIndex(numbers[1]));
    EXPECT_EQ(gun->LODTable[0].Distance, 300);
    EXPECT_EQ(gun->LODTable[0].Flag, 1);
    EXPECT_EQ(gun->LODTable[1].Shape, world::GetShapeByIndex(numbers[2]));
    EXPECT_EQ(gun->LODTable[1].Distance, 100);
    EXPECT_EQ(gun->LODTable[2].Shape, world::GetShapeByIndex(numbers[0]));
    EXPECT_EQ(gun->LODTable[2].Distance, 0);
    // Without a main shape to join, this one stays an ordinary shape with no table.
    EXPECT_EQ(shapes[5]->LODCount, 0);
    // Undoing the load removes the library along with the shapes.
    level::kov_undo_rif_load(file);
    EXPECT_EQ(level::RifLibraryCount(), 0);
}

TEST_F(RifLoadTest, APlacedModelLeavesTheLevelsScaleAndSoundFolderAsTheyWere) {
    LevelPlan gun;
    // Scale and sound folder both differ from the level's values set below, so a value left behind
    // by the model would show.
    gun.scale = 4.0;
    gun.environmentExtra = [](ChunkBuilder& b) { b.Begin("SOUNDDIR").Padded("gunsounds").End(); };
    gun.shapes.push_back(Shape(1));
    AddLevel("kov_huds/gun.rif", gun);
    level::SetLevelScaleFactor(2.0);
    level::SetLevelSoundDirectory("levelsounds");
    level::PlacedHierarchyLibrary record;
    record.name = "gun";
    // Converting the model reads its own scale and sound folder, and the level's values have to be
    // in place again when this returns.
    level::LoadPlacedHierarchyRif(record);
    ASSERT_NE(record.handle, nullptr);
    // The chunk tree is freed after the conversion, while the handle stays for as long as the
    // model is loaded.
    EXPECT_EQ(record.handle->fileChunk, nullptr);
    EXPECT_EQ(level::LevelScaleFactor(), 2.0);
    EXPECT_EQ(level::LevelSoundDirectory(), std::optional<std::string>("levelsounds"));
    level::UnloadPlacedHierarchyRif(record);
    EXPECT_EQ(record.handle, nullptr);
    // A name that climbs out of the folder opens nothing.
    level::PlacedHierarchyLibrary bad;
    // Since the name becomes part of a path, one with ".." in it must not be opened. The record
    // then keeps its null handle.
    bad.name = "..\\..\\gun";
    level::LoadPlacedHierarchyRif(bad);
    EXPECT_EQ(bad.handle, nullptr);
}

TEST_F(RifLoadTest, AFileMissingHereIsLoadedFromTheInstallSourcePath) {
    // The path is put straight in front of the file name, and so ends with its own backslash.
    platform.settings.SetString(shell::kSourcePathKey, "install\\");
    // The setting has no effect until the paths are read again, so this must follow the line
    // above.
    shell::GetPathsFromRegistry();
    // The file exists only under the install folder, so the first try at the plain path has to
    // miss.
    AddLevel("install/KOV_RIFS/far.RIF", LevelPlan{});
    RifHandle* handle = level::OpenRifFile("KOV_RIFS\\far.RIF");
    // The handle keeps the path where the file was found, not the one that was asked for.
    EXPECT_EQ(handle->path, "install\\KOV_RIFS\\far.RIF");
    level::kov_undo_rif_load(handle);
}

TEST_F(RifLoadTest, ALevelWithoutEnvironmentDataConvertsWithTheDefaults) {
    // The last argument, 0, makes the object a module and not a placed object, hence the one
    // module counted below.
    LevelPlan plan = LevelOfObjects({Object(0, "hall", 1, 0)});
    plan.environment = false;
    // Set to values other than the default, so that 200, 200, 200 can only come from the
    // conversion.
    render::GetSkyColour() = render::SkyColour{1, 2, 3, 1};
    ConvertLevel(plan);
    EXPECT_EQ(level::ModuleCount(), 1);
    EXPECT_EQ(level::PlayerStartPosition(), shell::Vector3{});
    EXPECT_EQ(level::PathCount(), 0);
    const render::SkyColour& sky = render::GetSkyColour();
    EXPECT_EQ((std::array<int32_t, 3>{sky.red, sky.green, sky.blue}), (std::array<int32_t, 3>{200, 200, 200}));
}

TEST_F(RifLoadTest, OutOfMemoryFailsTheConversion) {
    AddLevel("KOV_RIFS/test.RIF", LevelOfObjects({Object(0, "a", 1)}));
    // Opened before the failure is set up, so that the failing allocation falls in the conversion
    // and not in the reading of the file.
    RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
    shell::FailNextAllocations(1);
    EXPECT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 0, 0), 0);
    EXPECT_EQ(level::OutOfLevelMemory(), 1);
    EXPECT_EQ(level::LastConversionFault(), "out of memory");
    // Switches the failure off again, so that nothing after this test meets it.
    shell::FailNextAllocations(0);
}

// Damaged files end the level start with the game's message; the others load.
struct DamagedRow {
    // Also becomes the test's name once all but letters and digits are dropped, so rows must still
    // differ after that.
    const char* what;
    // Changes the plan before the file image is made from it.
    std::function<void(LevelPlan&)> damage;
    // True when the program has to exit, false when the level has to load with its one shape.
    bool fails;
};

// Starts from a level with one door and one bitmap. The damage comes last, so a row can replace
// what was set here, such as the bitmap list.
std::vector<uint8_t> Damaged(const DamagedRow& row) {
    LevelPlan plan = LevelOfObjects({Object(0, "door", 1)});
    plan.environmentExtra = BitmapNames({{"wall.bmp", 0, 0}});
    row.damage(plan);
    return LevelImage(plan);
}

class DamagedLevelTest : public RifLoadTest, public ::testing::WithParamInterface<DamagedRow> {};

TEST_P(DamagedLevelTest, EndsWithTheGamesMessageOrLoads) {
    const DamagedRow& row = GetParam();
    // The level's file name is made from this, so it must match the name of the file added next.
    level::SetFirstEnvironmentName("demo");
    platform.files.AddFile("KOV_RIFS/demo.RIF", Damaged(row));
    if (row.fails) {
        // The load runs in a child process, so its exit does not end the test program. An exit
        // status keeps only its low eight bits, hence the mask. In the pattern a plain dot stands
        // for the path separator, and the escaped one is a real dot.
        EXPECT_EXIT(level::LoadCurrentLevelRif(), ::testing::ExitedWithCode(level::kExitRifLoadFailed & 0xFF),
                    "Error loading KOV_RIFS.demo\\.RIF");
    } else {
        level::LoadCurrentLevelRif();
        EXPECT_NE(level::CurrentLevelFile(), nullptr);
        // The door's shape must still be there, so the damaged part was passed over without taking
        // the rest along.
        EXPECT_EQ(level::LastLevelLoadReport().shapes, 1);
    }
}

// Faults in the geometry, the scale, the chunk lengths or an oversized name end the program. Bad
// bitmap entries, a generator that is too short and absent environment data do not: the level
// loads regardless.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedLevelTest,
    ::testing::Values(
        DamagedRow{"a level without environment data", [](LevelPlan& s) { s.environment = false; }, false},
        DamagedRow{"a shape with indices past its points",
                   [](LevelPlan& s) { s.shapes[0].polygons[1].vertices = {0, 2, 9}; }, true},
        DamagedRow{"a shape naming a normal it lacks", [](LevelPlan& s) { s.shapes[0].polygons[0].normal = 5; },
                   true},
        DamagedRow{"a scale that is not a number", [](LevelPlan& s) { s.scale = std::nan(""); }, true},
        DamagedRow{"a length that overruns the file",
                   [](LevelPlan& s) { s.fileExtra = [](ChunkBuilder& b) { b.Begin("JUNKJUNK").EndWithLength(4096); }; },
                   true},
        DamagedRow{"a name longer than a block of the level pool",
                   [](LevelPlan& s) {
                       // The name is 16 characters longer than a pool block, so no single block
                       // can hold it. The fields before it are whole, which leaves the length as
                       // the only fault.
                       s.specialObjects = [](ChunkBuilder& b) {
                           b.Begin("KOVGENER").I32s({0, 0, 0, 0}).I32(0).U32(0).U8(0).U8(0).U8(0).U8(0);
                           b.Padded(std::string(shell::kPoolBlockSize + 16, 'g')).End();
                       };
                   },
                   true},
        DamagedRow{"a generator too short to read",
                   [](LevelPlan& s) { s.specialObjects = [](ChunkBuilder& b) { b.Begin("KOVGENER").I32(7).End(); }; },
                   false},
        DamagedRow{"a bitmap index past the list",
                   [](LevelPlan& s) {
                       s.shapes[0].polygons[0] = {5, 0, 0, 7, {0, 1, 2}};
                       // One pair of coordinates for each of the polygon's three corners.
                       s.shapes[0].uvs = {{0, 0, 1, 0, 1, 1}};
                   },
                   false},
        DamagedRow{"a bitmap path out of the game folder",
                   [](LevelPlan& s) { s.environmentExtra = BitmapNames({{"..\\..\\etc\\passwd", 0, 0x1000000}}); },
                   false},
        DamagedRow{"a bitmap index beyond any list",
                   [](LevelPlan& s) { s.environmentExtra = BitmapNames({{"a.bmp", 1 << 30, 0}}); }, false}),
    [](const ::testing::TestParamInfo<DamagedRow>& info) {
        // gtest accepts only letters, digits and underscores here: "a scale that is not a number"
        // becomes "ascalethatisnotanumber".
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

TEST_F(RifLoadTest, AMissingLevelFileEndsTheProgramWithTheGamesMessage) {
    // No file of this name has been added yet, so the first load finds nothing at all.
    level::SetFirstEnvironmentName("zharbit6");
    EXPECT_EXIT(level::LoadCurrentLevelRif(), ::testing::ExitedWithCode(level::kExitRifLoadFailed & 0xFF),
                "Error loading KOV_RIFS.zharbit6\\.RIF");
    // Now the file exists but holds plain text in place of chunks, and the ending must be the
    // same. The first load exited in a child process, so this process goes on with its state
    // unchanged.
    platform.files.AddFile("KOV_RIFS/zharbit6.RIF", "TSLINFF2 not a chunk file");
    EXPECT_EXIT(level::LoadCurrentLevelRif(), ::testing::ExitedWithCode(level::kExitRifLoadFailed & 0xFF),
                "Error loading");
}

}  // namespace
}  // namespace kov::test
