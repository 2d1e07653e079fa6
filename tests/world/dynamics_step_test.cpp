// The dynamics step's rules one at a time: displacements, ordering, gravity, falling, pick-ups, report
// chains, fans, far locations, collision boxes and the services behaviours call.
#include <gtest/gtest.h>

#include "net/net_ghosts.h"
#include "npc/far_locations.h"
#include "objects/fans.h"
#include "objects/particles.h"
#include "objects/trails.h"
#include "player/player_status.h"
#include "tests/world/dynamics_test_support.h"
#include "shell/shell_test_seam.h"
#include "world/game_state.h"

namespace kov::world::test {
namespace {

using shell::Vector3;

// A kind without a box of its own, so SetCollisionBox builds its box from the display block's
// extents that AddMover fills in.
constexpr int32_t kGeneric = static_cast<int32_t>(BehaviourKind::InanimateObject);
// A unit vector in 16.16 fixed point, where 65536 is 1.0; it is negative because y grows
// downwards.
constexpr Vector3 kUp{0, -65536, 0};

// Covers the whole test room at y = 0, so a block resting on it has its box's bottom at about 0.
Face Floor() {
    return FloorFace(0, -kRoomHalf, -kRoomHalf, kRoomHalf, kRoomHalf);
}

class DynamicsStepTest : public DynamicsSceneTest {};

// Template 7 is a pick-up without gravity: its displacement is computed, but it is never moved.
TEST_F(DynamicsStepTest, ALongDisplacementIsCappedAtItsDirectionOverEight) {
    BuildRoom({});
    StrategyBlock* b = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {0, -5000, 0});
    // The frame would give 80000 / 8 = 10000 units, but the cap is the unit direction over eight,
    // 65536 / 8 = 8192, so the excess is lost rather than carried over.
    b->DynPtr->LinVelocity = {80000, 0, 0};  // 10000 units in a frame of 1/8 s
    RunFrames(1);
    EXPECT_EQ(b->DynPtr->DisplacementLength, 8192);
    EXPECT_EQ(b->DynPtr->Displacement, (Vector3{8192, 0, 0}));
    EXPECT_EQ(b->DynPtr->Position, (Vector3{0, -5000, 0}));
}

TEST_F(DynamicsStepTest, ASlowFallOverATinyFrameStillMovesOneUnit) {
    BuildRoom({});
    // A frame time of 1 is 1/65536 s, so 100 units a second comes to far less than one unit.
    // Without the minimum step the fall would round to nothing in each such frame and the block
    // would hang in the air.
    shell::SetFrameTimeForTesting(1);
    StrategyBlock* b = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {0, -5000, 0});
    b->DynPtr->LinVelocity = {0, 100, 0};
    RunFrames(1);
    EXPECT_EQ(b->DynPtr->Displacement, (Vector3{0, 1, 0}));
}

TEST_F(DynamicsStepTest, LongerMovesGoFirstAndAmongEqualsTheEarlierBlock) {
    BuildRoom({});
    StrategyBlock* a = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {0, -5000, 0});
    StrategyBlock* b = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {3000, -5000, 0});
    StrategyBlock* fast = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {6000, -5000, 0});
    StrategyBlock* held = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {9000, -5000, 0});
    // These two get 8000 / 8 = 1000 units each and the fast one 2000, so the sort has one tie to
    // settle and one clear winner.
    a->DynPtr->LinVelocity = b->DynPtr->LinVelocity = {8000, 0, 0};
    fast->DynPtr->LinVelocity = {16000, 0, 0};
    // The held block has no velocity at all, yet it must still come before the longest move.
    held->DynPtr->DynFlags |= kDynHeld;
    RunFrames(1);
    // Checked with an assertion because the lookups below index the movers up to position 3.
    ASSERT_EQ(NumDynamicsMovers(), 4);
    // The last position is processed first.
    EXPECT_EQ(DynamicsMover(3), held);
    // Read from the back, the order is held, fast, a, b: the tie between a and b goes to the block
    // allocated first.
    EXPECT_EQ(DynamicsMover(2), fast);
    EXPECT_EQ(DynamicsMover(1), a);
    EXPECT_EQ(DynamicsMover(0), b);
}

