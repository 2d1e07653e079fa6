// Movers in small built worlds: a start state, N frames of the dynamics step, and where they end, whether
// they stand on something and what they were told.
#include <gtest/gtest.h>

#include "tests/world/dynamics_test_support.h"

namespace kov::world::test {
namespace {

using shell::Vector3;

// AddMover takes the behaviour as a plain integer, hence the cast.
constexpr int32_t kGeneric = static_cast<int32_t>(BehaviourKind::InanimateObject);
// Floors and walls reach out to the room's half width, so a mover meets an edge only where a row
// asks for one.
constexpr int32_t kFar = kRoomHalf;

// Both ends are included, so a range such as {0, 0} asks for an exact value.
struct Range {
    int32_t lo;
    int32_t hi;
};

// The table below fills these members by position, so their order must match the rows.
struct ScenarioRow {
    const char* name;
    std::vector<Face> faces;
    int32_t dynamicsTemplate;
    // Cleared after the template has been copied and before the first frame. This lets a row
    // switch off gravity or stepping up while it keeps the rest of the template.
    uint32_t clearFlags;  // template flags taken away
    Vector3 start;
    Vector3 velocity;
    int frames;
    // y grows downwards, so a bottom of {-16, 0} means at most 16 above a floor at 0 and never
    // below it. The box reaches 25 below its position and 500 to each side: started at y = -25 it
    // stands exactly on the floor, and a wall at x = 3000 stops it at 2500 or a little short of
    // that.
    Range x, bottom;  // of Position and of the box's bottom
    bool onSurface;
    bool onLevelSurface;
    // The count is that of the last frame run. It is left at -1 where the number of contacts is
    // not part of what the row is about.
    int reports;  // -1: not checked
};

// Faces take their height first, then the lower x and z and the upper x and z. This one lies at y
// = 0 across the room.
Face Floor() {
    return FloorFace(0, -kFar, -kFar, kFar, kFar);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one DynamicsSceneTest already has.
class DynamicsScenarioTest : public DynamicsSceneTest, public ::testing::WithParamInterface<ScenarioRow> {};

// The room is built before the mover is added, and flags and velocity are set before any frame
// runs. Positions are checked as ranges, because a blocked mover may stop slightly short of the
// surface.
TEST_P(DynamicsScenarioTest, EndsWhereExpected) {
    const ScenarioRow& row = GetParam();
    BuildRoom(row.faces);
    StrategyBlock* mover = AddMover(kGeneric, row.dynamicsTemplate, row.start);
    DYNBLOCK& dyn = *mover->DynPtr;
    dyn.DynFlags &= ~row.clearFlags;
    dyn.LinVelocity = row.velocity;
    RunFrames(row.frames);
    EXPECT_GE(dyn.Position.x, row.x.lo);
    EXPECT_LE(dyn.Position.x, row.x.hi);
    EXPECT_GE(Bottom(mover), row.bottom.lo);
    EXPECT_LE(Bottom(mover), row.bottom.hi);
    // No row has a velocity along z, so any change here would be a sideways push made up by the
    // collision response.
    EXPECT_EQ(dyn.Position.z, row.start.z);
    // The two surface flags are checked apart because a slope sets the first and not the second.
    EXPECT_EQ((dyn.DynFlags & kDynOnSurface) != 0, row.onSurface);
    EXPECT_EQ((dyn.DynFlags & kDynOnLevelSurface) != 0, row.onLevelSurface);
    if (row.reports >= 0) {
        EXPECT_EQ(CountReports(dyn), row.reports);
    }
    // The display block follows the block.
    EXPECT_EQ(mover->DisplayPtr->ObWorld, dyn.Position);
}

// Template 8: a box with gravity that steps up (flags 0xB); template 3: a projectile that stops at its
// first contact and has no gravity.
const ScenarioRow kScenarios[] = {
    {"resting on the floor", {Floor()}, 8, 0, {0, -25, 0}, {}, 1, {0, 0}, {-16, 0}, true, true, 1},
    {"falling onto the floor", {Floor()}, 8, 0, {0, -3000, 0}, {}, 16, {0, 0}, {-16, 0}, true, true, 1},
    {"sliding into a wall", {Floor(), WallFacingMinusXFace(3000, -5000, 0, -kFar, kFar)}, 8, 0, {0, -25, 0},
     {20000, 0, 0}, 10, {2400, 2500}, {-16, 0}, true, true, -1},
    {"thrown at a wall faster than its size each frame",
     {Floor(), WallFacingMinusXFace(3000, -5000, 0, -kFar, kFar)}, 8, 0, {0, -25, 0}, {60000, 0, 0}, 6,
     {2400, 2500}, {-16, 0}, true, true, -1},
    {"climbing a step of 300",
     {Floor(), WallFacingMinusXFace(1500, -300, 0, -kFar, kFar), FloorFace(-300, 1500, -kFar, kFar, kFar)}, 8, 0,
     {0, -25, 0}, {8000, 0, 0}, 8, {2100, 9000}, {-316, -300}, true, true, -1},
    // Resting flush on the floor (no gravity to settle it), so the step is exactly 450 above its bottom.
    {"stopped by a step of 450",
     {Floor(), WallFacingMinusXFace(1500, -450, 0, -kFar, kFar), FloorFace(-450, 1500, -kFar, kFar, kFar)}, 8,
     kDynGravity | kDynWorldDownGravity, {0, -25, 0}, {8000, 0, 0}, 8, {984, 1000}, {0, 0}, false, false, -1},
    {"flush on the floor, a step of 449 is climbed",
     {Floor(), WallFacingMinusXFace(1500, -449, 0, -kFar, kFar), FloorFace(-449, 1500, -kFar, kFar, kFar)}, 8,
     kDynGravity | kDynWorldDownGravity, {0, -25, 0}, {8000, 0, 0}, 8, {2100, 9000}, {-459, -459}, false, false,
     -1},
    {"without the step-up flag a low step stops it",
     {Floor(), WallFacingMinusXFace(1500, -300, 0, -kFar, kFar), FloorFace(-300, 1500, -kFar, kFar, kFar)}, 8,
     kDynStepsUp, {0, -25, 0}, {8000, 0, 0}, 8, {984, 1000}, {-16, 0}, true, true, -1},
    // The box is 1025 high: on the step under a ceiling 1200 above the floor it would stick 135 into it.
    {"under a low ceiling a step of 300 stops it",
     {Floor(), WallFacingMinusXFace(1500, -300, 0, -kFar, kFar), FloorFace(-300, 1500, -kFar, kFar, kFar),
      CeilingFace(-1200, -kFar, -kFar, kFar, kFar)},
     8, 0, {0, -25, 0}, {8000, 0, 0}, 8, {984, 1000}, {-16, 0}, true, true, -1},
    {"under a ceiling with room to spare a step of 300 is climbed",
     {Floor(), WallFacingMinusXFace(1500, -300, 0, -kFar, kFar), FloorFace(-300, 1500, -kFar, kFar, kFar),
      CeilingFace(-1400, -kFar, -kFar, kFar, kFar)},
     8, 0, {0, -25, 0}, {8000, 0, 0}, 8, {2100, 9000}, {-316, -300}, true, true, -1},
    {"on a slope: on a surface, not a level one", {SlopeFace(-kFar, 10000, kFar, -10000, -kFar, kFar)}, 8, 0,
     {0, -600, 0}, {}, 4, {-3000, 0}, {-600, 3000}, true, false, -1},
    {"half sunk in the floor, it moves along it and sinks no further", {Floor()}, 8, 0, {0, 500, 0},
     {8000, 0, 0}, 4, {1000, 4000}, {500, 525}, true, true, -1},
    {"a projectile stops at its first contact", {Floor(), WallFacingMinusXFace(3000, -5000, 0, -kFar, kFar)}, 3, 0,
     {0, -2000, 0}, {40000, 0, 0}, 1, {2400, 2500}, {-1975, -1975}, false, false, 1},
    {"a two-sided wall blocks from its back",
     {Floor(), WallFacingMinusXFace(-3000, -5000, 0, -kFar, kFar, kPolygonTwoSided)}, 8, 0, {0, -25, 0},
     {-20000, 0, 0}, 10, {-2500, -2400}, {-16, 0}, true, true, -1},
    {"a two-sided wall blocks from its front",
     {Floor(), WallFacingMinusXFace(3000, -5000, 0, -kFar, kFar, kPolygonTwoSided)}, 8, 0, {0, -25, 0},
     {20000, 0, 0}, 10, {2400, 2500}, {-16, 0}, true, true, -1},
    {"standing half over the edge of a ledge", {FloorFace(0, -kFar, -kFar, 0, kFar)}, 8, 0, {0, -25, 0}, {}, 8,
     {0, 0}, {-16, 0}, true, true, 1},
    {"standing astride two floor polygons", {FloorFace(0, -kFar, -kFar, 0, kFar), FloorFace(0, 0, -kFar, kFar, kFar)},
     8, 0, {0, -25, 0}, {}, 8, {0, 0}, {-16, 0}, true, true, -1},
    {"a one-sided wall seen from its back does not block",
     {Floor(), WallFacingMinusXFace(-3000, -5000, 0, -kFar, kFar)}, 8, 0, {0, -25, 0}, {-20000, 0, 0}, 4,
     {-8000, -4000}, {-16, 0}, true, true, -1},
};

// Each row becomes a test of its own, so one failing world does not hide the others.
INSTANTIATE_TEST_SUITE_P(Worlds, DynamicsScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<ScenarioRow>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite. Two row names that differ only in
                             // punctuation would become the same name.
                             std::string name;
                             // The character goes to isalnum as unsigned char, since a negative
                             // char value would be undefined behaviour there.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The landscape has no strategy block, so its report carries a null obstacle and is told from an
// object's only by that.
TEST_F(DynamicsSceneTest, AFloorContactReportsTheLandscapeWithTheFloorsNormal) {
    BuildRoom({Floor()});
    StrategyBlock* mover = AddMover(kGeneric, 8, {0, -25, 0});
    RunFrames(1);
    const DYNBLOCK& dyn = *mover->DynPtr;
    ASSERT_EQ(CountReports(dyn), 1);
    EXPECT_EQ(dyn.CollisionReports->ObstacleSBPtr, nullptr);
    // The floor's normal points up, which is negative y, at unit length in 16.16.
    EXPECT_EQ(dyn.CollisionReports->ObstacleNormal, (Vector3{0, -65536, 0}));
    EXPECT_EQ(dyn.CollisionReports->ObstaclePoint, dyn.Position);
    // The contact must leave no downward speed, or gravity would build it up from frame to frame
    // while the box rests.
    EXPECT_LE(dyn.LinVelocity.y, 0);
}

// Both blocks use template 8 and so have the same mass. They reach 500 to each side, which leaves
// a gap from x = 500 to x = 1100 that the mover crosses within the single frame.
TEST_F(DynamicsSceneTest, EqualMassesShareAnEighthOfTheBouncedVelocity) {
    BuildRoom({Floor()});
    StrategyBlock* mover = AddMover(kGeneric, 8, {0, -3000, 0});
    StrategyBlock* obstacle = AddMover(kGeneric, 8, {1600, -3000, 0});
    // Without gravity both stay at y = -3000 and no fall speed mixes into the velocities compared
    // below.
    for (StrategyBlock* b : {mover, obstacle}) b->DynPtr->DynFlags &= ~(kDynGravity | kDynWorldDownGravity);
    mover->DynPtr->LinVelocity = {8000, 0, 4000};
    RunFrames(1);
    // Head on against the obstacle's -x face the x speed is lost (elasticity 0); the rest is shared.
    EXPECT_EQ(mover->DynPtr->LinVelocity, (Vector3{0, 0, 4000}));
    // An eighth of the mover's remaining z speed: 4000 / 8 = 500. The mover keeps its own 4000 in
    // full, so this is not an exchange that conserves momentum.
    EXPECT_EQ(obstacle->DynPtr->LinVelocity, (Vector3{0, 0, 500}));
    ASSERT_EQ(CountReports(*mover->DynPtr), 1);
    EXPECT_EQ(mover->DynPtr->CollisionReports->ObstacleSBPtr, obstacle);
    // The normal points from the obstacle towards the block that holds the report, so the two
    // reports of one contact carry opposite normals.
    EXPECT_EQ(mover->DynPtr->CollisionReports->ObstacleNormal, (Vector3{-65536, 0, 0}));
    ASSERT_EQ(CountReports(*obstacle->DynPtr), 1);
    EXPECT_EQ(obstacle->DynPtr->CollisionReports->ObstacleSBPtr, mover);
    EXPECT_EQ(obstacle->DynPtr->CollisionReports->ObstacleNormal, (Vector3{65536, 0, 0}));
    // The boxes may touch but must not overlap after the response.
    EXPECT_LE(mover->DynPtr->BoxCorners[kBoxMaxCorner].x, obstacle->DynPtr->BoxCorners[kBoxMinCorner].x);
}

// A platform whose top is 200 above its position, raised by its owner each frame.
class PusherTest : public DynamicsSceneTest {
protected:
    // The shape is a single upward face 200 above the origin, reaching 1000 to each side. The
    // display block is pointed at it after AddMover has set the block up.
    StrategyBlock* AddPlatform(const Vector3& at) {
        const int32_t shape = world.AddShape(ShapeOfFaces({FloorFace(-200, -1000, -1000, 1000, 1000)}));
        StrategyBlock* platform = AddMover(static_cast<int32_t>(BehaviourKind::PlatformLift), DynamicsTemplate::PlatformLift, at, 1000);
        DisplayBlock& d = *platform->DisplayPtr;
        d.ObShapeIndex = shape;
        // The top of the extents has to agree with the face, since y grows downwards and MinY is
        // the upper end.
        d.ObExtents.MinY = -200;
        return platform;
    }
    // The owner moves the platform through Displacement and not through a velocity. A positive
    // amount rises, hence the minus sign.
    static void Rise(StrategyBlock* platform, int32_t by) { platform->DynPtr->Displacement = {0, -by, 0}; }
};

// The platform's top starts at -100 - 200 = -300, and the box at y = -325 has its bottom at -325 +
// 25 = -300, so it stands exactly on it.
TEST_F(PusherTest, ARisingPlatformLiftsWhatStandsOnIt) {
    BuildRoom({Floor()});
    StrategyBlock* platform = AddPlatform({0, -100, 0});
    StrategyBlock* box = AddMover(kGeneric, 8, {0, -325, 0});
    for (int frame = 1; frame <= 5; ++frame) {
        // The displacement is given again before each frame, as an owner would do, so the platform
        // gains 200 per frame.
        Rise(platform, 200);
        RunFrames(1);
        SCOPED_TRACE(frame);
        // The platform travels its full distance with the box on top: -300 after the first frame,
        // -1100 after the fifth.
        EXPECT_EQ(platform->DynPtr->Position.y, -100 - 200 * frame);
        // Lifted clear of the top, then let down onto it again.
        const int32_t top = -300 - 200 * frame;
        EXPECT_LE(Bottom(box), top);
        // The bottom may hang up to 26 above the top, as the box is let down only after the lift.
        // After the first frame that is -526 to -500.
        EXPECT_GE(Bottom(box), top - 26);
    }
    // The pusher and the lifted block were told of each other.
    bool told = false;
    // The box can hold more than one report for the frame, so the whole chain is searched instead
    // of its head alone.
    for (const CollisionReport* r = box->DynPtr->CollisionReports; r; r = r->NextCollisionReportPtr)
        told = told || r->ObstacleSBPtr == platform;
    EXPECT_TRUE(told);
}

TEST_F(PusherTest, ALiftUnderThePlayerAgainstALowCeilingStopsForTheFrame) {
    // The ceiling is 2100 above the platform's top: the player (1950 tall) fits, lifted 210 it would not.
    BuildRoom({Floor(), CeilingFace(-2400, -kFar, -kFar, kFar, kFar)});
    // The top lies at -300, which leaves 2100 - 1950 = 150 above the player's head, less than the
    // 200 asked for.
    StrategyBlock* platform = AddPlatform({0, -100, 0});
    StrategyBlock* player = AddMover(1, DynamicsTemplate::Player, {0, -300, 0});
    Rise(platform, 200);
    RunFrames(1);
    // The move is refused as a whole: the platform does not creep up by the 150 that would still
    // fit.
    EXPECT_EQ(platform->DynPtr->Position.y, -100);
    // The player's upper corner stays at or below the ceiling, so the refused lift has not left it
    // stuck there.
    EXPECT_GE(player->DynPtr->BoxCorners[kBoxMinCorner].y, -2400);
}

// The same room and movers are simulated twice and the stored images compared byte for byte after
// each frame. A result that depended on leftover state, on addresses or on uninitialised memory
// would differ between the runs.
TEST_F(DynamicsSceneTest, TwoRunsWithTheSameInputsGiveTheSameState) {
    struct Start {
        Vector3 at;
        Vector3 velocity;
        int32_t dynamicsTemplate;
    };
    // The mix covers falling boxes, bouncing templates and a projectile, some of them on crossing
    // paths, so that contacts between movers are likely as well as contacts with the room.
    const Start starts[] = {
        {{0, -3000, 0}, {9000, 0, 3000}, 8},       {{-4000, 0, 2000}, {-30000, 0, 500}, 8},
        {{3000, -1000, -3000}, {15000, -20000, 0}, 2}, {{-2000, -4000, -5000}, {0, 0, 70000}, 3},
        {{6000, 0, 6000}, {-12000, 0, -12000}, 8}, {{1000, -500, 1000}, {0, 0, 0}, 7},
    };
    const std::vector<Face> faces = {
        Floor(),
        WallFacingMinusXFace(9000, -6000, 0, -kFar, kFar),
        WallFacingPlusXFace(-9000, -6000, 0, -kFar, kFar),
        WallFacingMinusXFace(-1000, -300, 0, -8000, -1000),
        FloorFace(-300, -1000, -8000, 2000, -1000),
        SlopeFace(2000, 0, 8000, -3000, 4000, 9000),
    };
    // Each run builds its own world and must leave the shared state as it found it, or the second
    // run would start from other conditions than the first.
    auto run = [&](std::vector<std::vector<uint8_t>>& images) {
        TestWorld local;
        BuildRoomIn(local, faces);
        // Movers are added in the same order in both runs, since the images of a frame are
        // compared as one sequence.
        for (const Start& s : starts) AddMover(kGeneric, s.dynamicsTemplate, s.at)->DynPtr->LinVelocity = s.velocity;
        for (int frame = 0; frame < 40; ++frame) {
            UpdateAllDynamics();
            images.push_back(DynamicsImages());
        }
        // The strategy blocks go first, while the world they were built in still exists, and the
        // shared services are reset after them.
        DestroyAllStrategyBlocks();
        ResetAll();
        ResetScene();
        ResetDynamicsServices();
    };
    std::vector<std::vector<uint8_t>> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // All six movers must still have an image in each frame. Without this check two runs that
        // both lost a mover would still compare equal.
        ASSERT_EQ(first[i].size(), std::size(starts) * kDynamicsBlockImageSize);
        // Comparing frame by frame names the first frame at which the runs part, which an end
        // state alone would not show.
        EXPECT_EQ(first[i], second[i]) << "frame " << i;
    }
    // The run did something: the first block moved.
    EXPECT_NE(first.front(), first.back());
}

}  // namespace
}  // namespace kov::world::test
