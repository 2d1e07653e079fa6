// Particles against the world: how far they go, what they hit, how they slide on, and whom they hurt.
#include <gtest/gtest.h>

#include "net/net_ghosts.h"
#include "net/session.h"
#include "objects/particles.h"
#include "tests/npc/kind_records.h"
#include "player/player_status.h"
#include "tests/world/dynamics_test_support.h"
#include "world/particle_movement.h"
#include "world/game_state.h"

namespace kov::world::test {
namespace {

using shell::Vector3;

// The floor lies at y = 0 and y grows downwards, so a particle above it has a negative y and its
// upward normal is (0, -65536, 0).
Face Floor() {
    return FloorFace(0, -kRoomHalf, -kRoomHalf, kRoomHalf, kRoomHalf);
}

objects::Particle MakeParticle(int32_t kind, const Vector3& at, const Vector3& velocity) {
    objects::Particle p;
    p.ParticleID = kind;
    p.Position = at;
    p.Velocity = velocity;
    return p;
}

class ParticleTest : public DynamicsSceneTest {};

// Frames are 1/8 s: a velocity of 8 x d moves d units.
TEST_F(ParticleTest, FreeFlightStopsTenShortAndTinyStepsDoNotMove) {
    // A room with no faces gives the particle nothing to meet, so its end position depends on the
    // step length alone.
    BuildRoom({});
    struct Row {
        const char* name;
        Vector3 velocity;
        Vector3 end;
    } rows[] = {
        {"9 units: stays", {72, 0, 0}, {0, -5000, 0}},
        {"100 units: 90", {800, 0, 0}, {90, -5000, 0}},
        {"100 units up: 90", {0, -800, 0}, {0, -5090, 0}},
    };
    // 800 / 8 is a step of 100, and the particle stops 10 before its end, at 90. 72 / 8 is 9,
    // shorter than that gap, so it stays put instead of moving backwards.
    for (const Row& r : rows) {
        objects::Particle p = MakeParticle(5, {0, -5000, 0}, r.velocity);
        // The normal and the 77 are marker values: a move that hits nothing must leave both
        // outputs as the caller set them.
        Vector3 normal{1, 2, 3};
        int32_t module = 77;
        EXPECT_EQ(MoveParticleWithCollision(&p, &normal, &module), 0) << r.name;
        EXPECT_EQ(p.Position, r.end) << r.name;
        EXPECT_EQ(p.Velocity, r.velocity) << r.name;
        EXPECT_EQ(module, 77) << r.name;
        EXPECT_EQ(normal, (Vector3{1, 2, 3})) << r.name;
    }
}

TEST_F(ParticleTest, ASparkHittingTheFloorSlidesOnAlongItAtHalfSpeed) {
    BuildRoom({Floor()});
    // The step is 1250 on each axis, a path at 45 degrees that crosses the 100 units down to the
    // floor after 100 x 1.414 = 141 units.
    objects::Particle p = MakeParticle(5, {0, -100, 0}, {10000, 10000, 0});
    Vector3 normal;
    int32_t module = 77;
    EXPECT_EQ(MoveParticleWithCollision(&p, &normal, &module), 1);
    // A normal of unit length is 65536 in 16.16 fixed point.
    EXPECT_EQ(normal, (Vector3{0, -65536, 0}));
    EXPECT_EQ(module, room->Index);
    // It met the floor 141 units along its path and stopped 10 short.
    EXPECT_EQ(p.Position, (Vector3{92, -8, 0}));
    // The new speed is half of the whole old speed, not of its part along the floor: 10000 on two
    // axes is 14142, and half of that is 7071, now wholly along x.
    EXPECT_EQ(p.Velocity, (Vector3{7071, 0, 0}));
}

// Kind 1 depends on the collision switch, while the kind 5 particles of the other tests meet the
// floor without this test's setting it.
TEST_F(ParticleTest, BloodAndSparksPassPolygonsUnlessTheCollisionSwitchIsOn) {
    BuildRoom({Floor()});
    for (uint32_t collide : {0u, 1u}) {
        objects::SetParticleCollisionSwitch(collide);
        objects::Particle p = MakeParticle(1, {0, -100, 0}, {0, 8000, 0});
        Vector3 normal;
        int32_t module = 77;
        EXPECT_EQ(MoveParticleWithCollision(&p, &normal, &module), static_cast<int32_t>(collide));
        // The step is 1000 units. With the switch off the particle goes 990 of them, from -100
        // through the floor to 890; with it on the floor is 100 away and it stops after 90, at
        // -10.
        EXPECT_EQ(p.Position.y, collide ? -10 : 890);
    }
}

TEST_F(ParticleTest, ADoorModuleCountsAsLandscapeWithoutAModuleIndex) {
    BuildRoom({Floor()});
    ASSERT_NE(room->DisplayPtr, nullptr);
    // Both ends of the morph are the room's own shape, so the geometry stays that of the floor and
    // only the module's standing as a door changes.
    MorphFrame frames[] = {{room->MapBlockPtr->ShapeIndex, room->MapBlockPtr->ShapeIndex}};
    MorphFrameTable table{0, 65536, frames};
    MorphController morph{0, 0, 65536, &table};
    StrategyBlock* door = AllocateStrategyBlock();
    // A strategy block together with a morph controller on the display block is what this test
    // uses to turn the room into a door.
    room->DisplayPtr->SBptr = door;
    room->DisplayPtr->ObMorphCtrl = &morph;
    objects::Particle p = MakeParticle(5, {0, -100, 0}, {0, 8000, 0});
    Vector3 normal;
    int32_t module = 77;
    EXPECT_EQ(MoveParticleWithCollision(&p, &normal, &module), 1);
    // The return value still says that landscape was hit, so a caller must check for -1 before
    // using the module as an index.
    EXPECT_EQ(module, -1);
    // The controller, its table and its frames are locals of this test, so the room must let go of
    // them before they end.
    room->DisplayPtr->SBptr = nullptr;
    room->DisplayPtr->ObMorphCtrl = nullptr;
}

// A static object with two faces the particle meets in turn, the farther one first in its shape: the
// damage goes once, to the object, for the nearer face.
TEST_F(ParticleTest, AParticleHurtsTheNearestThingItHitsOnce) {
    BuildRoom({});
    const int32_t shape = world.AddShape(ShapeOfFaces({WallFacingMinusXFace(400, -500, 500, -500, 500),
                                                       WallFacingMinusXFace(200, -500, 500, -500, 500)}));
    StrategyBlock* crate = AddMover(static_cast<int32_t>(BehaviourKind::InanimateObject), DynamicsTemplate::StaticObject,
                                    {0, -5000, 0});
    // The shape is put on after the mover is made, so the radius is set by hand too; 600 reaches
    // past the farther face at x = 400 on the particle's line.
    crate->DisplayPtr->ObShapeIndex = shape;
    crate->DisplayPtr->ObRadius = 600;
    objects::Particle p = MakeParticle(kParticleKind30, {-500, -5000, 0}, {16000, 0, 0});
    Vector3 normal;
    int32_t module = 77;
    // Hitting an object returns 0, as a miss does. The module output tells them apart here: it
    // becomes -1, where a miss would leave the 77.
    EXPECT_EQ(MoveParticleWithCollision(&p, &normal, &module), 0);
    EXPECT_EQ(module, -1);
    // The step of 2000 would carry the particle through both faces. It meets the one at x = 200
    // first, though that is second in the shape, and stops 10 short.
    EXPECT_EQ(p.Position.x, 190);
    const std::vector<player::DamageCall> calls = player::TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block, crate);
    EXPECT_EQ(calls[0].profileId, 64);
    // 65536 is a multiplier of one in fixed point, so the profile's damage is applied unscaled.
    EXPECT_EQ(calls[0].multiplier, 65536);
    EXPECT_TRUE(calls[0].hasDirection);
}

// One game setup and whether a flame should burn the player in it. The spared rows need a network
// game, the flame setting on, the plain flame kind, and a species that matches the game type.
struct FlameRow {
    const char* name;
    int32_t particleKind;
    bool network;
    int32_t gameType;
    int32_t flameSetting;
    int32_t species;
    bool burned;
};

TEST_F(ParticleTest, FlamesBurnThePlayerUnlessTeamPlaySparesIt) {
    const FlameRow rows[] = {
        {"alone", kParticleFlame, false, 0, 0, world::kSpeciesMarine, true},
        {"a marine in game type 1 with the flame setting on", kParticleFlame, true, 1, 1, world::kSpeciesMarine, false},
        {"a marine in game type 1 with the flame setting off", kParticleFlame, true, 1, 0, world::kSpeciesMarine, true},
        {"a Zharkrin in game type 1", kParticleFlame, true, 1, 1, world::kSpeciesZharkrin, true},
        {"a Zharkrin in game type 4", kParticleFlame, true, 4, 1, world::kSpeciesZharkrin, false},
        {"another flame kind spares no one", kParticleFlameKind18, true, 1, 1, world::kSpeciesMarine, true},
    };
    for (const FlameRow& r : rows) {
        SCOPED_TRACE(r.name);
        world::GameState().NetworkMode = r.network ? world::kNetworkModeHost : world::kNetworkModeSinglePlayer;
        world::GameState().Species = r.species;
        net::GetNetGameSettings().gameType = r.gameType;
        net::GetNetGameSettings().flameSetting = r.flameSetting;
        // 99 marks an igniter that nobody has written since. A burn in a network game replaces it,
        // here with 0, and a burn outside one leaves it.
        player::SetPlayerIgniter(99);
        // Each row has a world of its own, which ends with the loop body, so ClearRoom must run
        // before that.
        TestWorld local;
        BuildRoomIn(local, {Floor()});
        StrategyBlock* player = AddMover(1, DynamicsTemplate::Player, {0, -25, 0});
        RunFrames(1);
        // The frame just run may have left marks on the player, so the timer, the flags and the
        // recorded damage calls are emptied and only the flame can fill them.
        player::GetPlayerStatus().BurnTimer = 0;
        player->DamageFlags = 0;
        player::TakeDamageCalls();
        // The path runs 2000 units along x at y = -800 and so passes over the player's origin at x
        // = 0, 775 units above it.
        objects::Particle p = MakeParticle(r.particleKind, {-1000, -800, 0}, {16000, 0, 0});
        // The normal and module outputs are optional: a caller that has no use for them passes
        // null.
        MoveParticleWithCollision(&p, nullptr, nullptr);
        const std::vector<player::DamageCall> calls = player::TakeDamageCalls();
        ASSERT_EQ(calls.size(), r.burned ? 1u : 0u);
        if (r.burned) {
            EXPECT_EQ(calls[0].profileId, 3);
            EXPECT_EQ(calls[0].multiplier, 163);
            EXPECT_EQ(player->DamageFlags & 1u, 1u);
            EXPECT_EQ(player::GetPlayerStatus().BurnTimer, 20 * 65536);
            EXPECT_EQ(player::PlayerIgniter(), r.network ? 0 : 99);
        } else {
            EXPECT_EQ(player->DamageFlags, 0u);
            EXPECT_EQ(player::GetPlayerStatus().BurnTimer, 0);
        }
        ClearRoom();
    }
}

TEST_F(ParticleTest, FlamesCountOnGhostsAndSpareBlocksWithoutAModel) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    // An unusual id, so that finding it as the Vrask's igniter proves that it came from the local
    // net player.
    net::SetLocalNetPlayerIdForTesting(4242);
    BuildRoom({Floor()});
    net::NetGhostData ghostData;
    ghostData.ghostKind = 9;
    // Only its address matters: it makes ObHModel non-null, which marks a block as having a model.
    // It is no real model and must not be read as one.
    int modelStandIn = 0;
    StrategyBlock* ghost = AddMover(static_cast<int32_t>(BehaviourKind::NetGhost), 8, {0, -25, 0});
    ghost->BehaviourData = &ghostData;
    ghost->DisplayPtr->ObHModel = &modelStandIn;
    StrategyBlock* vrask = AddMover(static_cast<int32_t>(BehaviourKind::VraskNPC), 8, {0, -25, 3000});
    vrask->DisplayPtr->ObHModel = &modelStandIn;
    StrategyBlock* crate = AddMover(static_cast<int32_t>(BehaviourKind::InanimateObject), 8, {0, -25, -3000});
    RunFrames(1);
    player::TakeDamageCalls();
    // The Vrask keeps its igniter in its own record.
    npc::test::KindRecords kinds({4});
    npc::VraskData vraskData;
    vrask->BehaviourData = &vraskData;
    // Strong enough to live through the burn, so its record stays its own.
    vrask->Health = 1000 << 16;
    // The three blocks stand 3000 apart in z, so each flame passes over just one of them.
    for (int32_t z : {0, 3000, -3000}) {
        objects::Particle p = MakeParticle(kParticleFlame, {-1000, -800, z}, {16000, 0, 0});
        MoveParticleWithCollision(&p, nullptr, nullptr);
    }
    // A burn on a ghost is counted in its own data for later and makes no damage call, which is
    // why the Vrask's is the single call below.
    EXPECT_EQ(ghostData.pendingFireDamage, 1);
    EXPECT_EQ(ghost->DamageFlags & 1u, 1u);
    EXPECT_EQ(npc::VraskIgniter(vrask), 4242);
    const std::vector<player::DamageCall> calls = player::TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block, vrask);
    EXPECT_EQ(crate->DamageFlags & 1u, 0u);
    // Both records are locals of this test, so the blocks must drop them before the fixture takes
    // the blocks down.
    ghost->BehaviourData = nullptr;
    vrask->BehaviourData = nullptr;
}

}  // namespace
}  // namespace kov::world::test