TEST_F(DynamicsStepTest, GravityGainsHalfAsMuchOnTheHalfGravityEnvironment) {
    // The step is the speed gained in a frame of 1/8 s: 25000 / 8 = 3125, and half of that is 1562
    // once the remainder is dropped.
    struct Row {
        int32_t environment;
        int32_t step;
    } rows[] = {{0, 3125}, {kEnvironmentHalfGravity, 1562}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.environment);
        world::GameState().Environment = r.environment;
        TestWorld local;
        BuildRoomIn(local, {});
        StrategyBlock* b = AddMover(kGeneric, 8, {0, -5000, 0});
        RunFrames(1);
        EXPECT_EQ(GravityStep(), r.step);
        // The mover starts at rest with no floor below it, so after a single frame its downward
        // speed is exactly one gravity step.
        EXPECT_EQ(b->DynPtr->LinVelocity.y, r.step);
        ClearRoom();
    }
}

TEST_F(DynamicsStepTest, OnTheTrailsEnvironmentEachMovingVraskLeavesATrailSegmentAFrame) {
    constexpr int32_t kVrask = static_cast<int32_t>(BehaviourKind::VraskNPC);
    // Two frames give two segments for the Vrask. The other rows change one condition each, the
    // kind and then the environment, to show that both are needed.
    struct Row {
        int32_t environment;
        int32_t kind;
        int32_t segments;
    } rows[] = {{kEnvironmentVraskTrails, kVrask, 2}, {kEnvironmentVraskTrails, kGeneric, 0}, {0, kVrask, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.environment << " " << r.kind);
        world::GameState().Environment = r.environment;
        // Segments outlive a row's blocks, so the count has to start from zero again for each row.
        objects::ResetParticleSystem();
        TestWorld local;
        BuildRoomIn(local, {});
        AddMover(r.kind, 8, {0, -5000, 0});
        RunFrames(2);
        EXPECT_EQ(objects::NumTrailSegments(), r.segments);
        ClearRoom();
    }
    world::GameState().Environment = 0;
}

// A Vrask NPC on a ceiling hangs below it: its box runs from its feet downwards, while anything else
// (here a Kurvanth) keeps its standing box above its position whatever its gravity.
TEST_F(DynamicsStepTest, AVraskNPCClingingToACeilingHasItsBoxBelowItsFeet) {
    constexpr int32_t kVrask = static_cast<int32_t>(BehaviourKind::VraskNPC);
    // Only gravity that points up turns the box over. The row with gravity along +x shows that a
    // Vrask on a wall keeps the box above its position.
    struct Row {
        int32_t kind;
        Vector3 gravity;
        int32_t top, bottom;  // of the box, relative to the position
    } rows[] = {{kVrask, {0, -65536, 0}, 0, 2033}, {kVrask, {0, 65536, 0}, -2033, 0},
                {kVrask, {65536, 0, 0}, -2033, 0},
                {static_cast<int32_t>(BehaviourKind::KurvanthNPC), {0, -65536, 0}, -2033, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.gravity.x << "," << r.gravity.y);
        StrategyBlock* b = AddMover(r.kind, 8, {100, -5000, 300});
        b->DynPtr->GravityDirection = r.gravity;
        // AddMover's template may mark the block as pulled towards world down, which would
        // contradict the direction the row has just set.
        b->DynPtr->DynFlags &= ~kDynWorldDownGravity;
        SetCollisionBox(b);
        // Top and bottom are searched over all the corners instead of being read from fixed ones,
        // since a hanging box may swap which corners are the lower ones.
        int32_t top = b->DynPtr->BoxCorners[0].y, bottom = top;
        for (const Vector3& c : b->DynPtr->BoxCorners) top = std::min(top, c.y), bottom = std::max(bottom, c.y);
        EXPECT_EQ(top, -5000 + r.top);
        EXPECT_EQ(bottom, -5000 + r.bottom);
        DestroyAllStrategyBlocks();
    }
}

