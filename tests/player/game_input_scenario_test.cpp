// The player on the demo hub moved by keys through the default bindings, frame by frame at 1/30 s: the
// forward and strafe keys, and the menu key that stops the keys.
#include <gtest/gtest.h>

#include "world/game_options.h"
#include "tests/player/player_scenario.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

class GameInputScenarioTest : public test::PlayerScenarioFixture {
protected:
    ~GameInputScenarioTest() override { world::CloseInGameMenu(); }
};

TEST_F(GameInputScenarioTest, TheDefaultKeysMoveTheMarineThroughItsRequests) {
    StartAs(world::kSpeciesMarine);
    const shell::Vector3 start = Position();
    RunTo(10, {});
    EXPECT_EQ(Position(), start);

    // The Up arrow held for a third of a second: forward, to the north (+z), a quarter of a second to full
    // speed (15000 a second).
    RunTo(20, {{10, 20, {shell::KeyUp}}});
    const shell::Vector3 ahead = Position();
    EXPECT_EQ(ahead.x, start.x);
    EXPECT_GT(ahead.z - start.z, 3200);
    EXPECT_LT(ahead.z - start.z, 3500);
    // Let go, it brakes to a stop (48000 a second) and stays.
    RunTo(40, {});
    const shell::Vector3 stopped = Position();
    EXPECT_GT(stopped.z - ahead.z, 1500);
    EXPECT_LT(stopped.z - ahead.z, 2000);
    RunTo(45, {});
    EXPECT_EQ(Position(), stopped);

    // The Right arrow strafes to the east (+x), the facing kept.
    RunTo(55, {{45, 55, {shell::KeyRight}}});
    RunTo(75, {});
    const shell::Vector3 strafed = Position();
    EXPECT_GT(strafed.x - stopped.x, 2000);
    EXPECT_EQ(strafed.z, stopped.z);

    // Escape opens the in-game menu; with it open the forward key moves nothing.
    RunTo(76, {{75, 76, {shell::KeyEscape}}});
    ASSERT_TRUE(world::IsInGameMenuOpen());
    const shell::Vector3 atMenu = Position();
    RunTo(90, {{76, 90, {shell::KeyUp}}});
    EXPECT_EQ(Position(), atMenu);
}

// At a thousand frames a second a whole frame's walk is shorter than the length below which the
// dynamics counts a movement as spent; the player on the floor still walks, as far as at 30 frames.
TEST_F(GameInputScenarioTest, AtAThousandFramesASecondTheMarineStillWalks) {
    StartAs(world::kSpeciesMarine);
    const shell::Vector3 start = Position();
    frameTime_ = 65;  // 1 ms
    RunTo(300, {{0, 300, {shell::KeyUp}}});
    const shell::Vector3 ahead = Position();
    EXPECT_EQ(ahead.x, start.x);
    // A quarter of a second to full speed (15000 a second), then a twentieth of a second at it.
    EXPECT_GT(ahead.z - start.z, 2300);
    EXPECT_LT(ahead.z - start.z, 2900);
}

}  // namespace
}  // namespace kov::player
