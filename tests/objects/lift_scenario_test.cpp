// The lifts and doors of the demo episode as the game runs them, frame by frame at 1/30 s with the
// game's own frame body: the hub's lift carries the marine from its ground cabin into the ring (the
// level the lift's next station is in) and into the tower, turned by the stations' quarter turns, with
// what the player is and has; the lift door of the gallery reverses for the player in its doorway; the west switch door
// shuts 4 seconds after it opened; the laboratory's platform starts 1.5 s after it is stepped on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "level/current_level.h"
#include "level/environment_names.h"
#include "objects/lift_doors.h"
#include "objects/lifts.h"
#include "objects/switches.h"
#include "objects/platform_lifts.h"
#include "player/player_status.h"
#include "tests/player/player_scenario.h"
#include "world/behaviour_dispatch.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

constexpr int kSecond = 30;

class LiftScenario : public PlayerScenarioFixture {
protected:
    LiftScenario() {
        objects::RegisterLiftKinds();
        objects::RegisterSwitchKinds();
        objects::ResetLifts();
    }
    ~LiftScenario() override { objects::ResetLifts(); }

    // The block of a kind whose record passes the test, or null.
    template <typename Data, typename Pred>
    static world::StrategyBlock* FindKind(int32_t kind, Pred pred) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == kind && b->BehaviourData != nullptr && pred(*static_cast<Data*>(b->BehaviourData))) return b;
        }
        return nullptr;
    }
    static world::StrategyBlock* BoundTo(const char* room) {
        const world::Module* module = FindModule(room);
        return module != nullptr ? world::GetModuleBoundBlock(module) : nullptr;
    }
    void RideFromTheHub(int32_t environment, const char* fileName, const char* cabinName, int32_t turns);
    static void PutPlayer(const shell::Vector3& at) {
        world::DYNBLOCK* dyn = Player()->DynPtr;
        dyn->Position = dyn->PrevPosition = at;
    }
};

// The marine rides the hub's lift from its ground cabin to the station in `environment`, whose cabin
// is the room `cabinName` turned `turns` quarter turns from the hub's; he arrives there as he left.
void LiftScenario::RideFromTheHub(int32_t environment, const char* fileName, const char* cabinName, int32_t turns) {
    StartAs(world::kSpeciesMarine);
    RunTo(2, {});
    const world::Module* cabin = FindModule("lift_a");
    ASSERT_NE(cabin, nullptr);
    // The marine stands in the ground cabin, a little off its middle, hurt, facing north.
    const shell::Vector3 offset{300, 0, -400};
    PutPlayer({cabin->Position.x + offset.x, -1, cabin->Position.z + offset.z});
    RunTo(frame_ + kSecond, {});
    ASSERT_NE(Player(), nullptr);
    Player()->Health = 37 * shell::kFixedOne;
    const shell::Vector3 before = Position();
    const int32_t headingBefore = Player()->DynPtr->OrientEuler.y;
    const world::Module oldCabin = *cabin;

    // The cabin's button for that level calls the lift to its station, a block of this level.
    world::StrategyBlock* there = FindKind<objects::LiftData>(
        17, [environment](const objects::LiftData& d) { return d.Station.Environment == environment; });
    ASSERT_NE(there, nullptr);
    world::RequestBehaviourState(there, 1, nullptr);
    for (int f = 0; f < 10 && world::GameState().Environment == 0; ++f) RunTo(frame_ + 1, {});
    ASSERT_EQ(world::GameState().Environment, environment);
    EXPECT_STREQ(level::EnvironmentNameTable()[static_cast<size_t>(environment)], fileName);

    // There: the player stands in its cabin, the offset and the heading turned.
    const world::Module* arrived = FindModule(cabinName);
    ASSERT_NE(arrived, nullptr);
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->BehaviourData, &player::GetPlayerStatus());
    EXPECT_EQ(Player()->Health, 37 * shell::kFixedOne);
    const shell::Vector3 now = Position();
    const int64_t dx = int64_t{before.x} - oldCabin.Position.x;
    const int64_t dz = int64_t{before.z} - oldCabin.Position.z;
    const int64_t nx = int64_t{now.x} - arrived->Position.x;
    const int64_t nz = int64_t{now.z} - arrived->Position.z;
    if (turns % 2 != 0) {
        // A quarter turn takes (x, z) to (z, -x) or (-z, x).
        EXPECT_NEAR(std::llabs(nx), std::llabs(dz), 2);
        EXPECT_NEAR(std::llabs(nz), std::llabs(dx), 2);
    } else {
        // A half turn to (-x, -z).
        EXPECT_NEAR(nx, -dx, 2);
        EXPECT_NEAR(nz, -dz, 2);
    }
    EXPECT_EQ((Player()->DynPtr->OrientEuler.y - headingBefore) & 4095, (turns * 1024) & 4095);

    // The lift stands at the station there and settles; the marine goes on in that level.
    world::StrategyBlock* station = BoundTo(cabinName);
    ASSERT_NE(station, nullptr);
    const objects::LiftControl* control = static_cast<objects::LiftData*>(station->BehaviourData)->Control;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Current, static_cast<objects::LiftData*>(station->BehaviourData)->Station.StationIndex);
    RunTo(frame_ + 3 * kSecond, {});
    EXPECT_EQ(control->State, objects::kLiftIdle);
    ASSERT_NE(Player(), nullptr);
    EXPECT_TRUE(world::FindModuleContainingPoint(Position(), nullptr) != nullptr);
}