// One landing and what it must cause. The multiplier matters only when damaged is set; for the
// marine it is 64 times the speed, 20000 * 64 = 1280000.
struct LandingRow {
    const char* name;
    int32_t species;
    int32_t verticalSpeed;  // when the displacement is computed, gravity included
    bool damaged;
    int32_t multiplier;
    int sounds;
};

TEST_F(DynamicsStepTest, ALandingFromHighUpHurtsOrIsHeardByTheSpeedOfTheFall) {
    const LandingRow rows[] = {
        {"a marine at 15100 hears it", world::kSpeciesMarine, 15100, false, 0, 1},
        {"a marine at 20000 is hurt", world::kSpeciesMarine, 20000, true, 1280000, 0},
        {"a Zharkrin at 20000 only hears it", world::kSpeciesZharkrin, 20000, false, 0, 1},
        {"a Vrask feels nothing", world::kSpeciesVrask, 20000, false, 0, 0},
    };
    for (const LandingRow& r : rows) {
        SCOPED_TRACE(r.name);
        world::GameState().Species = r.species;
        TestWorld local;
        BuildRoomIn(local, {Floor()});
        StrategyBlock* player = AddMover(1, DynamicsTemplate::Player, {0, -1000, 0});
        // The reference is the height a fall is measured from: 7000 units above the floor,
        // although the player itself starts only 1000 above it. This makes the landing count as
        // one from high up.
        SetPlayerFallReference(-7000);
        // The frame adds its gravity step of 3125 before it computes the displacement, so that
        // much is taken off first: 15100 is set as 11975. Even this slower fall covers 15100 / 8 =
        // 1887 units, enough to reach the floor within the one frame.
        player->DynPtr->LinVelocity.y = r.verticalSpeed - 3125;
        // Empties the record of sounds, so that the list taken after the frame holds only what
        // this landing played.
        sound::TakeSoundsPlayedForTesting();
        RunFrames(1);
        // Without contact with the floor there is no landing, and the expected absence of damage
        // or sound would prove nothing.
        ASSERT_TRUE(player->DynPtr->DynFlags & kDynOnSurface);
        const std::vector<player::DamageCall> calls = player::TakeDamageCalls();
        ASSERT_EQ(calls.size(), r.damaged ? 1u : 0u);
        if (r.damaged) {
            EXPECT_EQ(calls[0].block, player);
            EXPECT_EQ(calls[0].profileId, 65);
            EXPECT_EQ(calls[0].multiplier, r.multiplier);
            EXPECT_FALSE(calls[0].hasDirection);
        }
        const std::vector<sound::PlayedSound> sounds = sound::TakeSoundsPlayedForTesting();
        ASSERT_EQ(sounds.size(), static_cast<size_t>(r.sounds));
        if (r.sounds) {
            // The sound depends on the species: 166 for species 0 and 167 for the other one that
            // hears its landing.
            EXPECT_EQ(sounds[0], (sound::PlayedSound{r.species == 0 ? 166 : 167, "h"}));
        }
        if (r.species != world::kSpeciesVrask) {
            // Landing moves the reference to the player's new height, so the next fall is measured
            // from there and this one is not counted twice. Nothing is claimed here for the Vrask.
            EXPECT_EQ(PlayerFallReference(), player->DynPtr->Position.y);
        }
        ClearRoom();
    }
}

