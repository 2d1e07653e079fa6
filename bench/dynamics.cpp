// The dynamics step per frame: boxes walking about a level of 30 rooms and 3000 polygons, at 50, 200
// and 800 movers in one run. The baseline is the smallest crowd: the cost per mover should grow by at
// most twice from 50 to 800 movers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "world/engine_shape.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"
#include "shell/shell_test_seam.h"

namespace {

using kov::shell::Vector3;
namespace world = kov::world;

constexpr int kRoomsX = 6;
constexpr int kRoomsZ = 5;
constexpr int32_t kRoomHalf = 4000;
// Y grows downwards, so the floor lies at 0 and the wall tops at -3000.
constexpr int32_t kWallHeight = 3000;
constexpr int32_t kFloorTiles = 8;  // a side: 64 floor quadrilaterals
constexpr int32_t kWallTiles = 3;   // a side: 9 quadrilaterals on each of the 4 walls
constexpr int32_t kMoverHalf = 400;

// One room's shape: the floor and four walls facing in, cut into tiles, 100 polygons.
class RoomShape {
public:
    // Fills the vectors first and only then hands their addresses to shape_. The shape keeps raw
    // pointers into this object's own members, so a RoomShape must not be copied or moved once
    // built.
    RoomShape() {
        const int32_t step = 2 * kRoomHalf / kFloorTiles;
        for (int32_t i = 0; i < kFloorTiles; ++i)
            for (int32_t k = 0; k < kFloorTiles; ++k) {
                const int32_t x0 = -kRoomHalf + i * step, z0 = -kRoomHalf + k * step;
                // The corner order decides which way the normal points. This one gives -y, up into
                // the room, by the same winding as the walls below.
                AddQuad({{x0, 0, z0}, {x0 + step, 0, z0}, {x0 + step, 0, z0 + step}, {x0, 0, z0 + step}});
            }
        // Integer division gives 2666 across and 1000 up, so wall tiles start at -4000, -1334 and
        // 1332 and the last ends at 3998.
        const int32_t across = 2 * kRoomHalf / kWallTiles, up = kWallHeight / kWallTiles;
        for (int32_t i = 0; i < kWallTiles; ++i)
            for (int32_t k = 0; k < kWallTiles; ++k) {
                const int32_t a0 = -kRoomHalf + i * across, a1 = a0 + across;
                const int32_t top = -kWallHeight + k * up, bottom = top + up;
                const int32_t h = kRoomHalf;
                AddQuad({{h, top, a0}, {h, top, a1}, {h, bottom, a1}, {h, bottom, a0}});        // facing -x
                AddQuad({{-h, top, a0}, {-h, bottom, a0}, {-h, bottom, a1}, {-h, top, a1}});    // facing +x
                AddQuad({{a0, top, h}, {a0, bottom, h}, {a1, bottom, h}, {a1, top, h}});        // facing -z
                AddQuad({{a0, top, -h}, {a1, top, -h}, {a1, bottom, -h}, {a0, bottom, -h}});    // facing +z
            }
        // Taken only after the last AddQuad, because a growing vector moves its elements and would
        // leave earlier pointers dangling.
        for (world::EnginePolygon& p : polygons_) pointers_.push_back(&p);
        pointCell_ = points_.data();
        normalCell_ = normals_.data();
        shape_.PointCount = static_cast<int32_t>(points_.size());
        shape_.PolygonCount = static_cast<int32_t>(polygons_.size());
        shape_.PointCell = &pointCell_;
        shape_.PolygonNormalCell = &normalCell_;
        shape_.Polygons = pointers_.data();
        shape_.MaxX = shape_.MaxZ = kRoomHalf;
        shape_.MinX = shape_.MinZ = -kRoomHalf;
        shape_.MinY = -kWallHeight;
        // A cautious bound: the farthest corner, at (4000, -3000, 4000), is about 6403 from the
        // origin, inside 8000.
        shape_.Radius = kRoomHalf * 2;
    }
    world::EngineShape* Shape() { return &shape_; }
    int32_t PolygonCount() const { return shape_.PolygonCount; }

private:
    // Expects four corners in winding order. Corners are not shared between quads, so 100 quads
    // make 400 points.
    void AddQuad(const std::vector<Vector3>& quad) {
        world::EnginePolygon p;
        // The offset counts single components, three to a normal: the third quad gets 2 * 3 = 6.
        // It must be read before this quad's normal is pushed.
        p.NormalOffset = static_cast<int32_t>(normals_.size()) * 3;
        for (int i = 0; i < 4; ++i) {
            p.Vertices[i] = static_cast<int32_t>(points_.size());
            points_.push_back(quad[static_cast<size_t>(i)]);
        }
        Vector3 n;
        kov::shell::MakeNormal(quad[0], quad[1], quad[2], n);
        normals_.push_back(n);
        polygons_.push_back(p);
    }
    std::vector<Vector3> points_;
    std::vector<Vector3> normals_;
    std::vector<world::EnginePolygon> polygons_;
    std::vector<world::EnginePolygon*> pointers_;
    Vector3* pointCell_ = nullptr;
    Vector3* normalCell_ = nullptr;
    world::EngineShape shape_;
};

// All rooms draw on the one shape through its slot number and differ only in position. The modules
// point at the maps beside them, so the Level has to stay at one address while the world uses it,
// hence the unique_ptr.
struct Level {
    RoomShape shape;
    int32_t shapeNumber = -1;
    world::MapBlock maps[kRoomsX * kRoomsZ];
    world::Module modules[kRoomsX * kRoomsZ];
};

// Rooms lie in rows of six, 8000 apart, so neighbours touch. Room 8 is column 2, row 1, centred at
// (16000, 0, 8000).
Vector3 RoomCentre(int room) {
    return {(room % kRoomsX) * 2 * kRoomHalf, 0, (room / kRoomsX) * 2 * kRoomHalf};
}

std::unique_ptr<Level> BuildLevel() {
    world::ResetWorldServices();
    // A fixed frame time makes every update simulate the same step, however long the machine
    // really takes.
    kov::shell::SetFrameTimeForTesting(kov::shell::kFixedOne / 8);
    world::InitialiseMainShapeList();
    auto l = std::make_unique<Level>();
    l->shapeNumber = world::AllocateShapeSlot();
    world::SetShapeByIndex(l->shapeNumber, l->shape.Shape());
    for (int r = 0; r < kRoomsX * kRoomsZ; ++r) {
        world::MapBlock& map = l->maps[r];
        map.ShapeIndex = l->shapeNumber;
        map.Position = RoomCentre(r);
        world::Module& m = l->modules[r];
        m.Position = map.Position;
        m.MaxX = m.MaxZ = kRoomHalf;
        m.MinX = m.MinZ = -kRoomHalf;
        m.MinY = -kWallHeight;
        m.MaxY = 1000;
        m.MapBlockPtr = &map;
        // Called last, when the module already has its bounds, position and map block.
        world::CreateModuleDisplayBlock(&m);
    }
    return l;
}

// The world lets go of its blocks and the shape slot before the memory they point into is freed.
// The caller's pointer is null afterwards.
void TearDownLevel(std::unique_ptr<Level>& l) {
    world::DestroyAllStrategyBlocks();
    world::ResetWorldServices();
    world::FreeShapeSlot(l->shapeNumber);
    l.reset();
}

// A box mover standing in a room, on a grid of places so that none starts inside another.
world::StrategyBlock* AddMover(int index) {
    world::StrategyBlock* b = world::AllocateStrategyBlock();
    if (b == nullptr) return nullptr;
    b->Kind = static_cast<int32_t>(world::BehaviourKind::InanimateObject);
    b->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    // The identity matrix in 16.16 fixed point, where 65536 is one.
    b->DynPtr->OrientMat = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    b->DisplayPtr = world::AllocateDisplayBlock();
    b->DisplayPtr->SBptr = b;
    world::DisplayBlock& d = *b->DisplayPtr;
    d.ObMatrix = b->DynPtr->OrientMat;
    // The collision box is set by hand: 800 wide and deep, rising 800 above the mover's position.
    d.ObExtents.MaxX = d.ObExtents.MaxZ = kMoverHalf;
    d.ObExtents.MinX = d.ObExtents.MinZ = -kMoverHalf;
    d.ObExtents.MinY = -2 * kMoverHalf;
    d.ObRadius = 2 * kMoverHalf;
    // Movers are dealt out one to a room before any room gets a second. Index 245 goes to room 5,
    // place 8.
    const int room = index % (kRoomsX * kRoomsZ);
    const int place = index / (kRoomsX * kRoomsZ);
    Vector3 at = RoomCentre(room);
    // Places are 1200 apart, six to a row, leaving 400 between boxes 800 wide. Place 8 is column
    // 2, row 1, so it is offset by (-600, -1800) from the room's centre. The outermost boxes reach
    // 3400, clear of the walls at 4000.
    at.x += -3000 + (place % 6) * 1200;
    at.z += -3000 + (place / 6) * 1200;
    at.y = -25;
    // Both positions are set alike so that the mover does not seem to have travelled from the
    // origin.
    b->DynPtr->Position = b->DynPtr->PrevPosition = at;
    return b;
}

// Each frame every mover is given a new walking velocity, as its behaviour would.
void Steer(const std::vector<world::StrategyBlock*>& movers, uint32_t& seed) {
    // Every pointer must be non-null, so the crowd has to fit the block pools. The vertical
    // velocity is left to the dynamics.
    for (world::StrategyBlock* b : movers) {
        // A linear congruential generator that relies on unsigned wrap-around. Its low bits repeat
        // quickly, so the shift drops eight of them, and the remainder gives -4000 to 4000. From
        // seed 1 the first x velocity is 2116.
        seed = seed * 1103515245u + 12345u;
        b->DynPtr->LinVelocity.x = static_cast<int32_t>((seed >> 8) % 8001) - 4000;
        seed = seed * 1103515245u + 12345u;
        b->DynPtr->LinVelocity.z = static_cast<int32_t>((seed >> 8) % 8001) - 4000;
    }
}

// The library may call this several times while it looks for an iteration count, so each call
// builds its own level and tears it down. The seed restarts at 1, which makes the crowd walk the
// same way each time.
void BM_UpdateAllDynamics(benchmark::State& state, int count) {
    std::unique_ptr<Level> l = BuildLevel();
    std::vector<world::StrategyBlock*> movers;
    for (int i = 0; i < count; ++i) movers.push_back(AddMover(i));
    uint32_t seed = 1;
    // Let them settle on the floors first.
    for (int i = 0; i < 8; ++i) {
        Steer(movers, seed);
        world::UpdateAllDynamics();
    }
    for (auto _ : state) {
        Steer(movers, seed);
        world::UpdateAllDynamics();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["polygons"] = l->shape.PolygonCount() * kRoomsX * kRoomsZ;
    TearDownLevel(l);
}

// The display-block pool (750) holds the 30 rooms and every mover: 700 is the largest crowd it allows.
constexpr int kCrowds[] = {50, 200, 700};

// Registration and the lookup of results both take the name from here, so they cannot drift apart.
std::string CrowdName(int count) {
    return "BM_UpdateAllDynamics_" + std::to_string(count);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int count : kCrowds) {
        benchmark::RegisterBenchmark(CrowdName(count).c_str(), BM_UpdateAllDynamics, count)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.5);
    }
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double perMover[std::size(kCrowds)] = {};
    for (size_t i = 0; i < std::size(kCrowds); ++i) {
        const double seconds = reporter.RealSeconds(CrowdName(kCrowds[i]));
        // Microseconds per mover: a frame of 0.0014 s with 700 movers gives 2.
        perMover[i] = seconds * 1e6 / kCrowds[i];
        if (seconds > 0) std::printf("dynamics: %d movers, %.3f us per mover per frame\n", kCrowds[i], perMover[i]);
    }
    // Both ends of the range must have been timed. A run left out by a command-line filter prints
    // no ratio instead of dividing by zero.
    if (perMover[0] > 0 && perMover[2] > 0)
        std::printf("dynamics cost per mover ratio %d/%d: %.3f (target <= 2)\n", kCrowds[2], kCrowds[0],
                    perMover[2] / perMover[0]);
    benchmark::Shutdown();
    return 0;
}
