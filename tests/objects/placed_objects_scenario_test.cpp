// The demo level's placed lights, sounds, generators, models and recharge point as the game runs them,
// frame by frame with the player on the level: the siren's two volumes in a countdown, the reactor's
// spark generator at probability 0 and 65535, the Vrask drawing on the armoury's cable up to its
// maximum and no further, the gallery lamp fading back from the brightness it reached, and the dropship
// playing its sequence with its engine sounding once the gallery switch's request reaches it.
#include <gtest/gtest.h>

#include "objects/debris.h"
#include "objects/hooks_and_volumes.h"
#include "objects/particle_generators.h"
#include "objects/particles.h"
#include "objects/placed_lights.h"
#include "objects/placed_models.h"
#include "objects/placed_objects.h"
#include "objects/placed_sounds.h"
#include "objects/track_controller.h"
#include "shell/core/random.h"
#include "shell/game_console.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "tests/player/player_scenario.h"
#include "world/behaviour_dispatch.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = shell::kFixedOne;

class PlacedObjectsScenario : public PlayerScenarioFixture {
protected:
    PlacedObjectsScenario() {
        // The random numbers as the game's start-up leaves them.
        shell::ResetRandom();
        sound::StartSoundSystemForTesting();
        sound::SetSoundPlayEnabled(1);
        objects::RegisterPlacedObjectKinds();
        objects::ResetParticlesAndDebris();
    }
    ~PlacedObjectsScenario() override {
        world::GameState().LevelCountdown = -1;
        sound::SoundSys_StopAll();
    }

    // The first active block whose data the accessor gives and the test accepts.
    template <class Data, class Accept>
    static world::StrategyBlock* Find(Data* (*data)(const world::StrategyBlock*), Accept&& accept) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* block = world::ActiveStrategyBlock(i);
            if (Data* d = data(block); d != nullptr && accept(block, *d)) return block;
        }
        return nullptr;
    }
    // Frames as the frame loop runs them, each with its own frame number (models advance once a frame).
    void Run(int until) {
        while (frame_ < until) {
            shell::UpdateFrameCounter();
            RunTo(frame_ + 1, {});
        }
    }
    static void Teleport(const shell::Vector3& at) {
        world::StrategyBlock* player = Player();
        player->DynPtr->Position = player->DynPtr->PrevPosition = at;
        player->DynPtr->LinVelocity = {};
    }
};

TEST_F(PlacedObjectsScenario, TheSirenPlaysAtNinetyInACountdownAndFullInItsLastTenSeconds) {
    StartAs(world::kSpeciesMarine);
    Run(2);
    world::StrategyBlock* siren = Find(objects::GetPlacedSoundData, [](world::StrategyBlock*, const objects::PlacedSoundData& d) {
        return d.Sound != nullptr && d.Sound->name == "siren.wav";
    });
    ASSERT_NE(siren, nullptr);
    const objects::PlacedSoundData& data = *objects::GetPlacedSoundData(siren);
    ASSERT_NE(data.Handle, sound::kNoSound);
    EXPECT_EQ(sound::GetSoundChannel(data.Handle)->volume, 100);
    world::GameState().LevelCountdown = 30 * kOne;
    Run(4);
    ASSERT_NE(data.Handle, sound::kNoSound);
    EXPECT_EQ(sound::GetSoundChannel(data.Handle)->volume, 90);
    world::GameState().LevelCountdown = 9 * kOne;
    Run(6);
    ASSERT_NE(data.Handle, sound::kNoSound);
    EXPECT_EQ(sound::GetSoundChannel(data.Handle)->volume, 127);
}

TEST_F(PlacedObjectsScenario, TheReactorsSparksNeverFireAtProbabilityNoneAndEveryIntervalAtTheMost) {
    StartAs(world::kSpeciesMarine);
    Teleport({0, -1, -6000});
    Run(2);
    // The reactor's generator, not the effects corner's behind the reactor's south wall.
    world::StrategyBlock* steam = Find(objects::GetParticleGeneratorData, [](world::StrategyBlock*,
                                                                           const objects::ParticleGeneratorData& d) {
        return d.Position.z > -10000;
    });
    ASSERT_NE(steam, nullptr);
    objects::ParticleGeneratorData& data = *objects::GetParticleGeneratorData(steam);
    ASSERT_EQ(data.Type, objects::kGeneratorSparks);
    ASSERT_NE(data.Flags & objects::kGeneratorActive, 0u);
    data.Interval = data.Timer = kOne / 2;
    data.Probability = 0;
    int32_t before = objects::CountParticlesMade();
    Run(62);
    EXPECT_EQ(objects::CountParticlesMade() - before, 0);
    // Two seconds at the most, a burst of 15 every half second once the first has run out.
    data.Timer = kOne / 2;
    data.Probability = 65535;
    before = objects::CountParticlesMade();
    Run(122);
    const int32_t made = objects::CountParticlesMade() - before;
    EXPECT_EQ(made % objects::kSparksPerBurst, 0);
    EXPECT_GE(made / objects::kSparksPerBurst, 3);
    EXPECT_LE(made / objects::kSparksPerBurst, 4);
}

