// The queen's hangar, played headless: its places come from the level's rooms; she waits in the pit
// until the inner hatch opens, then climbs out by the west wall; out of the pit she walks round its
// open mouth; the open airlock draws the hall's loose things toward the pit, hurts what it holds too
// long and spares the shut locker; her death ends the level at once unless the airlock is open, and
// then once the player shelters in the shut locker; she lines up before the locker's door; and she
// gestures at a player far across the hall after a blow; a saved game keeps the hatches' starts and the
// airlock's timer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "npc/queen.h"
#include "objects/lift_doors.h"
#include "objects/switches.h"
#include "objects/track_objects.h"
#include "player/player_damage.h"
#include "tests/npc/queen_fixture.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/game_options.h"
#include "world/module.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

constexpr shell::Vector3 kInHall{25000, 3999, -20000};
constexpr shell::Vector3 kInLocker{18000, 3999, -31180};

class QueenHangar : public QueenScenario {
protected:
    // The hatches run on tracks; the locker's door is a lift door.
    QueenHangar() {
        objects::RegisterTrackKinds();
        objects::RegisterLiftDoorKinds();
        objects::RegisterSwitchKinds();
    }
    // The game names the level it runs as the command line's -n gives it.
    void SetUp() override {
        world::SetCurrentLevelName("hangar");
        StartQueenLevel("hangar", world::kSpeciesMarine);
    }
    void TearDown() override { world::SetCurrentLevelName(""); }

    // The hatch slid open: its track started, and played to its end.
    void Open(const char* hatch) {
        world::StrategyBlock* door = Named(hatch);
        ASSERT_NE(door, nullptr);
        world::RequestBehaviourState(door, 1, nullptr);
    }
    void Hold(const shell::Vector3& at, int n) {
        for (int i = 0; i < n; ++i) {
            Place(at, 1024);
            Frame();
        }
    }
    // She is set down elsewhere, her foot planted where she now stands.
    void MoveQueenTo(const shell::Vector3& at) {
        queen_->DynPtr->Position = queen_->DynPtr->PrevPosition = at;
        queen_->ContainingModule = world::FindModuleContainingPoint(at, nullptr);
        if (queen_->DisplayPtr != nullptr) queen_->DisplayPtr->ObWorld = at;
        npc::QueenPlantFoot(queen_, q_->PlantedFoot);
    }
    void ShutLocker() {
        world::StrategyBlock* door = Named("locker door");
        ASSERT_NE(door, nullptr);
        world::RequestBehaviourState(door, 0, nullptr);
    }
};

TEST_F(QueenHangar, ThePlacesComeFromTheLevelsRooms) {
    Hold(kInHall, 2);
    const npc::QueenHangarLayout& h = npc::QueenHangar();
    EXPECT_EQ(h.PitMinX, 33882);
    EXPECT_EQ(h.PitMaxX, 45542);
    EXPECT_EQ(h.PitMinZ, -13936);
    EXPECT_EQ(h.PitMaxZ, -6266);
    EXPECT_EQ(h.FloorY, 4000);
    EXPECT_EQ(h.LockerMinX, 17105);
    EXPECT_EQ(h.LockerMaxX, 19279);
    EXPECT_EQ(h.LockerMinZ, -32699);
    EXPECT_EQ(h.LockerMaxZ, -29661);
    EXPECT_TRUE(npc::IsInHangarPit(queen_->DynPtr->Position));
    EXPECT_TRUE(npc::IsInHangarLocker(kInLocker));
    EXPECT_FALSE(npc::IsInHangarLocker(kInHall));
    EXPECT_NE(Named("locker door"), nullptr);
}

TEST_F(QueenHangar, SheWaitsInThePitUntilTheInnerHatchOpensThenClimbsOutByItsWestWall) {
    Hold(kInHall, 60);
    ASSERT_EQ(q_->Activated, 1);
    EXPECT_TRUE(npc::IsInHangarPit(queen_->DynPtr->Position));
    EXPECT_NE(q_->Mode, npc::kQueenLeavingPit);
    Open("a1door");
    Hold(kInHall, 90);
    EXPECT_EQ(npc::QueenObjects().DoorAOpen, 1);
    EXPECT_EQ(npc::QueenObjects().DoorBOpen, 0);
    // She makes for the pit's west wall and climbs it.
    int climbing = -1;
    for (int i = 0; i < 900 && climbing < 0; ++i) {
        Hold(kInHall, 1);
        if (q_->Move == npc::kQueenClimbingOut) climbing = frame_;
    }
    ASSERT_GE(climbing, 0) << "mode " << q_->Mode << " at " << queen_->DynPtr->Position.x << ","
                           << queen_->DynPtr->Position.z;
    EXPECT_EQ(q_->PitExitStarted, 1);
    EXPECT_LT(queen_->DynPtr->Position.x, 33882 + 2800);
    // At the climb's end she stands on the hall's floor west of the pit and turns on the player.
    for (int i = 0; i < 300 && q_->Move == npc::kQueenClimbingOut; ++i) Hold(kInHall, 1);
    EXPECT_NE(q_->Move, npc::kQueenClimbingOut);
    EXPECT_FALSE(npc::IsInHangarPit(queen_->DynPtr->Position));
    EXPECT_LT(queen_->DynPtr->Position.y, 4000 + 100);
    EXPECT_LT(queen_->DynPtr->Position.x, 33882);
    EXPECT_TRUE(queen_->DynPtr->DynFlags & world::kDynGravity);
}

