// The demo level's switches, track objects and fans as the game runs them, frame by frame at 1/30 s:
// the marine walks into the deck's trigger box and the deck rises to its end and stops there, comes
// back down at the next visit; the drone's looping track wraps carrying its overshoot; the laboratory's
// link switch opens its door only on the edges of both switches being on; the reactor's switch stops
// and starts the fan.
#include <gtest/gtest.h>

#include <string>

#include "objects/fans.h"
#include "objects/switches.h"
#include "objects/track_controller.h"
#include "objects/track_objects.h"
#include "tests/player/player_scenario.h"
#include "world/behaviour_dispatch.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

class TrackScenario : public PlayerScenarioFixture {
protected:
    TrackScenario() { objects::RegisterTrackKinds(); }

    static world::StrategyBlock* Object(const char* name) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* block = world::ActiveStrategyBlock(i);
            if (block->ObjectName && std::string(block->ObjectName) == name) return block;
        }
        return nullptr;
    }
    // Puts the marine at the point, standing still.
    static void PlaceMarine(const shell::Vector3& at) {
        world::DYNBLOCK* dyn = Player()->DynPtr;
        dyn->Position = dyn->PrevPosition = at;
        dyn->LinVelocity = {};
    }
    void Run(int frames) { RunTo(frame_ + frames, {}); }
};

TEST_F(TrackScenario, TheDeckRisesWhenTheMarineWalksIntoItsBoxAndComesDownAtTheNextVisit) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* deck = Object("deck1");
    world::StrategyBlock* box = Object("switch_deck");
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(objects::GetTrackObjectData(deck), nullptr);
    objects::TrackController& track = *objects::GetTrackObjectData(deck)->Track;
    const shell::Vector3 floor{2800, 0, -2800};
    Run(10);
    EXPECT_EQ(deck->DynPtr->Position, floor) << "the deck waits for its switch";

    PlaceMarine({1200, -1, -3000});
    Run(2);  // the switch presses; the deck, set up before it, hears it the next frame
    EXPECT_EQ(world::GetBehaviourState(box), 1);
    EXPECT_NE(track.Flags & objects::kTrackPlaying, 0u);
    // Two seconds up at 1/30 s a frame, the marine standing in the box all the while: pressed once.
    Run(30);
    EXPECT_LT(deck->DynPtr->Position.y, -500);
    EXPECT_GT(deck->DynPtr->Position.y, -1000);
    Run(40);
    EXPECT_EQ(deck->DynPtr->Position, (shell::Vector3{2800, -1500, -2800}));
    EXPECT_EQ(track.Flags & objects::kTrackPlaying, 0u);
    EXPECT_NE(track.Flags & objects::kTrackReverse, 0u) << "stopped at its end";
    EXPECT_EQ(world::GetBehaviourState(box), 1);

    // Out of the box and in again: the same request starts the deck the way back.
    PlaceMarine({0, -1, 0});
    Run(5);
    PlaceMarine({1200, -1, -3000});
    Run(1);
    EXPECT_EQ(world::GetBehaviourState(box), 0);
    Run(70);
    EXPECT_EQ(deck->DynPtr->Position, floor);
    EXPECT_EQ(track.Flags & (objects::kTrackPlaying | objects::kTrackReverse), 0u);
}

TEST_F(TrackScenario, TheDronesLoopWrapsIntoItsFirstSectionCarryingTheOvershoot) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* drone = Object("drone1");
    ASSERT_NE(drone, nullptr);
    objects::TrackController& track = *objects::GetTrackObjectData(drone)->Track;
    const int32_t lap = 4 * track.Sections[0].Duration;
    // Just past one lap of four 4-second legs.
    const int frames = lap / frameTime_ + 3;
    Run(frames);
    EXPECT_EQ(track.CurrentSection, 0);
    EXPECT_EQ(track.TimeInSection, frames * frameTime_ - lap);
    EXPECT_NE(track.Flags & objects::kTrackPlaying, 0u);
    // Near the first point of the path, just past it towards the second.
    const shell::Vector3 start = track.Sections[0].StartPosition;
    EXPECT_NEAR(drone->DynPtr->Position.x, start.x, 100);
    EXPECT_NEAR(drone->DynPtr->Position.z, start.z, 100);
}

TEST_F(TrackScenario, TheLabsLinkSwitchTellsItsDoorOnlyTheEdgesOfBothSwitchesBeingOn) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* west = Object("switch_w");
    world::StrategyBlock* lab = Object("switch_lab");
    world::StrategyBlock* door = Object("door_s");
    ASSERT_NE(west, nullptr);
    ASSERT_NE(lab, nullptr);
    ASSERT_NE(door, nullptr);
    auto locked = [&] { return static_cast<const world::ProximityDoorData*>(door->BehaviourData)->Locked; };
    ASSERT_EQ(locked(), 0);
    // The player's use: a press of each switch.
    world::RequestBehaviourState(lab, 1, nullptr);
    Run(2);
    EXPECT_EQ(world::GetBehaviourState(lab), 1);
    EXPECT_EQ(objects::GetLinkSwitchData(lab)->AllOn, 0);
    world::RequestBehaviourState(west, 1, nullptr);
    Run(2);
    EXPECT_EQ(objects::GetLinkSwitchData(lab)->AllOn, 1);
    EXPECT_EQ(locked(), 0);
    world::RequestBehaviourState(west, 1, nullptr);
    Run(2);
    EXPECT_EQ(world::GetBehaviourState(west), 0);
    EXPECT_EQ(locked(), 1) << "the off edge";
    world::RequestBehaviourState(west, 1, nullptr);
    Run(2);
    EXPECT_EQ(locked(), 0) << "the on edge again";
}

TEST_F(TrackScenario, TheReactorsSwitchStopsTheFanAndStartsItAgain) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* fan = Object("fan1");
    world::StrategyBlock* button = Object("switch_fan");
    ASSERT_NE(fan, nullptr);
    ASSERT_NE(button, nullptr);
    const objects::FanData* data = objects::GetFanData(fan);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Speed, shell::kFixedOne);
    EXPECT_EQ(fan->DynPtr->Position, (shell::Vector3{0, -3300, -5600}));
    const shell::Matrix3 before = fan->DynPtr->OrientMat;
    Run(5);
    EXPECT_NE(fan->DynPtr->OrientMat, before) << "turning";
    world::RequestBehaviourState(button, 1, nullptr);
    Run(40);
    EXPECT_EQ(data->Speed, 0);
    EXPECT_EQ(data->Track->Flags & objects::kTrackPlaying, 0u);
    const shell::Matrix3 still = fan->DynPtr->OrientMat;
    Run(5);
    EXPECT_EQ(fan->DynPtr->OrientMat, still);
    world::RequestBehaviourState(button, 1, nullptr);
    Run(40);
    EXPECT_EQ(data->Speed, shell::kFixedOne);
    EXPECT_EQ(fan->DynPtr->Position, (shell::Vector3{0, -3300, -5600}));
}

}  // namespace
}  // namespace kov::test
