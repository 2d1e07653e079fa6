// The player's movement from held keys (the default bindings): speeds by species, walking and crouching, the ramp, the turn,
// the jetpack, jumping and the view pitch limits.
#include <algorithm>
#include <cmath>

#include "player/game_input.h"
#include "tests/player/player_test_support.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

// Each test makes a player block, feeds it held keys and steps its behaviour a set number of
// frames, then reads the results from the shared player status or the block's dynamics. Most of
// the steps go through RunOnGround. Other tests hold the keys and call PlayerBehaviour themselves,
// so as to control the surface flag. No dynamics step is called here, so what is checked is the
// speed, impulse or flag asked for, not distance travelled. Tests that cover several cases run the
// set-up again by hand to keep one case's state out of the next.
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
        {"marine running", world::kSpeciesMarine, false, false, 15000, 2000},
        {"marine walking", world::kSpeciesMarine, true, false, 7500, 1000},
        {"marine crouched", world::kSpeciesMarine, false, true, 7500, 1000},
        {"Zharkrin running", world::kSpeciesZharkrin, false, false, 16000, 2000},
        {"Vrask running", world::kSpeciesVrask, false, false, 18000, 2000},
        {"Vrask crouched still runs", world::kSpeciesVrask, false, true, 18000, 2000},
        {"Vrask walking", world::kSpeciesVrask, true, false, 9000, 1000},
    };
    for (const SpeedRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework has already run SetUp once and will run TearDown once more after the body,
        // so both must bear being called twice in a row.
        SetUp();
        world::StrategyBlock* player = MakePlayer(row.species);
        std::vector<int32_t> keys = {shell::KeyUp, shell::KeyNumpad6};
        if (row.walk) keys.push_back(shell::KeyLeftShift);
        if (row.crouch) keys.push_back(shell::KeyRightCtrl);
        // Speed grows by four times its target a second, so the top is reached in a quarter of a
        // second, or 8 frames. Twelve leave a margin.
        for (int i = 0; i < 12; ++i) {
            // A copy taken before the keys are written, so that a key counts as newly pressed in
            // the first frame only and as merely held after that.
            shell::KeyTable before = shell::KeyDownTable();
            for (int32_t key = 0; key < shell::kGameKeyCodeCount; ++key) {
                const bool down = std::find(keys.begin(), keys.end(), key) != keys.end();
                shell::SetKeyStateForTesting(key, down, down && before[static_cast<size_t>(key)] == 0);
            }
            // Set again before each call, as nothing in this loop looks for a floor.
            player->DynPtr->DynFlags |= world::kDynOnSurface;
            PlayerBehaviour(player);
        }
        const PlayerStatus& s = GetPlayerStatus();
        // The crouched state and the speed are separate: a crouched Vrask has Crouched at 1 and
        // still keeps its full 18000, where the marine drops to half.
        EXPECT_EQ(s.Crouched, row.crouch ? 1 : 0);
        EXPECT_EQ(s.ForwardSpeed, row.forward);
        EXPECT_EQ(s.TurnSpeed, row.turn);
        // Standing, the velocity is the forward speed, level, turned into the world.
        const shell::Vector3& v = player->DynPtr->LinVelocity;
        EXPECT_EQ(v.y, 0);
        // The held turn key has swung the heading, so the length of the velocity is compared and
        // not its parts. The 20 allows for rounding in the rotation.
        EXPECT_NEAR(std::hypot(double(v.x), double(v.z)), row.forward, 20);
        TearDown();
    }
}

TEST_F(PlayerMovementTest, ReversingDropsTheSpeedToZeroThenItGrowsAtFourTimesTheTargetASecond) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    RunOnGround(player, 12, {shell::KeyDown});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, -15000);
    RunOnGround(player, 1, {shell::KeyUp});
    // From 0 in the same frame: 4 x 15000 x 1/30 s.
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, shell::MultiplyFixed(4 * 15000, kFrameTime));
    // With the frame above this makes eight of about 2000 each. Seven would reach only about
    // 14000, and the eighth is cut off at 15000.
    RunOnGround(player, 7, {shell::KeyUp});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, 15000);
    // Let go: it brakes by 48000 a second, never past 0.
    RunOnGround(player, 1, {});
    // Shifting 12000 by 14 gives the same as 48000 by 16: about 1600 a frame, so 15000 is gone
    // within ten frames.
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, 15000 - ((kFrameTime * 12000) >> 14));
    RunOnGround(player, 20, {});
    EXPECT_EQ(GetPlayerStatus().ForwardSpeed, 0);
}

TEST_F(PlayerMovementTest, TurningRightBringsTheFacingRoundToTheEast) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    // 2000 a second for half a second: a quarter turn.
    RunOnGround(player, 15, {shell::KeyNumpad6});
    const shell::Matrix3& m = player->DynPtr->OrientMat;
    // Fifteen frames turn about 1000 of the 4096 in a circle, some 88 degrees. The sine is then
    // about 65490 of 65536 and the cosine about 2400, hence the loose bounds.
    EXPECT_GT(m.m31, 60000);        // forward points east
    EXPECT_LT(std::abs(m.m33), 4000);
    EXPECT_GT(m.m13, -66000);
    EXPECT_LT(m.m13, -60000);       // the right axis points south
}