TEST_F(QueenHangar, OutOfThePitSheWalksRoundItsOpenMouth) {
    Hold(kInHall, 2);
    npc::QueenObjects().DoorAOpen = 1;
    struct Case {
        const char* what;
        shell::Vector3 from, goal, detour;
    };
    const Case cases[] = {
        {"from the east", {48000, 3999, -9000}, {28000, 3999, -11000}, {45542, 3999, -6266}},
        {"from the west", {30000, 3999, -12500}, {48000, 3999, -10000}, {33882, 3999, -13936}},
        {"from the south", {36000, 3999, -18000}, {37000, 3999, -3000}, {33882, 3999, -13936}},
        {"from the north", {44000, 3999, -3000}, {43000, 3999, -18000}, {45542, 3999, -6266}},
    };
    for (const Case& c : cases) {
        q_->Mode = npc::kQueenChasing;
        q_->Move = npc::kQueenWalking;
        q_->DetourActive = 0;
        queen_->DynPtr->Position = c.from;
        q_->GoalPoint = c.goal;
        npc::QueenHangarPitDetour(queen_);
        EXPECT_EQ(q_->DetourActive, 1) << c.what;
        EXPECT_EQ(q_->GoalPoint.x, c.detour.x) << c.what;
        EXPECT_EQ(q_->GoalPoint.z, c.detour.z) << c.what;
        EXPECT_EQ(q_->DetourTimer, kOne) << c.what;
    }
    // A way that passes beside the pit is left alone.
    q_->DetourActive = 0;
    queen_->DynPtr->Position = {48000, 3999, -20000};
    q_->GoalPoint = {28000, 3999, -20000};
    npc::QueenHangarPitDetour(queen_);
    EXPECT_EQ(q_->DetourActive, 0);
    EXPECT_EQ(q_->GoalPoint.x, 28000);
}

TEST_F(QueenHangar, TheOpenAirlockDrawsTheHallTowardThePitAndSparesTheShutLocker) {
    Hold(kInHall, 5);
    world::StrategyBlock* crate = Named("QueenAmmo_1");
    ASSERT_NE(crate, nullptr);
    const shell::Vector3 crateAt = crate->DynPtr->Position;
    Open("a1door");
    Open("a3door");
    // The hatches take 2 s to slide open; the timer runs from when both are wide open.
    Hold(kInLocker, 5);
    ShutLocker();
    Hold(kInLocker, 90);
    npc::QueenLevelObjects& o = npc::QueenObjects();
    EXPECT_EQ(o.DoorAOpen, 1);
    EXPECT_EQ(o.DoorBOpen, 1);
    EXPECT_GT(o.AirlockTimer, 0);
    EXPECT_TRUE(npc::QueenLockerShut());
    // The player in the shut locker is neither drawn nor hurt; the crate in the hall is drawn east
    // toward the pit.
    const int32_t health = Player()->Health;
    Hold(kInLocker, 30);
    EXPECT_EQ(Player()->Health, health);
    EXPECT_EQ(Player()->DynPtr->LinImpulse, shell::Vector3{});
    if ((crate = Named("QueenAmmo_1")) != nullptr) {
        EXPECT_GT(crate->DynPtr->Position.x, crateAt.x + 2000);
    }

    // Past 10 s what the airlock holds is hurt; the timer leaps to 30 s and runs on.
    o.AirlockTimer = 10 * kOne + 1;
    Hold(kInHall, 1);
    EXPECT_GE(o.AirlockTimer, 30 * kOne);
    EXPECT_LT(Player()->Health, health);
}

TEST_F(QueenHangar, HerDeathEndsTheLevelAtOnceUnlessTheAirlockIsOpen) {
    Hold(kInHall, 5);
    world::ClearGameFlagBits(world::kGameLevelCompleted);
    player::CauseDamageToObject(queen_, &player::LethalDamageProfile(), kOne, nullptr);
    ASSERT_EQ(q_->Mode, npc::kQueenDead);
    Hold(kInHall, 1);
    EXPECT_TRUE(world::GameFlags() & world::kGameLevelCompleted);
}