TEST_F(DynamicsStepTest, ThePlayerHearsOfPickUpsWithinReachThoughTheyNeverMove) {
    BuildRoom({Floor()});
    StrategyBlock* player = AddMover(1, DynamicsTemplate::Player, {0, -25, 0});
    // The player's box ends at x = 450. This pick-up's box starts at 500 and the distant one's at
    // 1500, so only the first is within reach.
    StrategyBlock* nearby = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {1000, -200, 0});
    StrategyBlock* distant = AddMover(kGeneric, DynamicsTemplate::InanimateLight, {2000, -200, 0});
    // This would be 625 units in the frame, which makes the unchanged position below a real check
    // that the pick-up is not moved.
    nearby->DynPtr->LinVelocity = {5000, 0, 0};
    RunFrames(1);
    EXPECT_EQ(nearby->DynPtr->Position, (Vector3{1000, -200, 0}));
    int pickUps = 0;
    for (const CollisionReport* r = player->DynPtr->CollisionReports; r; r = r->NextCollisionReportPtr) {
        EXPECT_NE(r->ObstacleSBPtr, distant);
        // The chain can also hold reports on other obstacles, such as the floor, so those are
        // passed over and only the pick-up's own are counted.
        if (r->ObstacleSBPtr != nearby) continue;
        ++pickUps;
        // The normal is straight up even though the pick-up lies to the player's side.
        EXPECT_EQ(r->ObstacleNormal, kUp);
    }
    EXPECT_EQ(pickUps, 1);
}

TEST_F(DynamicsStepTest, SurfaceFollowingGravityPointsIntoAWallAndHoldsForAQuarterSecond) {
    BuildRoom({WallFacingMinusXFace(3000, -kRoomHalf, kRoomHalf, -kRoomHalf, kRoomHalf)});
    StrategyBlock* b = AddMover(kGeneric, DynamicsTemplate::VraskNPC, {2000, -5000, 0});
    // At 2500 units a frame the box, which reaches 500 ahead of the position, meets the wall at x
    // = 3000 in the first frame. The second frame then turns gravity by the contacts the first one
    // left.
    b->DynPtr->LinVelocity = {20000, 0, 0};
    RunFrames(2);
    ASSERT_NE(b->DynPtr->CollisionReports, nullptr);
    // The wall's normal is -x, so gravity is its opposite, pressing the block against the wall.
    EXPECT_EQ(b->DynPtr->GravityDirection, (Vector3{65536, 0, 0}));
    EXPECT_EQ(b->DynPtr->GravityHoldTime, 16384);
    // Away from the wall: the last contacts still count once, then the gravity holds for two frames of
    // 1/8 s and turns back to world down.
    b->DynPtr->Position = {-10000, -5000, 0};
    // A hold of 16384 is a quarter of a second and each frame takes 8192 off it. The first value
    // is still full because the contacts from before the move renew it once.
    const int32_t holds[] = {16384, 8192, 0};
    for (int32_t hold : holds) {
        // The velocity is cleared before each frame so that the sideways pull does not build up
        // speed and carry the block back towards the wall.
        b->DynPtr->LinVelocity = {};
        RunFrames(1);
        EXPECT_EQ(b->DynPtr->GravityHoldTime, hold);
        // The direction stays even in the frame where the hold reaches 0; it is the next frame
        // that turns it.
        EXPECT_EQ(b->DynPtr->GravityDirection, (Vector3{65536, 0, 0}));
    }
    b->DynPtr->LinVelocity = {};
    RunFrames(1);
    EXPECT_EQ(b->DynPtr->GravityDirection, (Vector3{0, 65536, 0}));
    // Its orientation turns its own down axis towards gravity.
    EXPECT_GT(b->DynPtr->OrientMat.m22, 0);
}

TEST_F(DynamicsStepTest, AFarBlocksReportChainIsEmptiedEveryFrame) {
    BuildRoom({});
    StrategyBlock* b = AddMover(kGeneric, 8, {0, -5000, 0});
    // Puts one report on the chain by hand, so there is something to empty.
    ASSERT_NE(AllocateCollisionReport(b->DynPtr), nullptr);
    // A block without a display block is what counts as far here. The pointer is cleared as well,
    // because it would otherwise be left pointing at a destroyed block.
    DestroyDisplayBlock(b->DisplayPtr);
    b->DisplayPtr = nullptr;
    RunFrames(1);
    EXPECT_EQ(b->DynPtr->CollisionReports, nullptr);
}