TEST_F(LiftScenario, TheHubsLiftCarriesThePlayerIntoTheRingTurnedAndAsHeWas) {
    RideFromTheHub(1, "GEN2", "ring_lift", 1);
}

TEST_F(LiftScenario, TheHubsLiftCarriesThePlayerIntoTheTowerTurnedRound) {
    RideFromTheHub(2, "GEN3", "tower_lift", 2);
}

// As a person plays it: in the hub's ground cabin, facing the button for the ring on its east wall,
// the operate key pressed once; the lift takes the marine into the ring, where he walks on.
TEST_F(LiftScenario, PressingTheCabinsRingButtonTakesThePlayerIntoTheRing) {
    StartAs(world::kSpeciesMarine);
    RunTo(2, {});
    const world::Module* cabin = FindModule("lift_a");
    ASSERT_NE(cabin, nullptr);
    PutPlayer({cabin->Position.x - 200, -1, 9500});
    Player()->DynPtr->OrientEuler.y = 3072;  // east, at the buttons
    shell::CreateEulerMatrix(Player()->DynPtr->OrientEuler, Player()->DynPtr->OrientMat);
    RunTo(frame_ + kSecond, {});
    ASSERT_EQ(world::GameState().Environment, 0);
    const int pressed = frame_;
    RunTo(frame_ + 1, {{pressed, pressed + 1, {shell::KeySpace}}});
    for (int f = 0; f < 5 * kSecond && world::GameState().Environment == 0; ++f) RunTo(frame_ + 1, {});
    ASSERT_EQ(world::GameState().Environment, 1);
    ASSERT_NE(Player(), nullptr);
    const world::Module* arrived = FindModule("ring_lift");
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(world::FindModuleContainingPoint(Position(), nullptr), arrived);
    // He walks on there, ahead of him as he now faces.
    const shell::Vector3 there = Position();
    RunTo(frame_ + 2 * kSecond, {{frame_, frame_ + 2 * kSecond, {shell::KeyUp}}});
    ASSERT_NE(Player(), nullptr);
    const int64_t dx = int64_t{Position().x} - there.x, dz = int64_t{Position().z} - there.z;
    EXPECT_GT(dx * dx + dz * dz, int64_t{500} * 500);
    EXPECT_NE(world::FindModuleContainingPoint(Position(), nullptr), nullptr);
}

