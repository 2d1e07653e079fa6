// A level's modules and AI modules: the table's layout, visibility lists, AI modules of masters and
// slaves, adjacency and entry points, waypoints, acoustics and the paths through them.
#include "level/module_load.h"

#include <gtest/gtest.h>

#include "level/level_environment.h"
#include "level/rif_load.h"
#include "render/images.h"
#include "shell/core/memory.h"
#include "tests/level/level_builder.h"
#include "world/display_block.h"
#include "world/engine_shape.h"
#include "world/module.h"

namespace kov::test {
namespace {

using world::Module;

// Module data children.
Hook Visible(std::vector<std::array<int32_t, 4>> entries) {  // object index, link, B, C
    return [entries](ChunkBuilder& b) {
        b.Begin("VMDARRAY").I32(static_cast<int32_t>(entries.size()));
        for (const auto& e : entries) b.I32s({e[0], e[1], e[2], e[3]});
        b.End();
    };
}
Hook EntryPoints(std::vector<std::array<int32_t, 5>> entries) {  // object index, flags, x, y, z
    return [entries](ChunkBuilder& b) {
        b.Begin("ADJMDLEP").I32(static_cast<int32_t>(entries.size()));
        for (const auto& e : entries) b.I32s({e[0], e[1], e[2], e[3], e[4]});
        b.End();
    };
}
Hook Master() {
    return [](ChunkBuilder& b) { b.Begin("AIMODMAS").End(); };
}
Hook SlaveOf(int32_t master) {
    return [master](ChunkBuilder& b) { b.Begin("AIMODSLA").I32(master).End(); };
}
Hook Acoustics(int32_t preset, float level) {
    return [preset, level](ChunkBuilder& b) { b.Begin("MODACOUS").I32(preset).F32(level).I32(0).End(); };
}
// One waypoint whose box runs from `corner` to `opposite` about `centre`, with a link to a waypoint the
// list does not have and a link to itself.
Hook OneWaypoint(Point corner, Point opposite, Point centre) {
    return [=](ChunkBuilder& b) {
        b.Begin("WAYPOINT").I32(1);
        b.I32s({corner.x, corner.y, corner.z, opposite.x, opposite.y, opposite.z, centre.x, centre.y, centre.z});
        b.I32(7).I32(0).I32(2).I32s({3, 4, 0, 8}).I32(0);
        b.End();
    };
}
Hook All(std::vector<Hook> hooks) {
    return [hooks](ChunkBuilder& b) {
        for (const Hook& h : hooks) h(b);
    };
}

ObjectPlan ModuleObject(int32_t index, Point position, Hook data = {}) {
    return Object(index, "room" + std::to_string(index), index + 1, 0, position, data ? ModuleData(data) : Hook{});
}

class ModuleLoadTest : public LevelTest {
protected:
    ModuleLoadTest() { render::ResetImages(); }
    ~ModuleLoadTest() override {
        level::ForgetModuleTables();
        level::ClearPathTable();
        shell::ClearMemoryPool();
    }

    void Convert(LevelPlan plan) {
        AddLevel("KOV_RIFS/test.RIF", plan);
        handle_ = level::LoadRifFile("KOV_RIFS\\test.RIF");
        ASSERT_EQ(level::CopyRifToEngine(handle_, level::kConvertLevel, 0, 0), 1) << level::LastConversionFault();
    }

    Module* ModuleNamed(const std::string& name) {
        for (int32_t i = 0; i < level::ModuleCount(); ++i)
            if (name == level::GetModule(i)->Name) return level::GetModule(i);
        return nullptr;
    }

    level::RifHandle* handle_ = nullptr;
};

TEST_F(ModuleLoadTest, ALevelOfPlacedObjectsOnlyHasTheUniverseAndEndRecords) {
    Convert(LevelOfObjects({Object(0, "crate", 1)}));
    EXPECT_EQ(level::ModuleCount(), 0);
    Module** list = level::ModulePointerList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], level::UniverseModule());
    EXPECT_EQ(list[1], nullptr);
    const Module* records = level::UniverseModule();
    EXPECT_EQ(records[1].Type, world::kModuleTypeEnd);
    EXPECT_EQ(records[1].Reference, world::ModuleReference::FromNumber(2));
    EXPECT_EQ(records[2].Type, world::kModuleTypeEnd);
    EXPECT_EQ(records[0].Reference, world::ModuleReference::FromNumber(1));
    EXPECT_NE(records[0].Flags & world::kModuleNotContainer, 0u);
    EXPECT_EQ(level::AIModuleCount(), 1);
}

