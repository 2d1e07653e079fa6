// The queen at play in the tower's nest: she fetches the loose crate and throws it so that it meets the
// player pacing along the nest's wall; a crate in her way is smashed; a lunge that meets the player
// knocks him back and leaves her recovering; she dodges while a marine holds her in his sights.
#include <gtest/gtest.h>

#include "npc/queen.h"
#include "player/player_status.h"
#include "tests/npc/queen_fixture.h"
#include "world/display_block.h"

namespace kov::test {
namespace {

class QueenAtPlay : public QueenScenario {
protected:
    void SetUp() override {
        QueenScenario::SetUp();
        // The nest's faceklemth is not in these plays.
        Remove(FirstOfKind(static_cast<int32_t>(world::BehaviourKind::Faceklemth)));
    }
    // The player stands at the point every frame while the queen plays n frames; false when the
    // condition came first.
    template <typename Until>
    bool PlayHeld(const shell::Vector3& at, int32_t yaw, int n, Until until) {
        for (int i = 0; i < n; ++i) {
            Place(at, yaw);
            Frame();
            if (until()) return true;
        }
        return false;
    }
    void Wake(const shell::Vector3& at, int32_t yaw = 0) {
        Place(at, yaw);
        Frames(2);
        ASSERT_EQ(q_->Activated, 1);
    }
};

TEST_F(QueenAtPlay, SheFetchesTheLooseCrateAndItsThrowMeetsTheWalkingPlayerWithinThreeSeconds) {
    // The tall crate is taken away: the player has the length of the nest's south wall to himself.
    Remove(Named("nest_crate"));
    world::StrategyBlock* crate = Named("QueenAmmo_nest");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->DynPtr, nullptr);
    // The crate is loose: it falls to the nest's floor and rests there.
    EXPECT_TRUE(crate->DynPtr->DynFlags & world::kDynGravity);
    Wake({15000, -4001, 300}, 1024);
    // Once it has settled on the floor she chooses to fetch it (the weights count against the mode last
    // chosen), picks it up and carries it in her claw.
    EXPECT_TRUE(crate->DynPtr->DynFlags & world::kDynOnSurface);
    q_->ChaseWeight = 50;
    q_->FetchWeight = 1;
    q_->Mode = npc::kQueenChoosing;
    // The player paces to and fro along the nest's south wall, walking forwards east and backwards west.
    std::vector<HeldKeys> pacing;
    for (int k = 0; k < 40; ++k)
        pacing.push_back({frame_ + 16 * k, frame_ + 16 * k + 16, {k % 2 ? shell::KeyDown : shell::KeyUp, shell::KeyLeftShift}});
    Player()->Health = 1000 << 16;
    const int giveUp = frame_ + 600;
    while (q_->Mode != npc::kQueenCarrying && frame_ < giveUp) Frame(pacing);
    ASSERT_EQ(q_->Mode, npc::kQueenCarrying) << "at " << queen_->DynPtr->Position.x << "," << queen_->DynPtr->Position.z;
    EXPECT_TRUE(crate->DynPtr->DynFlags & world::kDynHeld);
    // She throws as soon as he lies well ahead and can be met; the crate is aimed at where his walk
    // takes him.
    shell::Vector3 moving{};
    int32_t health = Player()->Health;
    int32_t swiped = q_->SwipeStruck;
    while (q_->Mode == npc::kQueenCarrying && frame_ < giveUp) {
        moving = Player()->DynPtr->LinVelocity;
        health = Player()->Health;
        swiped = q_->SwipeStruck;
        Frame(pacing);
    }
    ASSERT_EQ(q_->Mode, npc::kQueenChoosing) << "she never threw";
    const int thrown = frame_ - 1;
    EXPECT_NE(moving.x | moving.z, 0) << "the player stood still";
    // Within 3 s (90 frames) the crate strikes him: he is hurt in a frame in which no swipe of hers
    // struck, and the crate is spent (broken on him, or stopped).
    bool struck = false;
    for (bool first = true; !struck && frame_ <= thrown + 90; first = false) {
        if (!first) {
            health = Player()->Health;
            swiped = q_->SwipeStruck;
            Frame(pacing);
        }
        if (Player()->Health == health) continue;
        struck = true;
        EXPECT_FALSE(swiped == 0 && q_->SwipeStruck != 0) << "a swipe, not the crate, struck at frame " << frame_;
        world::StrategyBlock* spent = Named("QueenAmmo_nest");
        if (spent != nullptr) {
            EXPECT_LE(shell::ApproximateMagnitude(spent->DynPtr->LinImpulse), 10000);
        }
    }
    EXPECT_TRUE(struck) << "the player at " << Player()->DynPtr->Position.x << "," << Player()->DynPtr->Position.z;
    EXPECT_LE(frame_ - thrown, 90);
}

TEST_F(QueenAtPlay, ACrateInHerWayIsSmashedNeverWalkedRound) {
    world::StrategyBlock* crate = Named("nest_crate");
    ASSERT_NE(crate, nullptr);
    Wake({15500, -4001, 300}, 0);
    // She walks south at the crate: its face meets her way.
    q_->Mode = npc::kQueenChasing;
    const int32_t crateHealth = crate->Health;
    crate->DynPtr->Position = crate->DynPtr->PrevPosition = {15500, -4000, 1500};
    bool smashed = PlayHeld({15500, -4001, 300}, 0, 200, [&] { return crate->Health < crateHealth; });
    EXPECT_TRUE(smashed);
}

TEST_F(QueenAtPlay, ALungeThatMeetsThePlayerKnocksHimBackAndLeavesHerRecovering) {
    q_->FetchWeight = 50;
    Wake({15500, -4001, 500}, 0);
    ASSERT_TRUE(PlayHeld({15500, -4001, 500}, 0, 150, [&] { return q_->GoalDirLocal.z > 60000; }));
    Player()->Health = 1000 << 16;
    // Facing him, she lunges from where she stands.
    q_->Move = npc::kQueenLunging;
    q_->MovePhase = 0;
    q_->PlantedFoot = 0;
    ASSERT_TRUE(PlayHeld({15500, -4001, 500}, 0, 120, [&] { return q_->Move == npc::kQueenLungeRecovery; }))
        << "move " << q_->Move;
    EXPECT_LT(Player()->Health, 1000 << 16);
    EXPECT_LT(Player()->DynPtr->LinImpulse.y, 0);
    // She stands still while she recovers, then chooses afresh.
    const shell::Vector3 at = queen_->DynPtr->Position;
    int recovering = 0;
    while (q_->Move == npc::kQueenLungeRecovery && recovering < 200) {
        Frame();
        ++recovering;
        EXPECT_EQ(queen_->DynPtr->LinVelocity, shell::Vector3{});
    }
    EXPECT_LT(recovering, 200);
    EXPECT_EQ(queen_->DynPtr->Position.x, at.x);
    EXPECT_EQ(queen_->DynPtr->Position.z, at.z);
    EXPECT_EQ(q_->PlantedFoot, 1);
}

TEST_F(QueenAtPlay, SheDodgesWhileTheMarineAimsAtHerAndGoesOnWhenHeStops) {
    Wake({15500, -4001, 500}, 0);
    q_->Mode = npc::kQueenChasing;
    // A marine's raised weapon pointed at her while she faces him.
    world::GameState().Species = world::kSpeciesMarine;
    player::PlayerStatus& status = player::GetPlayerStatus();
    player::PlayerWeaponSlot& slot = status.WeaponSlot[status.CurrentSlot];
    ASSERT_TRUE(PlayHeld({15500, -4001, 500}, 0, 120, [&] { return q_->GoalDirLocal.z > 60000; }));
    q_->GoalUpToDate = 0;
    npc::QueenUpdateGoal(queen_);
    slot.State = 3;
    slot.SlotFlags = (slot.SlotFlags & ~player::kSlotHeldMask) | player::kSlotHeld;
    EXPECT_TRUE(npc::QueenPlayerAimsAtHer(queen_));
    slot.State = player::kSlotIdle;
    EXPECT_FALSE(npc::QueenPlayerAimsAtHer(queen_));
    // Aimed at long enough, she dodges; the meter runs down once the aim is off, and she goes on.
    q_->AimMeter = kOne / 4;
    q_->Move = npc::kQueenStanding;
    Place({15500, -4001, 500}, 0);
    Frame();
    EXPECT_EQ(q_->Move, npc::kQueenDodging);
    ASSERT_TRUE(PlayHeld({15500, -4001, 500}, 0, 30, [&] { return q_->AimMeter == 0; }));
    EXPECT_NE(q_->Move, npc::kQueenDodging);
    world::GameState().Species = world::kSpeciesZharkrin;
}

}  // namespace
}  // namespace kov::test