TEST_F(DynamicsStepTest, AFrameTimeOfZeroOrBelowMovesNothingAndNeverDivides) {
    // Each kind of mover that could bring in a division gets a block of its own: one on the floor,
    // one in the air, a cube, and one with a mass of zero.
    for (int32_t frameTime : {0, -8192}) {
        SCOPED_TRACE(frameTime);
        shell::SetFrameTimeForTesting(frameTime);
        TestWorld local;
        BuildRoomIn(local, {Floor()});
        // The box reaches 25 below the position, so at y = -25 it starts exactly on the floor.
        StrategyBlock* resting = AddMover(kGeneric, 8, {0, -25, 0});
        StrategyBlock* still = AddMover(kGeneric, 8, {3000, -4000, 0});
        StrategyBlock* cube = AddMover(kGeneric, DynamicsTemplate::BouncingObject, {-3000, -4000, 0});
        cube->DynPtr->DynamicsType = kDynamicsCube;
        StrategyBlock* massless = AddMover(kGeneric, 8, {6000, -4000, 0});
        massless->DynPtr->Mass = 0;
        RunFrames(3);
        // As y grows downwards, this says that the block has not been lifted more than 16 units
        // off the floor.
        EXPECT_GE(Bottom(resting), -16);
        EXPECT_EQ(still->DynPtr->Position.x, 3000);
        EXPECT_EQ(cube->DynPtr->Position.x, -3000);
        ClearRoom();
    }
}

TEST_F(DynamicsStepTest, AFullGatheredListStopsGatheringAndCountsWhatItDropped) {
    std::vector<Face> faces;
    // The faces are identical and lie under the mover, so each of them is a candidate and
    // whichever ones are kept still describe the same floor.
    for (int i = 0; i < kMaxGatheredPolygons + 100; ++i) faces.push_back(FloorFace(0, -2000, -2000, 2000, 2000));
    BuildRoom(faces);
    StrategyBlock* b = AddMover(kGeneric, 8, {0, -25, 0});
    RunFrames(1);
    EXPECT_EQ(GatheredPolygons().count, kMaxGatheredPolygons);
    // At least the 100 faces over the limit must be counted; the exact total is left open.
    EXPECT_GE(GatheredPolygonsDropped(), 100);
    // Despite the dropped polygons the block is still held up: its bottom ends between 16 units
    // above the floor and the floor itself.
    EXPECT_GE(Bottom(b), -16);
    EXPECT_LE(Bottom(b), 0);
}

TEST_F(DynamicsStepTest, TheDisplayBlockStandsOffByTheRadiusAlongTheBlocksOwnDownAxis) {
    StrategyBlock* b = AddMover(kGeneric, 8, {1000, 2000, 3000});
    DYNBLOCK& dyn = *b->DynPtr;
    // For an upright block the radius cancels out: the display position goes up by it and then
    // back down by it along the block's own down axis, which leaves the position unchanged.
    dyn.CollisionRadius = 450;
    dyn.OrientEuler = {1, 2, 3};
    SyncDisplayBlockWithDynamics(b);
    EXPECT_EQ(b->DisplayPtr->ObWorld, (Vector3{1000, 2000, 3000}));
    EXPECT_EQ(b->DisplayPtr->ObAngles, dyn.OrientEuler);
    // Lying on its side: its down axis is world +z.
    dyn.OrientMat = {65536, 0, 0, 0, 0, 65536, 0, -65536, 0};
    // Cleared so that the comparison at the end shows that the sync itself stores the orientation
    // as the previous one.
    dyn.PrevOrientMat = {};
    SyncDisplayBlockWithDynamics(b);
    // Up by the radius, 2000 - 450 = 1550, then along the block's down axis, 3000 + 450 = 3450.
    EXPECT_EQ(b->DisplayPtr->ObWorld, (Vector3{1000, 1550, 3450}));
    EXPECT_EQ(b->DisplayPtr->ObMatrix, dyn.OrientMat);
    EXPECT_EQ(dyn.PrevOrientMat, dyn.OrientMat);
}