TEST_F(ModuleLoadTest, ModulesTakeTheirBoxesListsAndReferences) {
    // Room 0 sees room 1 always and room 2 through a link; object 7 is not a module; room 1 has no list.
    LevelPlan plan = LevelOfObjects(
        {ModuleObject(0, {1000, 0, 0}, Visible({{1, 0, 5, 0}, {7, 0, 0, 0}, {2, 1, 0, 0}})), ModuleObject(1, {0, 0, 0}),
         ModuleObject(2, {0, 0, 5000}), Object(7, "crate", 9)});
    plan.scale = 2.0;
    Convert(plan);
    ASSERT_EQ(level::ModuleCount(), 3);
    Module* room0 = ModuleNamed("room0");
    ASSERT_NE(room0, nullptr);
    EXPECT_EQ(room0->Reference, world::ModuleReference::FromNumber(0x10000));
    // Position and extents scaled: the quad spans 0..100 in x and y from the object.
    EXPECT_EQ(room0->Position, (shell::Vector3{2000, 0, 0}));
    EXPECT_EQ(room0->MaxX, 200);
    EXPECT_EQ(room0->MinX, 0);
    EXPECT_EQ(room0->MaxY, 200);
    // The map block: the loader's template with the module's shape and position.
    ASSERT_NE(room0->MapBlockPtr, nullptr);
    EXPECT_EQ(room0->MapBlockPtr->FlagsA, 0x60000u);
    EXPECT_EQ(room0->MapBlockPtr->FlagsC, 0x106u);
    EXPECT_EQ(room0->MapBlockPtr->KindWord, 2);
    EXPECT_EQ(room0->MapBlockPtr->Position, room0->Position);
    EXPECT_NE(world::GetShapeByIndex(room0->MapBlockPtr->ShapeIndex), nullptr);

    // The list keeps the array positions of the entries it takes.
    ASSERT_EQ(room0->VisibilityCount, 3);
    const world::VisibilityEntry* list = room0->VisibilityList;
    EXPECT_EQ(list[0].ModulePtr, ModuleNamed("room1"));
    EXPECT_EQ(list[0].Kind, world::kVisibilityPlain);
    EXPECT_EQ(list[0].EntryFlags, 5);
    EXPECT_EQ(list[1].ModulePtr, ModuleNamed("room2"));
    EXPECT_EQ(list[1].Number, world::ModuleReference::FromNumber(2));
    EXPECT_EQ(list[1].Kind, world::kVisibilityConditional);
    EXPECT_EQ(list[1].LinkNumber, world::ModuleReference::FromNumber(1));
    EXPECT_EQ(list[2].EndFlag, 1);
    EXPECT_EQ(list[2].Number, world::ModuleReference::FromNumber(3));
    // Without "VMDARRAY" a module sees only itself.
    const Module* room1 = ModuleNamed("room1");
    ASSERT_EQ(room1->VisibilityCount, 2);
    EXPECT_EQ(room1->VisibilityList[0].ModulePtr, room1);
    EXPECT_EQ(room1->VisibilityList[1].EndFlag, 1);
    EXPECT_EQ(room1->VisibilityList[1].Number, world::ModuleReference::FromNumber(1));

    // The universe sees every module, numbered from 1000.
    const Module* universe = level::UniverseModule();
    ASSERT_EQ(universe->VisibilityCount, 4);
    EXPECT_EQ(universe->VisibilityList[2].Number, world::ModuleReference::FromNumber(1002));
    EXPECT_EQ(universe->VisibilityList[3].EndFlag, 1);
    EXPECT_EQ(universe->FirstModule, level::GetModule(0));
}

