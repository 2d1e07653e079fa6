// A small world for the AI-support tests: rooms with walls and a floor, NPC blocks standing in them
// with a heading, cubes for targets, crates and bystanders, and this frame's contacts written by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "objects/inanimate_objects.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "shell/core/maths.h"
#include "tests/world/world_builder.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc::test {

using shell::Vector3;
using world::test::TestShape;

// Which walls a box shape has, and whether it has a floor and a ceiling.
inline constexpr uint32_t kWallPlusX = 1, kWallMinusX = 2, kWallPlusZ = 4, kWallMinusZ = 8, kFloor = 16,
                          kCeiling = 32;
inline constexpr uint32_t kAllWalls = kWallPlusX | kWallMinusX | kWallPlusZ | kWallMinusZ;
inline constexpr uint32_t kClosedBox = kAllWalls | kFloor | kCeiling;

// A box of the faces asked for; the floor is at +halfY (y grows downwards).
inline std::unique_ptr<TestShape> BoxShape(int32_t hx, int32_t hy, int32_t hz, uint32_t faces) {
    std::vector<Vector3> points;
    for (int32_t y : {-hy, hy})
        for (int32_t z : {-hz, hz})
            for (int32_t x : {-hx, hx}) points.push_back({x, y, z});
    constexpr int32_t one = shell::kFixedOne;
    std::vector<TestShape::Polygon> polygons;
    if (faces & kWallPlusX) polygons.push_back({{1, 3, 7, 5}, {-one, 0, 0}});
    if (faces & kWallMinusX) polygons.push_back({{0, 2, 6, 4}, {one, 0, 0}});
    if (faces & kWallPlusZ) polygons.push_back({{2, 3, 7, 6}, {0, 0, -one}});
    if (faces & kWallMinusZ) polygons.push_back({{0, 1, 5, 4}, {0, 0, one}});
    if (faces & kFloor) polygons.push_back({{4, 5, 7, 6}, {0, -one, 0}});
    if (faces & kCeiling) polygons.push_back({{0, 1, 3, 2}, {0, one, 0}});
    return std::make_unique<TestShape>(points, polygons);
}

class NPCWorldTest : public world::test::WorldSceneTest {
protected:
    // A sixteenth of a second.
    static constexpr int32_t kFrame = shell::kFixedOne / 16;

    void SetUp() override {
        WorldSceneTest::SetUp();
        shell::SetFrameTimeForTesting(kFrame);
        player::GetPlayerStatus().StatusFlags |= player::kPlayerAlive;
    }
    void TearDown() override {
        // The crates' data belongs to the fixture.
        for (world::StrategyBlock* b : crateBlocks_) b->BehaviourData = nullptr;
        for (world::Module* m : rooms_) world::RemoveModuleDisplayBlock(m);
        WorldSceneTest::TearDown();
    }

    // A room centred on the position with the faces asked for and its own display block. Call Finish()
    // once the rooms are made.
    world::Module* Room(const Vector3& at, int32_t hx, int32_t hy, int32_t hz, uint32_t faces = kAllWalls | kFloor) {
        world::Module* m = world.AddModule(at, hx, hy, hz, world.AddShape(BoxShape(hx, hy, hz, faces)));
        rooms_.push_back(m);
        return m;
    }
    void Finish() {
        world.Finish();
        for (world::Module* m : rooms_) world::CreateModuleDisplayBlock(m);
    }

    // A block of the kind standing at the point in the module, facing the yaw (0 along +z, 1024 along
    // +x), under plain downward gravity, drawn as a cube of the half size (0: no shape).
    world::StrategyBlock* Npc(int32_t kind, world::Module* room, const Vector3& at, int32_t yaw = 0,
                              int32_t cubeHalf = 0) {
        world::StrategyBlock* b = world::test::TestWorld::AddActor(kind, at);
        b->ContainingModule = room;
        b->DynPtr->DynFlags = world::kDynGravity | world::kDynWorldDownGravity;
        b->DynPtr->DynamicsType = world::kDynamicsBox;
        b->DynPtr->GravityDirection = {0, shell::kFixedOne, 0};
        Face(b, yaw);
        if (cubeHalf > 0) b->DisplayPtr->ObShapeIndex = world.AddShape(BoxShape(cubeHalf, cubeHalf, cubeHalf, kClosedBox));
        return b;
    }
    static void Face(world::StrategyBlock* b, int32_t yaw) {
        b->DynPtr->OrientEuler = {0, yaw & shell::kAngleMask, 0};
        shell::Matrix3 m;
        shell::CreateEulerMatrix(b->DynPtr->OrientEuler, m);
        shell::TransposeMatrix(m);
        b->DynPtr->OrientMat = m;
        b->DisplayPtr->ObMatrix = m;
    }
    // A crate (kind 39) drawn as a cube: breakable unless indestructible, explosive with a kind.
    world::StrategyBlock* Crate(world::Module* room, const Vector3& at, int32_t indestructible = 0,
                                int32_t explosive = 0) {
        world::StrategyBlock* b = Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room, at, 0, 500);
        auto& data = crates_.emplace_back(std::make_unique<objects::InanimateObjectData>());
        data->Indestructible = indestructible;
        data->ExplosiveKind = explosive;
        b->BehaviourData = data.get();
        b->Health = 100 << 16;
        crateBlocks_.push_back(b);
        return b;
    }

    // This frame's contacts of the block: each a partner (null for landscape) and a normal.
    struct Contact {
        world::StrategyBlock* partner = nullptr;
        Vector3 normal;
    };
    static void SetContacts(world::StrategyBlock* b, const std::vector<Contact>& contacts) {
        world::ResetCollisionReports();
        b->DynPtr->CollisionReports = nullptr;
        for (const Contact& c : contacts) {
            world::CollisionReport* r = world::AllocateCollisionReport(b->DynPtr);
            ASSERT_NE(r, nullptr);
            r->ObstacleSBPtr = c.partner;
            r->ObstacleNormal = c.normal;
            r->ObstaclePoint = b->DynPtr->Position;
        }
    }
    static Vector3 Facing(const world::StrategyBlock* b) {
        const shell::Matrix3& m = b->DynPtr->OrientMat;
        return {m.m31, m.m32, m.m33};
    }

    std::vector<world::Module*> rooms_;
    std::vector<std::unique_ptr<objects::InanimateObjectData>> crates_;
    std::vector<world::StrategyBlock*> crateBlocks_;
};

}  // namespace kov::npc::test