TEST_F(LiftScenario, ADestinationTheNextLevelDoesNotHaveLeavesTheRidersAtItsStart) {
    StartAs(world::kSpeciesMarine);
    RunTo(2, {});
    const world::Module* cabin = FindModule("lift_a");
    PutPlayer({cabin->Position.x, -1, cabin->Position.z});
    RunTo(frame_ + 5, {});
    world::StrategyBlock* ring = FindKind<objects::LiftData>(
        17, [](const objects::LiftData& d) { return d.Station.Environment == 1; });
    ASSERT_NE(ring, nullptr);
    // The ring's station named as something the ring does not have.
    static_cast<objects::LiftData*>(ring->BehaviourData)->Station.StationBlockName.bytes[0] ^= 0x55;
    world::RequestBehaviourState(ring, 1, nullptr);
    for (int f = 0; f < 10 && world::GameState().Environment == 0; ++f) RunTo(frame_ + 1, {});
    ASSERT_EQ(world::GameState().Environment, 1);
    ASSERT_NE(Player(), nullptr);
    const shell::Vector3 start = level::LastLevelLoadReport().start;
    EXPECT_EQ(Player()->DynPtr->PrevPosition.x, start.x);
    EXPECT_EQ(Player()->DynPtr->PrevPosition.z, start.z);
    RunTo(frame_ + kSecond, {});
    ASSERT_NE(Player(), nullptr);
}

TEST_F(LiftScenario, TheGalleryLiftDoorShuttingOnThePlayerOpensAgain) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* door = BoundTo("lift_door");
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->Kind, 13);
    auto& data = *static_cast<objects::LiftDoorData*>(door->BehaviourData);
    world::RequestBehaviourState(door, 1, nullptr);
    RunTo(frame_ + 2 * kSecond, {});
    ASSERT_EQ(data.State, objects::kDoorStateOpen);
    world::RequestBehaviourState(door, 0, nullptr);
    RunTo(frame_ + 2, {});
    ASSERT_EQ(data.State, objects::kDoorStateShutting);
    // The player steps into the doorway.
    const world::Module* doorway = FindModule("lift_door");
    PutPlayer({doorway->Position.x, doorway->Position.y + doorway->MaxY - 1, doorway->Position.z});
    RunTo(frame_ + 1, {});
    EXPECT_EQ(data.State, objects::kDoorStateOpening);
}

TEST_F(LiftScenario, TheWestSwitchDoorShutsFourSecondsAfterItOpened) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* door = BoundTo("door_w");
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->Kind, 14);
    auto& data = *static_cast<objects::SwitchDoorData*>(door->BehaviourData);
    world::RequestBehaviourState(door, 1, nullptr);
    int opened = -1;
    int shutting = -1;
    for (int f = 0; f < 12 * kSecond && shutting < 0; ++f) {
        RunTo(frame_ + 1, {});
        if (opened < 0 && data.State == objects::kDoorStateOpen) opened = frame_;
        if (opened >= 0 && data.State == objects::kDoorStateShutting) shutting = frame_;
    }
    ASSERT_GE(opened, 0);
    ASSERT_GE(shutting, 0);
    EXPECT_NEAR(shutting - opened, 4 * kSecond, 2);
}

TEST_F(LiftScenario, TheLaboratoryPlatformStartsASecondAndAHalfAfterItIsSteppedOn) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* platform = FindKind<objects::PlatformLiftData>(18, [](const auto&) { return true; });
    ASSERT_NE(platform, nullptr);
    auto& data = *static_cast<objects::PlatformLiftData*>(platform->BehaviourData);
    ASSERT_EQ(data.State, objects::kPlatformLiftRest);
    const shell::Vector3 home = platform->DynPtr->Position;
    // On its top, in the middle.
    PutPlayer({home.x, home.y - 250, home.z});
    int waiting = -1;
    int moving = -1;
    for (int f = 0; f < 5 * kSecond && moving < 0; ++f) {
        RunTo(frame_ + 1, {});
        if (waiting < 0 && data.State == objects::kPlatformLiftWait) waiting = frame_;
        if (data.State == objects::kPlatformLiftMovingUp || data.State == objects::kPlatformLiftMovingDown) moving = frame_;
    }
    ASSERT_GE(waiting, 0);
    ASSERT_GE(moving, 0);
    EXPECT_NEAR(moving - waiting, 45, 1);
    EXPECT_EQ(data.State, objects::kPlatformLiftMovingUp);  // it stood at the bottom of its travel
}

}  // namespace
}  // namespace kov::test