TEST_F(ModuleLoadTest, AMasterAndItsSlavesAreOneAIModule) {
    // Room 0 masters rooms 1 and 2; room 3 stands alone. The slaves' entry points lead to room 3 twice
    // (once through a passed-over entry) and to the master, which is not recorded.
    LevelPlan plan = LevelOfObjects(
        {ModuleObject(0, {0, 0, 0}, All({Master(), OneWaypoint({-10, -10, -10}, {10, 10, 10}, {5, 0, 0})})),
         ModuleObject(1, {100, 0, 0},
                      All({SlaveOf(0), EntryPoints({{3, 0, 150, 0, 0}, {0, 0, 0, 0, 0}}),
                           OneWaypoint({0, 0, 0}, {1, 1, 1}, {0, 0, 0})})),
         ModuleObject(2, {200, 0, 0}, All({SlaveOf(0), EntryPoints({{3, 2, 0, 0, 0}, {3, 8, 250, 0, 0}})})),
         ModuleObject(3, {300, 0, 0}, EntryPoints({{1, 0, 310, 0, 0}, {1, 0, 999, 0, 0}}))});
    Convert(plan);
    ASSERT_EQ(level::AIModuleCount(), 3);
    const level::AIModule* master = ModuleNamed("room0")->AIModulePtr;
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Number, 1);
    EXPECT_EQ(master->ModuleList[0], ModuleNamed("room0"));
    EXPECT_EQ(master->ModuleList[1], ModuleNamed("room1"));
    EXPECT_EQ(master->ModuleList[2], ModuleNamed("room2"));
    EXPECT_EQ(master->ModuleList[3], nullptr);
    EXPECT_EQ(ModuleNamed("room2")->AIModulePtr, master);
    const level::AIModule* alone = ModuleNamed("room3")->AIModulePtr;
    EXPECT_EQ(alone->Number, 2);
    // The master's adjacency comes from its slaves' entries: room 3 once.
    ASSERT_NE(master->Adjacency, nullptr);
    EXPECT_EQ(master->Adjacency[0], alone);
    EXPECT_EQ(master->Adjacency[1], nullptr);
    EXPECT_EQ(alone->Adjacency[0], master);
    EXPECT_EQ(alone->Adjacency[1], nullptr);
    // Into room 3: the first entry that leads there, relative to it; into the master: room 3's first.
    const level::AIModuleEntryPoints* intoAlone = level::GetAIModuleEntryPoints(2);
    ASSERT_EQ(intoAlone->Count, 1);
    EXPECT_EQ(intoAlone->Points[0].Position, (shell::Vector3{150 - 300, 0, 0}));
    EXPECT_EQ(intoAlone->Points[0].FromAIModule, 1);
    const level::AIModuleEntryPoints* intoMaster = level::GetAIModuleEntryPoints(1);
    ASSERT_EQ(intoMaster->Count, 1);
    EXPECT_EQ(intoMaster->Points[0].Position, (shell::Vector3{310, 0, 0}));
    // Only the master's waypoints reach the AI module, relative to the module.
    const auto* waypoints = static_cast<const level::WaypointList*>(master->WaypointHeader);
    ASSERT_NE(waypoints, nullptr);
    ASSERT_EQ(waypoints->Count, 1);
    const level::Waypoint& w = waypoints->Waypoints[0];
    EXPECT_EQ(w.Centre, (shell::Vector3{5, 0, 0}));
    EXPECT_EQ(w.UpperExtent, (shell::Vector3{4, 9, 9}));
    EXPECT_EQ(w.LowerExtent, (shell::Vector3{-15, -10, -10}));
    EXPECT_EQ(w.Flags, 7);
    // The link to waypoint 3 of a list of one is dropped.
    ASSERT_EQ(w.LinkCount, 1);
    EXPECT_EQ(w.Links[0].Index, 0);
    EXPECT_EQ(w.Links[0].Flags, 8);
    EXPECT_EQ(ModuleNamed("room1")->WaypointHeader, nullptr);
}