TEST_F(QueenHangar, WithTheAirlockOpenHerDeathEndsTheLevelOnceThePlayerIsInTheShutLocker) {
    Hold(kInHall, 5);
    Open("a1door");
    Open("a3door");
    Hold(kInHall, 80);
    ASSERT_EQ(npc::QueenObjects().DoorAOpen & npc::QueenObjects().DoorBOpen, 1);
    world::ClearGameFlagBits(world::kGameLevelCompleted);
    player::CauseDamageToObject(queen_, &player::LethalDamageProfile(), kOne, nullptr);
    ASSERT_EQ(q_->Mode, npc::kQueenDead);
    npc::QueenObjects().AirlockTimer = 0;
    Hold(kInHall, 3);
    EXPECT_FALSE(world::GameFlags() & world::kGameLevelCompleted);
    // In the locker with its door open the level goes on; once it is shut, it ends.
    world::RequestBehaviourState(Named("locker door"), 1, nullptr);
    Hold(kInHall, 60);
    EXPECT_FALSE(npc::QueenLockerShut());
    Hold(kInLocker, 3);
    EXPECT_FALSE(world::GameFlags() & world::kGameLevelCompleted);
    ShutLocker();
    for (int i = 0; i < 120 && !(world::GameFlags() & world::kGameLevelCompleted); ++i) Hold(kInLocker, 1);
    EXPECT_TRUE(npc::QueenLockerShut());
    EXPECT_TRUE(world::GameFlags() & world::kGameLevelCompleted);
}

TEST_F(QueenHangar, WithThePlayerInTheLockerSheLinesUpBeforeItsDoor) {
    Hold(kInHall, 3);
    // Out in the hall, north-east of the locker's door, chasing him as he runs in.
    MoveQueenTo({21000, 3999, -27000});
    Hold(kInLocker, 2);
    ASSERT_EQ(npc::QueenObjects().PlayerInLocker, 1);
    q_->Mode = npc::kQueenChasing;
    q_->Move = npc::kQueenStanding;
    q_->DetourActive = 0;
    Hold(kInLocker, 1);
    EXPECT_EQ(q_->DetourActive, 1);
    EXPECT_EQ(q_->GoalPoint.z, (-32699 + -29661) / 2);
}

TEST_F(QueenHangar, AfterAStrikeSheGesturesAtAPlayerFarOffAcrossTheHall) {
    // Out of the pit, on the hall's floor, facing the player across the hall.
    Hold(kInHall, 3);
    q_->FetchWeight = 50;
    MoveQueenTo({30000, 3999, -20000});
    const shell::Vector3 near{26000, 3999, -20000};
    Hold(near, 1);
    q_->Mode = npc::kQueenChasing;
    for (int i = 0; i < 150 && q_->GoalDirLocal.z <= 60000; ++i) Hold(near, 1);
    ASSERT_GT(q_->GoalDirLocal.z, 60000);
    // A blow has just landed; the player is now far off, straight ahead of her.
    q_->SwipeCooldown = kOne / 2;
    q_->Move = npc::kQueenStanding;
    q_->MovePhase = 0;
    const shell::Vector3 far{queen_->DynPtr->Position.x - 15000, 3999, queen_->DynPtr->Position.z};
    Hold(far, 1);
    EXPECT_EQ(q_->Move, npc::kQueenRoaring);
    EXPECT_EQ(q_->SwipeCooldown, 0);
    // The gesture plays on the spot, its foot held, and ends standing.
    const shell::Vector3 at = queen_->DynPtr->Position;
    int gesturing = 0;
    for (; gesturing < 200 && q_->Move == npc::kQueenRoaring; ++gesturing) Hold(far, 1);
    EXPECT_LT(gesturing, 200);
    EXPECT_GT(gesturing, 10);
    EXPECT_LT(std::abs(queen_->DynPtr->Position.x - at.x), 600);
    EXPECT_LT(std::abs(queen_->DynPtr->Position.z - at.z), 600);
}

TEST_F(QueenHangar, ASavedGameBringsBackTheHatchesStartsAndTheAirlocksTimer) {
    Hold(kInHall, 3);
    Open("a1door");
    Open("a3door");
    Hold(kInHall, 80);
    npc::QueenLevelObjects& o = npc::QueenObjects();
    ASSERT_EQ(o.DoorAOpen & o.DoorBOpen, 1);
    const shell::Vector3 startA = o.DoorAStart, startB = o.DoorBStart;
    EXPECT_EQ(startA.z, -10101);
    o.AirlockTimer = 7 * kOne;
    const std::vector<uint8_t> blocks = SaveOf(queen_);
    // Loaded where the hatches stand open, the starts are the saved ones, not where they stand now.
    o.AirlockTimer = 0;
    LoadInto(kQueen, blocks);
    EXPECT_EQ(o.DoorAStart, startA);
    EXPECT_EQ(o.DoorBStart, startB);
    EXPECT_EQ(o.AirlockTimer, 7 * kOne);
    EXPECT_EQ(o.DoorAOpen, 1);
    EXPECT_EQ(o.DoorBOpen, 1);
    // And the airlock goes on from there.
    Hold(kInHall, 1);
    EXPECT_EQ(o.DoorAOpen & o.DoorBOpen, 1);
    EXPECT_GT(o.AirlockTimer, 7 * kOne);
}

}  // namespace
}  // namespace kov::test
