// Small worlds built in memory for the world-core tests: engine shapes in the main shape list, modules
// with their map blocks and visibility lists, AI modules, and strategy blocks made through the
// dispatch. A TestWorld owns everything it makes; its records stay where they are while it lives.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "sound/sound_system.h"
#include "world/engine_shape.h"
#include "npc/far_locations.h"
#include "render/render_api.h"
#include "render/frame_render.h"
#include "render/lights.h"
#include "render/view_transform.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "shell/game_console.h"
#include "sound/sound_test_seam.h"
#include "tests/world/world_test_support.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/polygon_walk.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"
#include "shell/shell_test_seam.h"
#include "world/game_state.h"

namespace kov::world::test {

// An engine shape made of quadrilaterals and triangles over a list of points; the normals are given
// per polygon. Kept in one record so the shape's cells point into it.
class TestShape {
public:
    struct Polygon {
        std::vector<int32_t> points;  // 3 or 4 point indices
        shell::Vector3 normal{0, 0, -shell::kFixedOne};
        uint32_t flags = 0;
    };

    TestShape(std::vector<shell::Vector3> points, std::vector<Polygon> polygons)
        : points_(std::move(points)) {
        for (const Polygon& p : polygons) {
            world::EnginePolygon e;
            e.NormalOffset = static_cast<int32_t>(normals_.size()) * 3;
            e.Flags = p.flags;
            for (size_t i = 0; i < p.points.size() && i < 4; ++i) e.Vertices[i] = p.points[i];
            normals_.push_back(p.normal);
            polygons_.push_back(e);
        }
        for (world::EnginePolygon& e : polygons_) polygonPointers_.push_back(&e);
        pointsCell_ = points_.data();
        normalsCell_ = normals_.data();
        shape_.PointCount = static_cast<int32_t>(points_.size());
        shape_.PolygonCount = static_cast<int32_t>(polygons_.size());
        shape_.PointCell = &pointsCell_;
        shape_.PolygonNormalCell = &normalsCell_;
        shape_.Polygons = polygonPointers_.data();
        for (const shell::Vector3& v : points_) {
            shape_.MaxX = std::max(shape_.MaxX, v.x);
            shape_.MinX = std::min(shape_.MinX, v.x);
            shape_.MaxY = std::max(shape_.MaxY, v.y);
            shape_.MinY = std::min(shape_.MinY, v.y);
            shape_.MaxZ = std::max(shape_.MaxZ, v.z);
            shape_.MinZ = std::min(shape_.MinZ, v.z);
        }
        shape_.Radius =
            std::max({shape_.MaxX, -shape_.MinX, shape_.MaxY, -shape_.MinY, shape_.MaxZ, -shape_.MinZ});
    }
    TestShape(const TestShape&) = delete;
    TestShape& operator=(const TestShape&) = delete;

    world::EngineShape& Shape() { return shape_; }
    std::vector<shell::Vector3>& Points() { return points_; }
    std::vector<world::EnginePolygon>& Polygons() { return polygons_; }

    // A box's floor as one quadrilateral, with its corners at the box's eight points.
    static std::unique_ptr<TestShape> Box(int32_t halfX, int32_t halfY, int32_t halfZ,
                                          uint32_t polygonFlags = 0) {
        std::vector<shell::Vector3> points;
        for (int32_t y : {-halfY, halfY})
            for (int32_t z : {-halfZ, halfZ})
                for (int32_t x : {-halfX, halfX}) points.push_back({x, y, z});
        return std::make_unique<TestShape>(
            points, std::vector<Polygon>{{{4, 5, 7, 6}, {0, -shell::kFixedOne, 0}, polygonFlags}});
    }

private:
    std::vector<shell::Vector3> points_;
    std::vector<shell::Vector3> normals_;
    std::vector<world::EnginePolygon> polygons_;
    std::vector<world::EnginePolygon*> polygonPointers_;
    shell::Vector3* pointsCell_ = nullptr;
    shell::Vector3* normalsCell_ = nullptr;
    world::EngineShape shape_;
};

// One entry of a visibility list as a test writes it: the module seen, and for a conditional entry the
// position in the same list its link jumps to (-1: a "null" link).
struct SeenModule {
    Module* module = nullptr;
    bool conditional = false;
    int32_t linkTo = -1;
};

class TestWorld {
public:
    static constexpr size_t kMaxAIModules = 1024;