TEST_F(DynamicsStepTest, AnAngularVelocityOfAQuarterTurnInAnEighthSecondTurnsAQuarter) {
    DYNBLOCK dyn;
    dyn.OrientMat = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    // A full turn is 4096 angle units, so 8192 a second over 1/8 s is 1024, a quarter turn about
    // y.
    dyn.AngularVelocity = {0, 8192, 0};
    ApplyAngularVelocity(&dyn);
    shell::Matrix3 expected;
    shell::CreateEulerMatrix({0, 1024, 0}, expected);
    // The orientation is compared with the transpose of the Euler matrix, so the two use opposite
    // row and column conventions; leaving this out would expect a turn the other way.
    shell::TransposeMatrix(expected);
    EXPECT_EQ(dyn.OrientMat, expected);
    EXPECT_NEAR(dyn.OrientEuler.y, 1024, 2);
}

TEST_F(DynamicsStepTest, AFanPushesAlongItsAxisByDistanceStrengthTimeAndMass) {
    objects::FanData fanData;
    fanData.PushDirection = kUp;
    // Full strength, 1.0 in 16.16 fixed point; the same field set to 0 at the end must give no
    // push.
    fanData.DamageLevel = 65536;
    StrategyBlock* fan = AddMover(static_cast<int32_t>(BehaviourKind::Fan), DynamicsTemplate::StaticObject, {0, 0, 0});
    // The block only borrows this local object, so the pointer is cleared before the test ends and
    // the object goes out of scope.
    fan->BehaviourData = &fanData;
    fan->DisplayPtr->ObRadius = 500;
    // On the axis the product is 15384 * 4096 / 8 = 7876608, and divided by the mass of 20 it is
    // 393830 with the remainder dropped; it is negative because the fan blows upwards. The reach
    // sideways is 500 + 200 = 700 inclusive, and a mass of 0 gets no push instead of a division by
    // zero.
    struct Row {
        const char* name;
        Vector3 point;
        int32_t mass;
        int32_t gained;         // on y
        bool weakerOffTheAxis;  // the approximate distance grows off the axis: a little less than on it
    } rows[] = {
        // push = ((16384 - 1000) * 4096 * 1.0 * 0.125) / 20
        {"on the axis", {0, -1000, 0}, 20, -393830, false},
        {"just within the fan's radius + 200 of its axis", {700, -1000, 0}, 20, 0, true},
        {"beyond the radius + 200", {701, -1000, 0}, 20, 0, false},
        {"too far away", {0, -16385, 0}, 20, 0, false},
        {"a massless body", {0, -1000, 0}, 0, 0, false},
    };
    for (const Row& r : rows) {
        Vector3 velocity;
        AddFanWindForce(r.point, velocity, r.mass);
        EXPECT_EQ(velocity.x, 0) << r.name;
        EXPECT_EQ(velocity.z, 0) << r.name;
        if (r.weakerOffTheAxis) {
            EXPECT_LT(velocity.y, 0) << r.name;
            EXPECT_GT(velocity.y, -393830) << r.name;
        } else {
            EXPECT_EQ(velocity.y, r.gained) << r.name;
        }
    }
    fanData.DamageLevel = 0;
    Vector3 velocity;
    AddFanWindForce({0, -1000, 0}, velocity, 20);
    EXPECT_EQ(velocity, Vector3{});
    fan->BehaviourData = nullptr;
}

