// Small worlds for the dynamics tests: one room module whose shape is a list of faces (floors, walls,
// steps, slopes, ceilings), seen by the camera so that it has its display block, and movers put in it.
// Coordinates are world units with y growing downwards: a floor at y = 0 faces up, (0, -65536, 0).
#pragma once

#include <memory>
#include <vector>

#include "net/net_game_settings.h"
#include "net/player_state_messages.h"
#include "npc/vrask_npc.h"
#include "net/session.h"
#include "objects/particles.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "shell/core/bytes.h"
#include "tests/world/world_builder.h"
#include "world/collision_gather.h"
#include "world/dynamics.h"

namespace kov::world::test {

// One face of a room, its vertices anticlockwise about its outward normal.
struct Face {
    std::vector<shell::Vector3> points;
    uint32_t flags = 0;
};

// A floor (or a step's top) at height y from (x0, z0) to (x1, z1), facing up.
inline Face FloorFace(int32_t y, int32_t x0, int32_t z0, int32_t x1, int32_t z1, uint32_t flags = 0) {
    return {{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}, flags};
}
// A ceiling at height y facing down.
inline Face CeilingFace(int32_t y, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}, 0};
}
// A wall in the plane x = x, from height yTop down to yBottom, facing -x (towards a mover coming from -x).
inline Face WallFacingMinusXFace(int32_t x, int32_t yTop, int32_t yBottom, int32_t z0, int32_t z1,
                                 uint32_t flags = 0) {
    return {{{x, yTop, z0}, {x, yTop, z1}, {x, yBottom, z1}, {x, yBottom, z0}}, flags};
}
// A wall in the plane x = x facing +x.
inline Face WallFacingPlusXFace(int32_t x, int32_t yTop, int32_t yBottom, int32_t z0, int32_t z1) {
    return {{{x, yTop, z0}, {x, yBottom, z0}, {x, yBottom, z1}, {x, yTop, z1}}, 0};
}
// A slope rising from height y0 at x0 to y1 at x1 (y1 < y0 rises towards +x), facing up.
inline Face SlopeFace(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z0, int32_t z1) {
    return {{{x0, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y0, z1}}, 0};
}

// A shape of the faces, each with its own points and its normal made from its first three vertices.
inline std::unique_ptr<TestShape> ShapeOfFaces(const std::vector<Face>& faces) {
    std::vector<shell::Vector3> points;
    std::vector<TestShape::Polygon> polygons;
    for (const Face& f : faces) {
        TestShape::Polygon p;
        for (const shell::Vector3& v : f.points) {
            p.points.push_back(static_cast<int32_t>(points.size()));
            points.push_back(v);
        }
        shell::MakeNormal(f.points[0], f.points[1], f.points[2], p.normal);
        p.flags = f.flags;
        polygons.push_back(p);
    }
    return std::make_unique<TestShape>(std::move(points), std::move(polygons));
}

// Half the size of the test room.
inline constexpr int32_t kRoomHalf = 20000;

class DynamicsSceneTest : public WorldSceneTest {
protected:

    void SetUp() override {
        WorldSceneTest::SetUp();
        ResetDynamicsServices();
    }
    void TearDown() override {
        WorldSceneTest::TearDown();
        ResetDynamicsServices();
    }
    static void ResetDynamicsServices() {
        ResetDynamics();
        player::ResetPlayerDamage();
        player::GetPlayerStatus() = player::PlayerStatus{};
        objects::ResetParticleSystem();
        net::ResetPlayerStateMessages();
        net::SetLocalNetPlayerIdForTesting(0);
        net::GetNetGameSettings() = net::NetGameSettings{};
    }

    // The room at the origin with the faces, 40000 units a side, seen by the camera.
    Module* BuildRoom(const std::vector<Face>& faces) { return BuildRoomIn(world, faces); }
    Module* BuildRoomIn(TestWorld& w, const std::vector<Face>& faces) {
        room = w.AddModule({0, 0, 0}, kRoomHalf, kRoomHalf, kRoomHalf, w.AddShape(ShapeOfFaces(faces)));
        w.Finish();
        render::SetMainViewPosition({0, -1000, 0});
        UpdateVisibleModules();
        return room;
    }

    // Every block destroyed and the room's display block given back, so that a room built in a local
    // world can go out of scope.
    void ClearRoom() {
        DestroyAllStrategyBlocks();
        if (room != nullptr) RemoveModuleDisplayBlock(room);
        room = nullptr;
        // The camera's module of the last visibility pass is a module of the world going away.
        ResetModules();
        ResetDynamics();
    }

    // A moving block of a kind from a template at the point; its display block's extents give kinds
    // without a box row of their own a box of half size `half` above the point, which reaches 25 below
    // it (the least depth of such a box).
    static StrategyBlock* AddMover(int32_t kind, int32_t dynamicsTemplate, const shell::Vector3& at,
                                   int32_t half = 500) {
        StrategyBlock* block = AllocateStrategyBlock();
        if (block == nullptr) return nullptr;
        block->Kind = kind;
        AssignNewSBName(block);
        block->DynPtr = AllocateDynamicsBlock(dynamicsTemplate);
        block->DynPtr->OrientMat = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        block->DisplayPtr = AllocateDisplayBlock();
        block->DisplayPtr->SBptr = block;
        DisplayBlock& d = *block->DisplayPtr;
        d.ObMatrix = block->DynPtr->OrientMat;
        d.ObExtents.MaxX = d.ObExtents.MaxZ = half;
        d.ObExtents.MinX = d.ObExtents.MinZ = -half;
        d.ObExtents.MaxY = 0;
        d.ObExtents.MinY = -2 * half;
        d.ObRadius = 2 * half;
        TestWorld::MoveActor(block, at);
        return block;
    }

    static void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) UpdateAllDynamics();
    }

    static int32_t Bottom(const StrategyBlock* block) { return block->DynPtr->BoxCorners[kBoxMaxCorner].y; }

    static int CountReports(const DYNBLOCK& dyn) {
        int n = 0;
        for (const CollisionReport* r = dyn.CollisionReports; r != nullptr && n <= kMaxCollisionReports;
             r = r->NextCollisionReportPtr)
            ++n;
        return n;
    }

    // Every active dynamics block's stored image, in active-table order.
    static std::vector<uint8_t> DynamicsImages() {
        shell::ByteWriter out;
        for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i) {
            if (const StrategyBlock* b = ActiveStrategyBlock(i); b != nullptr && b->DynPtr != nullptr)
                WriteDynamicsBlockImage(*b->DynPtr, out);
        }
        return out.Take();
    }

    Module* room = nullptr;
};

}  // namespace kov::world::test
