// Each species walks the demo level by an input script played frame by frame: from the start north
// through the door into the store, a jump onto the step across it, a crouch through the low crawlway
// into the nook, damage from a test hazard, death, and the restart at the start.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "level/level_environment.h"
#include "player/player_damage.h"
#include "sound/sound_layer.h"
#include "sound/sound_test_seam.h"
#include "tests/player/player_scenario.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

using shell::kFixedOne;
using shell::Vector3;

struct SpeciesRow {
    const char* name;
    int32_t species;
    int stopWalking;  // the faster species let go of the keys sooner, to stop inside the nook
};

const SpeciesRow kSpecies[] = {{"marine", world::kSpeciesMarine, 53},
                               {"Zharkrin", world::kSpeciesZharkrin, 48},
                               {"Vrask", world::kSpeciesVrask, 44}};

// Walking (Shift) north from the start; a jump at the step; a strafe east along the store's north wall
// to the crawlway; crouched from there on.
std::vector<HeldKeys> WalkScript(int stop) {
    return {{0, stop, {shell::KeyUp, shell::KeyLeftShift}},
            {22, 30, {shell::KeyRightShift}},
            {32, stop, {shell::KeyRight}},
            {40, 200, {shell::KeyRightCtrl}}};
}

// Where the walk stands, frame by frame.
struct Sample {
    int frame;
    Vector3 at;
    bool onSurface;
    int32_t crouched;
};

class PlayerScenarioTest : public PlayerScenarioFixture, public ::testing::WithParamInterface<SpeciesRow> {
protected:
    std::vector<Sample> Walk(int until, const std::vector<HeldKeys>& script) {
        std::vector<Sample> samples;
        while (frame_ < until) {
            RunTo(frame_ + 1, script);
            samples.push_back({frame_, Position(), (Player()->DynPtr->DynFlags & world::kDynOnSurface) != 0,
                               player::GetPlayerStatus().Crouched});
        }
        return samples;
    }
    static std::string Table(const std::vector<Sample>& samples) {
        std::ostringstream out;
        for (const Sample& s : samples)
            out << s.frame << ": " << s.at.x << " " << s.at.y << " " << s.at.z << (s.onSurface ? " on" : " air")
                << (s.crouched ? " crouched" : "") << "\n";
        return out.str();
    }
};

class RoomAcousticsScenario : public PlayerScenarioFixture {
protected:
    ~RoomAcousticsScenario() override { sound::ResetSoundServices(); }
};

// The hall has acoustics of its own (preset 3 at 0.5), the store the level's (preset 2 at 0.6): the
// reverb follows the player through the door.
TEST_F(RoomAcousticsScenario, TheReverbIsTheRoomThePlayerWalksIn) {
    StartAs(world::kSpeciesMarine);
    sound::StartSoundSystemForTesting();
    const std::vector<HeldKeys> script = WalkScript(kSpecies[0].stopWalking);
    RunTo(10, script);
    ASSERT_GT(Position().z, 1000);
    ASSERT_LT(Position().z, 4000);
    EXPECT_EQ(sound::CurrentReverbRow(), 3);
    EXPECT_EQ(sound::CurrentReverbMix(), 0.5f);
    RunTo(30, script);
    ASSERT_GT(Position().z, 4400);
    EXPECT_EQ(sound::CurrentReverbRow(), 2);
    EXPECT_EQ(sound::CurrentReverbMix(), 0.6f);
}