TEST_F(DynamicsStepTest, TheNearestFarLocationIsTheFirstOfTheClosest) {
    Module* m = world.AddModule({10000, 0, 0}, 1000, 1000, 1000);
    AIModule* ai = world.AddAIModule({m});
    world.Finish();
    // A module with no far locations set gives null, so callers must check the result.
    EXPECT_EQ(FindNearestFarLocation(m, {}), nullptr);
    // Locations are relative to the module at x = 10000. From the point at 9000 the first is 1500
    // away and the second 500; the fourth repeats the second to make a tie.
    const Vector3 locations[] = {{500, 0, 0}, {-500, 0, 0}, {0, 0, 900}, {-500, 0, 0}};
    npc::SetFarModuleLocationsForTesting(ai->Number, locations);
    const Vector3* nearest = FindNearestFarLocation(m, {9000, 0, 0});
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(*nearest, (Vector3{-500, 0, 0}));
    // The result points into the table itself, still in module coordinates, and a tie goes to the
    // lower index.
    EXPECT_EQ(nearest, &npc::FarModuleLocationsOf(ai->Number)[1]);
    EXPECT_EQ(FindNearestFarLocation(nullptr, {}), nullptr);
}

TEST_F(DynamicsStepTest, ThePlayerOutsideEveryModuleGoesBackToAFarLocationOfItsModule) {
    Module* m = world.AddModule({0, 0, 0}, 5000, 5000, 5000);
    AIModule* ai = world.AddAIModule({m});
    world.Finish();
    const Vector3 locations[] = {{100, 200, 300}};
    npc::SetFarModuleLocationsForTesting(ai->Number, locations);
    render::SetMainViewPosition({0, 0, 0});
    UpdateVisibleModules();
    // The player will be in no module, so the camera's module is the one left to supply a far
    // location.
    ASSERT_EQ(CameraModule(), m);
    // The module reaches 5000 units from the origin, so y = -9000 is well above it.
    StrategyBlock* player = AddMover(1, DynamicsTemplate::Player, {0, -9000, 0});
    player->DynPtr->DynFlags &= ~(kDynGravity | kDynWorldDownGravity);
    player->DynPtr->LinVelocity = {0, 0, 1000};
    RunFrames(1);
    EXPECT_EQ(player->DynPtr->Position, (Vector3{100, 200, 300}));
    // The previous position is moved too, so the jump does not look like a movement across the
    // space between.
    EXPECT_EQ(player->DynPtr->PrevPosition, (Vector3{100, 200, 300}));
    EXPECT_EQ(player->DynPtr->LinVelocity, Vector3{});
    // The fall reference follows to the new height; kept at the old one, the move from -9000 to
    // 200 would count as a long fall.
    EXPECT_EQ(PlayerFallReference(), 200);
}

// One kind and the box, collision radius and display radius it must get. Species and crouching
// matter to the player rows, the ghost type to the ghosts.
struct BoxRow {
    const char* name;
    int32_t kind;
    int32_t species;
    int32_t ghostType;
    bool crouching;
    Vector3 max, min;  // corners 0 and 7 about a position at the origin
    int32_t radius;
    int32_t obRadius;  // -1: left alone
};