    TestWorld() {
        world::InitialiseMainShapeList();
        aiModules_.reserve(kMaxAIModules);
    }
    ~TestWorld() {
        for (int32_t number : shapeNumbers_) world::FreeShapeSlot(number);
        for (int32_t e = 0; e < world::kEnvironmentCount; ++e) SetEnvironmentModuleList(e, nullptr);
        SetAIModuleTable(nullptr, 0);
        DeallocateModuleVisArrays();
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // The shape's number in the main shape list.
    int32_t AddShape(std::unique_ptr<TestShape> shape) {
        const int32_t number = world::AllocateShapeSlot();
        world::SetShapeByIndex(number, &shape->Shape());
        shapes_.push_back(std::move(shape));
        shapeNumbers_.push_back(number);
        return number;
    }
    TestShape& ShapeRecord(size_t i) { return *shapes_[i]; }

    // A box-shaped module centred on the position, its shape a box of the same size; it sees only
    // itself until SetVisibility says otherwise.
    Module* AddModule(const shell::Vector3& position, int32_t halfX, int32_t halfY, int32_t halfZ,
                      int32_t shape = -2) {
        if (shape == -2) shape = AddShape(TestShape::Box(halfX, halfY, halfZ));
        Module& m = modules_.emplace_back();
        MapBlock& map = mapBlocks_.emplace_back();
        map.ShapeIndex = shape;
        map.Position = position;
        map.FlagsA = 0x60000;
        map.FlagsC = 0x106;
        map.KindWord = 2;
        m.Reference =
            ModuleReference::FromNumber(kModuleReferenceBase + static_cast<uint32_t>(modules_.size() - 1));
        m.Position = position;
        m.MaxX = halfX;
        m.MinX = -halfX;
        m.MaxY = halfY;
        m.MinY = -halfY;
        m.MaxZ = halfZ;
        m.MinZ = -halfZ;
        m.MapBlockPtr = &map;
        SetVisibility(&m, {{&m}});
        return &m;
    }

    // The module's visibility list: the entries in order, then the end entry.
    void SetVisibility(Module* owner, const std::vector<SeenModule>& seen) {
        auto& list = lists_.emplace_back(seen.size() + 1);
        for (size_t i = 0; i < seen.size(); ++i)
            list[i].Number = ModuleReference::FromNumber(nextEntryNumber_++);
        list.back().EndFlag = 1;
        list.back().Number = ModuleReference::FromNumber(nextEntryNumber_++);
        for (size_t i = 0; i < seen.size(); ++i) {
            VisibilityEntry& e = list[i];
            e.ModulePtr = seen[i].module;
            e.Kind = seen[i].conditional ? kVisibilityConditional : kVisibilityPlain;
            if (seen[i].linkTo >= 0) e.LinkNumber = list[static_cast<size_t>(seen[i].linkTo)].Number;
        }
        owner->VisibilityList = list.data();
        owner->VisibilityCount = static_cast<int32_t>(list.size());
        owner->Flags &= ~kModuleListResolved;
    }

    // An AI module covering the modules (the first its own), with far locations set by the caller.
    AIModule* AddAIModule(std::vector<Module*> covered) {
        auto& list = aiLists_.emplace_back(std::move(covered));
        list.push_back(nullptr);
        if (aiModules_.empty()) aiModules_.emplace_back();  // entry 0 stays empty
        if (aiModules_.size() >= kMaxAIModules) return nullptr;
        AIModule& ai = aiModules_.emplace_back();
        ai.Number = static_cast<int32_t>(aiModules_.size() - 1);
        ai.Position = list[0]->Position;
        ai.ModuleList = list.data();
        for (Module* m : list)
            if (m != nullptr) m->AIModulePtr = &ai;
        return &ai;
    }

    // The module list of the current environment, numbered and resolved, and the visibility array.
    void Finish() {
        moduleList_.clear();
        for (Module& m : modules_) moduleList_.push_back(&m);
        moduleList_.push_back(nullptr);
        SetEnvironmentModuleList(world::GameState().Environment, moduleList_.data());
        SetAIModuleTable(aiModules_.empty() ? nullptr : &aiModules_[0],
                         static_cast<int32_t>(aiModules_.size()));
        PrepareAllModules();
        AllocateModuleVisArrays();
    }

    Module* ModuleAt(size_t i) { return &modules_[i]; }
    size_t ModuleCount() const { return modules_.size(); }

    // An active block of a kind made through the dispatch's creator with the set-up data.
    static StrategyBlock* Create(int32_t kind, void* setup, int32_t shapeIndex = 0) {
        StrategyBlock* block = AllocateStrategyBlock();
        if (block == nullptr) return nullptr;
        block->ShapeIndex = shapeIndex;
        InitialiseBehaviour(block, kind, setup);
        return block;
    }

    // A moving actor of a kind with a dynamics block and a display block at the point.
    static StrategyBlock* AddActor(int32_t kind, const shell::Vector3& at) {
        StrategyBlock* block = AllocateStrategyBlock();
        if (block == nullptr) return nullptr;
        block->Kind = kind;
        AssignNewSBName(block);
        block->DynPtr = AllocateDynamicsBlock(0);
        block->DisplayPtr = AllocateDisplayBlock();
        block->DisplayPtr->SBptr = block;
        MoveActor(block, at);
        return block;
    }
    static void MoveActor(StrategyBlock* block, const shell::Vector3& at) {
        block->DynPtr->Position = at;
        block->DynPtr->PrevPosition = at;
        block->DisplayPtr->ObWorld = at;
    }

private:
    std::vector<std::unique_ptr<TestShape>> shapes_;
    std::vector<int32_t> shapeNumbers_;
    std::deque<Module> modules_;
    std::deque<MapBlock> mapBlocks_;
    std::deque<std::vector<VisibilityEntry>> lists_;
    std::deque<std::vector<Module*>> aiLists_;
    // One array, as the AI-module table is; reserved so the modules' links stay valid.
    std::vector<AIModule> aiModules_;
    std::vector<Module*> moduleList_;
    uint32_t nextEntryNumber_ = 0;
};

// The world tests' fixture with a world to build: the doors and objects of the world core registered,
// frames of 0.125 s, sounds recorded, and no far locations or saved blocks left from before.
class WorldSceneTest : public WorldTest {
protected:
    static constexpr int32_t kFrameTime = shell::kFixedOne / 8;

    void SetUp() override {
        WorldTest::SetUp();
        ResetScene();
        RegisterWorldObjectKinds();
    }
    void TearDown() override {
        WorldTest::TearDown();
        ResetScene();
    }
    static void ResetScene() {
        render::ResetFrameRender();
        render::ResetViewTransform();
        render::SetMainViewPosition({});
        // A sound system on the headless device, its numbered slots holding stand-ins, so that the
        // objects' sounds get channels and handles.
        sound::StartSoundSystemForTesting();
        sound::SetSoundPlayEnabled(1);
        shell::SetFrameTimeForTesting(kFrameTime);
        npc::ClearFarModuleLocationsForTesting();
        ResetSaveBuffer();
        ResetPolygonWalk();
    }
    // One frame as the game runs it: the behaviours, then the visible modules with near and far.
    static void RunFrame() {
        RunAllBehaviours();
        UpdateVisibleModules();
    }

    TestWorld world;
};

}  // namespace kov::world::test