TEST_F(ModuleLoadTest, ModuleAcousticsOverrideTheLevelsDefaults) {
    LevelPlan plan = LevelOfObjects({ModuleObject(0, {0, 0, 0}, Acoustics(4, 1.5f)), ModuleObject(1, {0, 0, 0}, Acoustics(-1, -0.5f)),
                                     ModuleObject(2, {0, 0, 0}, Acoustics(6, 0.25f)), ModuleObject(3, {0, 0, 0})});
    plan.environmentExtra = [](ChunkBuilder& b) { b.Begin("ENVACOUS").I32(2).F32(0.75f).I32(0).End(); };
    Convert(plan);
    EXPECT_EQ(ModuleNamed("room0")->AcousticPreset, 4);
    EXPECT_EQ(ModuleNamed("room0")->Reverb, -1.0f);
    EXPECT_EQ(ModuleNamed("room1")->AcousticPreset, 2);
    EXPECT_EQ(ModuleNamed("room1")->Reverb, 0.75f);
    EXPECT_EQ(ModuleNamed("room2")->Reverb, 0.25f);
    EXPECT_EQ(ModuleNamed("room3")->Reverb, 0.75f);
}

TEST_F(ModuleLoadTest, PathsRunThroughTheAIModulesOfTheirPoints) {
    // Rooms 0 to 3 each an AI module of its own; object 9 is no module.
    LevelPlan plan = LevelOfObjects({ModuleObject(0, {0, 0, 0}), ModuleObject(1, {0, 0, 0}), ModuleObject(2, {0, 0, 0}),
                                     ModuleObject(3, {0, 0, 0}), Object(9, "crate", 20)});
    auto path = [](ChunkBuilder& b, int32_t number, int32_t flags, std::vector<int32_t> objects) {
        b.Begin("KOVPATH2").Padded("path").I32(number).I32(flags).I32(0).I32(static_cast<int32_t>(objects.size()));
        for (int32_t o : objects) b.I32(o).I32s({0, 0, 0, 0, 0});
        b.End();
    };
    plan.specialObjects = [&path](ChunkBuilder& b) {
        path(b, 0, 2, {0, 1, 2, 3});   // back and forth: A B C D C B
        path(b, 4, 0, {0, 0, 9, 1});   // the same module twice, and no module: A B
        path(b, 2, 2, {3});            // back and forth over one module: D
    };
    Convert(plan);
    ASSERT_EQ(level::PathCount(), 5);
    auto numbers = [](int32_t path) {
        std::vector<int32_t> n;
        const level::AIPath* p = level::GetPath(path);
        for (int32_t i = 0; i < p->Count; ++i) n.push_back(p->Modules[i]->Number);
        return n;
    };
    EXPECT_EQ(numbers(0), (std::vector<int32_t>{1, 2, 3, 4, 3, 2}));
    EXPECT_EQ(numbers(4), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(numbers(2), (std::vector<int32_t>{4}));
    EXPECT_EQ(level::GetPath(1)->Count, 0);
    EXPECT_EQ(level::GetPath(5), nullptr);
}

TEST_F(ModuleLoadTest, AMorphingModuleGivesItsSetUpTheSecondShapeOfItsFirstFrame) {
    // The module's shape morphs from itself to a sub-shape; the module shows the first frame's start.
    LevelPlan plan = LevelOfObjects({ModuleObject(0, {0, 0, 0})});
    plan.shapes[0].extra = WriteMorphToSquare;
    Convert(plan);
    const Module* room = ModuleNamed("room0");
    ASSERT_NE(room, nullptr);
    // Two shapes: the module's and its morph frame, which draws the module's polygons.
    ASSERT_EQ(handle_->shapeList.Count(), 2);
    const world::EngineShape* frame = world::GetShapeByIndex(handle_->shapeList.GetLastEntry());
    const world::EngineShape* main = world::GetShapeByIndex(handle_->shapeList.GetFirstEntry());
    EXPECT_EQ(frame->Polygons, main->Polygons);
    EXPECT_EQ(room->MapBlockPtr->ShapeIndex, handle_->shapeList.GetFirstEntry());
}

}  // namespace
}  // namespace kov::test