TEST_P(PlayerScenarioTest, WalksThroughTheDoorJumpsCrouchesIsHurtDiesAndRestarts) {
    const SpeciesRow& row = GetParam();
    StartAs(row.species);
    const Vector3 start = level::PlayerStartPosition();
    ASSERT_NE(Player(), nullptr);
    const std::vector<HeldKeys> script = WalkScript(row.stopWalking);
    const std::vector<Sample> walk = Walk(90, script);
    SCOPED_TRACE(Table(walk));

    // Checkpoints: in the hall, through the north door (z 4000..4400) into the store, on the step (top
    // 700 above the floor, z 5600..6400), at the crawlway (z 8400..9000, 1500 high), in the nook beyond.
    bool inHall = false, inStore = false, onStep = false, crouchedInCrawlway = false, inNook = false;
    for (const Sample& s : walk) {
        if (s.frame == 10) inHall = s.at.z > 1000 && s.at.z < 4000 && s.at.x == 0;
        if (s.frame == 24) inStore = s.at.z > 4400;
        if (s.onSurface && s.at.y <= -690 && s.at.y >= -710 && s.at.z > 5600 - 450 && s.at.z < 6400 + 450)
            onStep = true;
        if (s.at.z > 8400 && s.at.z < 9000) crouchedInCrawlway = s.crouched == 1;
        if (s.onSurface && s.at.z > 9000 && s.at.z < 10400 && s.at.x > 500 && s.at.x < 3500 && s.at.y >= -20)
            inNook = true;
    }
    EXPECT_TRUE(inHall);
    EXPECT_TRUE(inStore);
    EXPECT_TRUE(onStep);
    EXPECT_TRUE(crouchedInCrawlway);
    EXPECT_TRUE(inNook);

    // A test hazard hurts; the player lives.
    world::StrategyBlock* player = Player();
    const int32_t full = player->Health;
    player::CauseDamageToObject(player, &player::AmmunitionDamageProfile(64, 1), kFixedOne, nullptr);
    EXPECT_LT(player->Health, full);
    EXPECT_GT(player->Health, 0);
    EXPECT_EQ(player::GetPlayerStatus().LastHealth, player->Health);
    EXPECT_TRUE(player::IsPlayerAlive());

    // A much stronger one kills; the view fades for four seconds, then a key restarts the level.
    player::CauseDamageToObject(player, &player::AmmunitionDamageProfile(64, 1), 100 * kFixedOne, nullptr);
    EXPECT_FALSE(player::IsPlayerAlive());
    EXPECT_EQ(player::DeathFadeLevel(), kFixedOne);
    RunTo(frame_ + 121, {});
    EXPECT_EQ(player::DeathFadeLevel(), 0);
    EXPECT_EQ(restarts_, 0);
    RunTo(frame_ + 2, {{frame_, frame_ + 1, {shell::KeySpace}}});
    EXPECT_EQ(restarts_, 1);
    EXPECT_TRUE(player::IsPlayerAlive());
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->Health, full);
    EXPECT_EQ(Position().x, start.x);
    EXPECT_EQ(Position().z, start.z);
}

TEST_P(PlayerScenarioTest, SavingAndLoadingHalfWayGivesTheSameWalk) {
    const SpeciesRow& row = GetParam();
    StartAs(row.species);
    const std::vector<HeldKeys> script = WalkScript(row.stopWalking);
    RunTo(15, script);
    world::ResetSaveBuffer();
    player::SavePlayerBehaviour(Player());
    const std::span<const uint8_t> saved = world::SaveBufferContents();
    const std::vector<uint8_t> block(saved.begin(), saved.begin() + player::kPlayerSaveBlockSize);
    const std::vector<Sample> first = Walk(70, script);

    // A load restarts the level and then puts the saved player in: the level runs 15 frames with the
    // player standing at the start, then the save of frame 15 is loaded and the same walk follows.
    level::RestartCurrentLevel();
    frame_ = 0;
    RunTo(15, {});
    player::LoadPlayerBehaviour(block);
    const std::vector<Sample> second = Walk(70, script);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].at, second[i].at) << first[i].frame;
        EXPECT_EQ(first[i].crouched, second[i].crouched) << first[i].frame;
    }
}

// Crouched in the nook, forward held into its north wall for four seconds: the body stays in the room
// and never sinks below its floor (y 0). The Vrask, clinging crouched, may climb the walls.
TEST_P(PlayerScenarioTest, CrouchedAgainstTheNookWallStaysOnTheFloor) {
    const SpeciesRow& row = GetParam();
    StartAs(row.species);
    std::vector<HeldKeys> script = WalkScript(row.stopWalking);
    script.push_back({row.stopWalking, 200, {shell::KeyUp}});
    const std::vector<Sample> walk = Walk(195, script);
    SCOPED_TRACE(Table(walk));
    bool reachedNook = false;
    for (const Sample& s : walk) {
        if (s.at.z > 9000) reachedNook = true;
        if (!reachedNook) continue;
        EXPECT_EQ(s.crouched, 1) << s.frame;
        EXPECT_LE(s.at.y, 5) << s.frame;
        EXPECT_GT(s.at.y, -3000) << s.frame;
        EXPECT_GT(s.at.x, 500) << s.frame;
        EXPECT_LT(s.at.x, 3500) << s.frame;
        EXPECT_LT(s.at.z, 10400) << s.frame;
    }
    ASSERT_TRUE(reachedNook);
    if (row.species == world::kSpeciesVrask) return;
    // The others end pressed against the wall, standing on the floor.
    const Sample& last = walk.back();
    EXPECT_TRUE(last.onSurface);
    EXPECT_GE(last.at.y, -20);
    EXPECT_GT(last.at.z, 10400 - 450 - 40);
}

INSTANTIATE_TEST_SUITE_P(Species, PlayerScenarioTest, ::testing::ValuesIn(kSpecies),
                         [](const ::testing::TestParamInfo<SpeciesRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::test
