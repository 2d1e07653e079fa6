// The player's movement from held keys: speeds by species, walking and crouching, the ramp, the turn,
// the jetpack, jumping and the view pitch limits.
#include <algorithm>
#include <cmath>

#include "player/player_scene_services.h"
#include "tests/player/player_test_support.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

class PlayerMovementTest : public PlayerBlockTest {};

struct SpeedRow {
    const char* name;
    int32_t species;
    bool walk;
    bool crouch;
    int32_t forward;
    int32_t turn;
};

TEST_F(PlayerMovementTest, TopSpeedsByWalkCrouchAndSpecies) {
    const SpeedRow rows[] = {
        {"marine running", shell::kSpeciesMarine, false, false, 15000, 2000},
        {"marine walking", shell::kSpeciesMarine, true, false, 7500, 1000},
        {"marine crouched", shell::kSpeciesMarine, false, true, 7500, 1000},
        {"Zharkrin running", shell::kSpeciesZharkrin, false, false, 16000, 2000},
        {"Vrask running", shell::kSpeciesVrask, false, false, 18000, 2000},
        {"Vrask crouched still runs", shell::kSpeciesVrask, false, true, 18000, 2000},
        {"Vrask walking", shell::kSpeciesVrask, true, false, 9000, 1000},
    };
    for (const SpeedRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        world::StrategyBlock* player = MakePlayer(row.species);
        std::vector<int32_t> keys = {shell::KeyW, shell::KeyRight};
        if (row.walk) keys.push_back(shell::KeyLeftShift);
        if (row.crouch) keys.push_back(shell::KeyC);
        for (int i = 0; i < 12; ++i) {
            shell::KeyTable before = shell::KeyDownTable();
            for (int32_t key = 0; key < shell::kGameKeyCodeCount; ++key) {
                const bool down = std::find(keys.begin(), keys.end(), key) != keys.end();
                shell::SetKeyStateForTesting(key, down, down && before[static_cast<size_t>(key)] == 0);
            }
            player->DynPtr->DynFlags |= world::kDynOnSurface;
            PlayerBehaviour(player);
        }
        const PlayerStatus& s = GetPlayerStatus();
        EXPECT_EQ(s.Crouched, row.crouch ? 1 : 0);
        EXPECT_EQ(s.ForwardSpeed, row.forward);
        EXPECT_EQ(s.TurnSpeed, row.turn);
        // Standing, the velocity is the forward speed, level, turned into the world.
        const shell::Vector3& v = player->DynPtr->LinVelocity;
        EXPECT_EQ(v.y, 0);
        EXPECT_NEAR(std::hypot(double(v.x), double(v.z)), row.forward, 20);
        TearDown();
    }
}

TEST_F(PlayerMovementTest, ReversingDropsTheSpeedToZeroThenItGrowsAtFourTimesTheTargetASecond) {
    world::StrategyBlock* player = MakePlayer(shell::kSpeciesMarine);
    RunOnGround(player, 12, {shell::KeyS});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, -15000);
    RunOnGround(player, 1, {shell::KeyW});
    // From 0 in the same frame: 4 x 15000 x 1/30 s.
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, shell::MultiplyFixed(4 * 15000, kFrameTime));
    RunOnGround(player, 7, {shell::KeyW});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, 15000);
    // Let go: it brakes by 48000 a second, never past 0.
    RunOnGround(player, 1, {});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, 15000 - ((kFrameTime * 12000) >> 14));
    RunOnGround(player, 20, {});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, 0);
}

TEST_F(PlayerMovementTest, TurningRightBringsTheFacingRoundToTheEast) {
    world::StrategyBlock* player = MakePlayer(shell::kSpeciesMarine);
    // 2000 a second for half a second: a quarter turn.
    RunOnGround(player, 15, {shell::KeyRight});
    const shell::Matrix3& m = player->DynPtr->OrientMat;
    EXPECT_GT(m.m31, 60000);        // forward points east
    EXPECT_LT(std::abs(m.m33), 4000);
    EXPECT_GT(m.m13, -66000);
    EXPECT_LT(m.m13, -60000);       // the right axis points south
}