TEST_F(PlacedObjectsScenario, TheVraskDrawsOnTheArmouryCableToItsMaximumAndNoFurther) {
    StartAs(world::kSpeciesVrask);
    Teleport({-7600, -1, 0});
    Run(2);
    world::StrategyBlock* cable =
        Find(objects::GetRechargePointDataOf, [](world::StrategyBlock*, const objects::RechargePointData&) { return true; });
    ASSERT_NE(cable, nullptr);
    const objects::RechargePointData& store = *objects::GetRechargePointDataOf(cable);
    const int32_t maximum = objects::VraskPlayerMaximumHealth(world::GameState().Difficulty);
    EXPECT_EQ(store.Capacity, 90 * kOne);
    ASSERT_NE(cable->ContainingModule, nullptr);
    EXPECT_NE(world::ModuleVisibility(cable->ContainingModule), 0);
    EXPECT_LT(shell::VectorDistance(Position(), store.Position), objects::kRechargeReach);
    Player()->Health = 40 * kOne;
    Run(3);
    EXPECT_EQ(Player()->Health, maximum);
    EXPECT_EQ(store.Charge, 40 * kOne + kOne / 30);
    Run(40);
    EXPECT_EQ(Player()->Health, maximum);
    // The store refills at 1.0 a second while nobody draws on it.
    EXPECT_GT(store.Charge, 40 * kOne + kOne);
}

TEST_F(PlacedObjectsScenario, TheGalleryLampFadesBackFromTheBrightnessItReached) {
    StartAs(world::kSpeciesMarine);
    Teleport({0, -6001, 11200});
    Run(2);
    world::StrategyBlock* lamp = Find(objects::GetPlacedLightData, [](world::StrategyBlock* b, const objects::PlacedLightData&) {
        return b->DynPtr != nullptr && b->DynPtr->Position.z == 11500;
    });
    ASSERT_NE(lamp, nullptr);
    objects::PlacedLightData& data = *objects::GetPlacedLightData(lamp);
    ASSERT_NE(lamp->DisplayPtr, nullptr) << "the gallery is in view";
    EXPECT_EQ(data.CycleMode, objects::kCycleCycling);
    // Switched by fading, as a level's light of switch mode 1: off over half a second, then on again
    // after a quarter of it.
    data.SwitchMode = objects::kSwitchFading;
    const int32_t full = data.Light->LightWords[0];
    world::RequestBehaviourState(lamp, 0, nullptr);
    Run(10);  // 8 frames of 1/30 s
    const int32_t reached = data.Light->LightBright;
    EXPECT_LT(reached, full);
    EXPECT_GT(reached, 0);
    world::RequestBehaviourState(lamp, 1, nullptr);
    Run(11);
    EXPECT_GT(data.Light->LightBright, reached);
    EXPECT_LT(data.Light->LightBright - reached, full / 8);
    Run(40);
    EXPECT_EQ(data.SwitchState, objects::kLightOn);
    EXPECT_EQ(data.Light->LightBright, full);
}

TEST_F(PlacedObjectsScenario, TheDropshipPlaysItsSequenceWithItsEngineOnceRequested) {
    StartAs(world::kSpeciesMarine);
    Teleport({0, -6001, 11200});
    Run(2);
    world::StrategyBlock* dropship =
        Find(objects::GetPlacedHModelData, [](world::StrategyBlock*, const objects::PlacedHModelData&) { return true; });
    ASSERT_NE(dropship, nullptr);
    objects::PlacedHModelData& data = *objects::GetPlacedHModelData(dropship);
    ASSERT_NE(data.Model.RootSection, nullptr) << "the dropship's hierarchy loads";
    EXPECT_EQ(data.Model.ControllerFlags & world::kHModelPlaying, 0u);
    // What the gallery switch sends: sequence 0, on.
    world::RequestBehaviourState(dropship, 1, nullptr);
    const int32_t timer = data.Model.SequenceTimer;
    Run(20);
    EXPECT_NE(data.Model.SequenceTimer, timer);
    EXPECT_NE(data.Model.ControllerFlags & world::kHModelPlaying, 0u);
    ASSERT_GT(data.SoundCount, 0);
    if (data.Sounds[0].Sound != nullptr) {
        EXPECT_NE(data.Sounds[0].SoundHandle, sound::kNoSound);
        EXPECT_NE(data.Sounds[0].Flags & objects::kTrackSoundPlaying, 0);
    }
    world::RequestBehaviourState(dropship, 0, nullptr);
    EXPECT_EQ(data.Sounds[0].SoundHandle, sound::kNoSound);
    const int32_t stopped = data.Model.SequenceTimer;
    Run(30);
    EXPECT_EQ(data.Model.SequenceTimer, stopped);
}

}  // namespace
}  // namespace kov::test