TEST_F(DynamicsStepTest, EachKindGetsItsCollisionBox) {
    const BoxRow rows[] = {
        {"a marine player", 1, 0, 0, false, {450, 0, 450}, {-450, -1950, -450}, 450, -1},
        {"a crouching marine player", 1, 0, 0, true, {450, 0, 450}, {-450, -1200, -450}, 450, -1},
        {"a Vrask player", 1, 2, 0, false, {450, 0, 450}, {-450, -2033, -450}, 450, -1},
        {"a Vrask NPC", 4, 0, 0, false, {450, 0, 450}, {-450, -2033, -450}, 450, 2000},
        {"the queen", 5, 0, 0, false, {1300, 0, 1300}, {-1300, -4000, -1300}, 0, -1},
        {"a faceklemth", 6, 0, 0, false, {300, 0, 300}, {-300, -302, -300}, 300, -1},
        {"a ghost of a Vrask", 40, 0, 3, false, {450, 0, 450}, {-450, -2033, -450}, 450, 700},
        {"a ghost of another type", 40, 0, 9, false, {500, 25, 500}, {-500, -1000, -500}, 0, -1},
        {"a corpse", 57, 0, 0, false, {700, 0, 700}, {-700, -200, -700}, 0, 700},
        {"a Sentinel", 72, 0, 0, false, {700, 0, 700}, {-700, -2684, -700}, 700, -1},
        {"anything else takes its extents, at least 25 each way", kGeneric, 0, 0, false, {500, 25, 500},
         {-500, -1000, -500}, 0, -1},
    };
    for (const BoxRow& r : rows) {
        SCOPED_TRACE(r.name);
        world::GameState().Species = r.species;
        player::GetPlayerStatus().Crouched = r.crouching ? 1 : 0;
        net::NetGhostData ghost;
        ghost.ghostKind = r.ghostType;
        StrategyBlock* b = AddMover(r.kind, 8, {0, 0, 0});
        if (r.kind == 40) b->BehaviourData = &ghost;
        // A marker value: rows that expect -1 show that the display radius is not written.
        b->DisplayPtr->ObRadius = -1;
        // An unlikely starting value, so that the rows expecting 0 show that the radius is really
        // set to 0 and not merely skipped.
        b->DynPtr->CollisionRadius = 12345;
        SetCollisionBox(b);
        EXPECT_EQ(b->DynPtr->BoxCorners[kBoxMaxCorner], r.max);
        EXPECT_EQ(b->DynPtr->BoxCorners[kBoxMinCorner], r.min);
        // Fixes the order of the corners as well: corner 2 differs from the maximum corner in y
        // alone.
        EXPECT_EQ(b->DynPtr->BoxCorners[2], (Vector3{r.max.x, r.min.y, r.max.z}));
        EXPECT_EQ(b->DynPtr->CollisionRadius, r.radius);
        EXPECT_EQ(b->DisplayPtr->ObRadius, r.obRadius);
        // The ghost data is a local of this pass of the loop, so the block must let go of it
        // before it is destroyed.
        b->BehaviourData = nullptr;
        DestroyStrategyBlock(b);
    }
    // Corners follow the position.
    StrategyBlock* b = AddMover(57, 8, {1000, 2000, 3000});
    SetCollisionBox(b);
    EXPECT_EQ(b->DynPtr->BoxCorners[kBoxMaxCorner], (Vector3{1700, 2000, 3700}));
}

TEST_F(DynamicsStepTest, ACrouchedPlayerStandsUpOnlyWhereItsStandingBoxIsClear) {
    // The marine's standing box is 1950 high and its crouching one 1200, so a ceiling at -1500
    // leaves room only to crouch, while one at -3000 clears the Vrask's 2033 too.
    struct Row {
        const char* name;
        int32_t species;
        int32_t ceiling;
        bool standsUp;
    } rows[] = {
        {"a marine under a high ceiling", 0, -3000, true},
        {"a marine under a low ceiling", 0, -1500, false},
        {"a Vrask under a high ceiling", 2, -3000, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        world::GameState().Species = r.species;
        TestWorld local;
        BuildRoomIn(local, {Floor(), CeilingFace(r.ceiling, -kRoomHalf, -kRoomHalf, kRoomHalf, kRoomHalf)});
        StrategyBlock* player = AddMover(1, DynamicsTemplate::Player, {0, -1, 0});
        // The flag for world-down gravity starts cleared, so that finding it set after the frame
        // can only come from standing up.
        player->DynPtr->DynFlags = (player->DynPtr->DynFlags | kDynWantsStandUp) & ~kDynWorldDownGravity;
        player::GetPlayerStatus().Crouched = 1;
        RunFrames(1);
        EXPECT_EQ(player::GetPlayerStatus().Crouched == 0, r.standsUp);
        // Only the Vrask gets the flag back on standing up; the marine's stays clear even where it
        // stands.
        EXPECT_EQ((player->DynPtr->DynFlags & kDynWorldDownGravity) != 0, r.standsUp && r.species == 2);
        ClearRoom();
    }
}

}  // namespace
}  // namespace kov::world::test