TEST_F(PlayerMovementTest, TheJetpackImpulseStopsAtMinusTenThousand) {
    world::StrategyBlock* player = MakePlayer(shell::kSpeciesMarine);
    GetPlayerStatus().StatusFlags |= kPlayerJetpackFitted;
    int32_t previous = 0;
    for (int i = 0; i < 20; ++i) {
        Hold({shell::KeyJ});
        player->DynPtr->DynFlags &= ~world::kDynOnSurface;
        PlayerBehaviour(player);
        const int32_t y = player->DynPtr->LinImpulse.y;
        EXPECT_LE(y, previous);
        EXPECT_GE(y, kJetpackImpulseLimit);
        previous = y;
    }
    EXPECT_EQ(previous, kJetpackImpulseLimit);
    // Without the jetpack fitted the key does nothing.
    SetUp();
    player = MakePlayer(shell::kSpeciesMarine);
    Hold({shell::KeyJ});
    player->DynPtr->DynFlags &= ~world::kDynOnSurface;
    PlayerBehaviour(player);
    EXPECT_EQ(player->DynPtr->LinImpulse.y, 0);
}

TEST_F(PlayerMovementTest, AJumpFromTheFloorPushesAgainstGravity) {
    world::StrategyBlock* player = MakePlayer(shell::kSpeciesMarine);
    world::DYNBLOCK& dyn = *player->DynPtr;
    dyn.GravityDirection = {0, kFixedOne, 0};
    // No floor under the player: no jump.
    RunOnGround(player, 1, {shell::KeySpace});
    EXPECT_EQ(dyn.LinImpulse.y, 0);
    world::CollisionReport floor;
    floor.ObstacleNormal = {0, -kFixedOne, 0};
    dyn.CollisionReports = &floor;
    RunOnGround(player, 1, {shell::KeySpace});
    dyn.CollisionReports = nullptr;
    EXPECT_EQ(dyn.LinImpulse.y, -kPlayerJumpSpeed);
}

struct PitchRow {
    int32_t species;
    int32_t key;
    int32_t pitch;
};

TEST_F(PlayerMovementTest, TheViewPitchStopsAtTheSpeciesLimits) {
    const PitchRow rows[] = {{shell::kSpeciesMarine, shell::KeyPageUp, 3200},
                             {shell::kSpeciesMarine, shell::KeyPageDown, 896},
                             {shell::kSpeciesVrask, shell::KeyPageUp, 3072},
                             {shell::kSpeciesVrask, shell::KeyPageDown, 1024}};
    for (const PitchRow& row : rows) {
        SCOPED_TRACE(row.species * 10 + (row.key == shell::KeyPageUp));
        SetUp();
        world::StrategyBlock* player = MakePlayer(row.species);
        RunOnGround(player, 60, {row.key});  // two seconds: more than a full range
        EXPECT_EQ(PlayerViewPitch(), row.pitch);
        // The centre-view key brings it back level.
        RunOnGround(player, 60, {shell::KeyHome});
        EXPECT_EQ(PlayerViewPitch(), 0);
        TearDown();
    }
}

TEST_F(PlayerMovementTest, HoldModeCrouchStandsUpWhenTheKeyIsReleased) {
    world::StrategyBlock* player = MakePlayer(shell::kSpeciesVrask);
    RunOnGround(player, 3, {shell::KeyC});
    EXPECT_EQ(GetPlayerStatus().Crouched, 1);
    EXPECT_EQ(player->DynPtr->DynFlags & world::kDynWantsStandUp, 0u);
    // Crouched, the Vrask leaves ordinary gravity and clings with its own.
    EXPECT_EQ(player->DynPtr->DynFlags & world::kDynWorldDownGravity, 0u);
    RunOnGround(player, 1, {});
    // The stand-up is asked for; the dynamics decides when there is room.
    EXPECT_NE(player->DynPtr->DynFlags & world::kDynWantsStandUp, 0u);
    EXPECT_EQ(GetPlayerStatus().Crouched, 1);
    EXPECT_NE(player->DynPtr->DynFlags & world::kDynWorldDownGravity, 0u);
}

TEST_F(PlayerMovementTest, TheHeldKeysBecomeTheFramesRequests) {
    MakePlayer(shell::kSpeciesMarine);
    struct Row {
        int32_t key;
        uint32_t bits;
    };
    const Row rows[] = {{shell::KeyW, kRequestForward | kRequestRun},   {shell::KeyS, kRequestBack | kRequestRun},
                        {shell::KeyA, kRequestStrafeLeft | kRequestRun}, {shell::KeyLeftShift, 0},
                        {shell::KeyC, kRequestCrouch | kRequestRun},    {shell::KeySpace, kRequestJump | kRequestRun}};
    for (const Row& row : rows) {
        Hold({row.key});
        ReadPlayerGameInput(nullptr);
        EXPECT_EQ(GetPlayerStatus().RequestFlags, row.bits) << row.key;
        Hold({});
    }
}

}  // namespace
}  // namespace kov::player::test