TEST_F(PlayerMovementTest, TheJetpackImpulseStopsAtMinusTenThousand) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    GetPlayerStatus().StatusFlags |= kPlayerJetpackFitted;
    int32_t previous = 0;
    for (int i = 0; i < 20; ++i) {
        Hold({shell::KeyApostrophe});
        // Cleared every frame so that the player counts as airborne throughout the thrust.
        player->DynPtr->DynFlags &= ~world::kDynOnSurface;
        PlayerBehaviour(player);
        const int32_t y = player->DynPtr->LinImpulse.y;
        // Up is negative y, so a growing thrust means a falling value. The limit is checked in
        // each frame too, to catch an overshoot that is later corrected.
        EXPECT_LE(y, previous);
        EXPECT_GE(y, kJetpackImpulseLimit);
        previous = y;
    }
    EXPECT_EQ(previous, kJetpackImpulseLimit);
    // Without the jetpack fitted the key does nothing.
    SetUp();
    player = MakePlayer(world::kSpeciesMarine);
    Hold({shell::KeyApostrophe});
    player->DynPtr->DynFlags &= ~world::kDynOnSurface;
    PlayerBehaviour(player);
    EXPECT_EQ(player->DynPtr->LinImpulse.y, 0);
}

TEST_F(PlayerMovementTest, AJumpFromTheFloorPushesAgainstGravity) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    world::DYNBLOCK& dyn = *player->DynPtr;
    // Gravity points along positive y, so a floor's normal and a jump both have negative y.
    dyn.GravityDirection = {0, kFixedOne, 0};
    // No floor under the player: no jump.
    RunOnGround(player, 1, {shell::KeyRightShift});
    EXPECT_EQ(dyn.LinImpulse.y, 0);
    world::CollisionReport floor;
    floor.ObstacleNormal = {0, -kFixedOne, 0};
    dyn.CollisionReports = &floor;
    RunOnGround(player, 1, {shell::KeyRightShift});
    // The report is a local of this test, so it is unhooked before the block could outlive it.
    dyn.CollisionReports = nullptr;
    // The full jump speed arrives in one frame, not scaled by the frame time.
    EXPECT_EQ(dyn.LinImpulse.y, -kPlayerJumpSpeed);
}

// The expected pitch is an angle that wraps at 4096: 3200 is 896 below level and 3072 is 1024
// below, so the limits lie evenly about 0.
struct PitchRow {
    int32_t species;
    int32_t key;
    int32_t pitch;
};

TEST_F(PlayerMovementTest, TheViewPitchStopsAtTheSpeciesLimits) {
    const PitchRow rows[] = {{world::kSpeciesMarine, shell::KeyQ, 3200},
                             {world::kSpeciesMarine, shell::KeyZ, 896},
                             {world::kSpeciesVrask, shell::KeyQ, 3072},
                             {world::kSpeciesVrask, shell::KeyZ, 1024}};
    for (const PitchRow& row : rows) {
        // The trace number holds both parts of the case: the species times ten, plus 1 for KeyQ or
        // 0 for KeyZ.
        SCOPED_TRACE(row.species * 10 + (row.key == shell::KeyQ));
        SetUp();
        world::StrategyBlock* player = MakePlayer(row.species);
        RunOnGround(player, 60, {row.key});  // two seconds: more than a full range
        EXPECT_EQ(PlayerViewPitch(), row.pitch);
        // The centre-view key brings it back level.
        RunOnGround(player, 60, {shell::KeyA});
        EXPECT_EQ(PlayerViewPitch(), 0);
        TearDown();
    }
}

TEST_F(PlayerMovementTest, HoldModeCrouchStandsUpWhenTheKeyIsReleased) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesVrask);
    RunOnGround(player, 3, {shell::KeyRightCtrl});
    EXPECT_EQ(GetPlayerStatus().Crouched, 1);
    EXPECT_EQ(player->DynPtr->DynFlags & world::kDynWantsStandUp, 0u);
    // Crouched, the Vrask leaves ordinary gravity and clings with its own.
    EXPECT_EQ(player->DynPtr->DynFlags & world::kDynWorldDownGravity, 0u);
    RunOnGround(player, 1, {});
    // The stand-up is asked for; the dynamics decides when there is room.
    EXPECT_NE(player->DynPtr->DynFlags & world::kDynWantsStandUp, 0u);
    // Releasing the key leaves Crouched alone, while ordinary gravity is back in the same frame,
    // before the player has stood up.
    EXPECT_EQ(GetPlayerStatus().Crouched, 1);
    EXPECT_NE(player->DynPtr->DynFlags & world::kDynWorldDownGravity, 0u);
}

TEST_F(PlayerMovementTest, TheHeldKeysBecomeTheFramesRequests) {
    MakePlayer(world::kSpeciesMarine);
    struct Row {
        int32_t key;
        uint32_t bits;
    };
    // Running is the default and Left Shift takes it away, so that row expects no bits at all
    // while the others carry the run bit beside their own.
    const Row rows[] = {{shell::KeyUp, kRequestForward | kRequestRun},   {shell::KeyDown, kRequestBack | kRequestRun},
                        {shell::KeyLeft, kRequestStrafeLeft | kRequestRun}, {shell::KeyLeftShift, 0},
                        {shell::KeyRightCtrl, kRequestCrouch | kRequestRun},    {shell::KeyRightShift, kRequestJump | kRequestRun}};
    for (const Row& row : rows) {
        Hold({row.key});
        ReadPlayerGameInput(nullptr);
        // The whole word is compared, so a stray extra request fails as well as a missing one.
        EXPECT_EQ(GetPlayerStatus().RequestFlags, row.bits) << row.key;
        Hold({});
    }
}

}  // namespace
}  // namespace kov::player::test
