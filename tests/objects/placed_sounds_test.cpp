// Placed sounds and particle generators in a small world of one room, the player's display block
// standing where the tests put it: sounds that start and stop as the player crosses their range, the
// siren's two volumes in a countdown, and generators whose probability, interval and parent decide what
// they emit.
#include "objects/placed_sounds.h"

#include <gtest/gtest.h>

#include "level/setup_records.h"
#include "objects/debris.h"
#include "objects/particle_generators.h"
#include "objects/particles.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "tests/world/world_builder.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;
using world::test::TestWorld;

// Fixed-point 1.0, used here for seconds in intervals and countdowns and for the unit entries of
// the orientation matrices.
constexpr int32_t kOne = shell::kFixedOne;

// One fixture serves the sound tests and, through the class derived from it below, the generator
// tests. Behaviours are called directly, one call standing for one frame, so a test decides which
// block runs and when.
class PlacedSoundTest : public world::test::WorldSceneTest {
protected:
    // Both kinds are registered before a helper creates a block of kind 52 or 67. The world is
    // finished and the view placed at the origin before visibility is worked out, so the
    // generators find that result ready.
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterPlacedSoundKind();
        RegisterParticleGeneratorKind();
        ResetParticlesAndDebris();
        room_ = world.AddModule({0, 0, 0}, 20000, 5000, 20000);
        // This second module lies far outside the first room and out of sight of the view at the
        // origin. It gives the unseen-generator test a place to stand.
        world.AddModule({100000, 0, 0}, 1000, 1000, 1000);
        world.Finish();
        render::SetMainViewPosition({0, 0, 0});
        world::UpdateVisibleModules();
        player_ = world::AllocateDisplayBlock();
        world::SetPlayerDisplayBlock(player_);
        // The two entries differ in slot and name, so a test can tell from a channel's soundIndex
        // which one is playing. As fixture members they outlive the blocks that point to them.
        siren_.slot = 5;
        siren_.name = "Siren.WAV";
        hum_.slot = 6;
        hum_.name = "hum.wav";
    }
    // The player's display block and the countdown are global state, so both are put back here. A
    // countdown left running would change a siren's volume in a later test; -1 means none is
    // running.
    void TearDown() override {
        world::SetPlayerDisplayBlock(nullptr);
        world::GameState().LevelCountdown = -1;
        WorldSceneTest::TearDown();
    }

    // Creates a switched-on sound at the origin with an outer range of 5000. The setup's sound
    // name is the same for each block, so what sets a siren apart must come from the cache entry
    // passed in.
    StrategyBlock* Sound(sound::SoundCacheEntry* entry, bool loops, int32_t volume = 100) {
        level::PlacedSoundSetup setup;
        setup.Position = {0, 0, 0};
        setup.InnerRange = 1000;
        setup.OuterRange = 5000;
        setup.Volume = volume;
        setup.Flags = kPlacedSoundOn | (loops ? kPlacedSoundLoops : 0);
        char name[] = "sound.wav";
        setup.SoundName = name;
        setup.Sound = entry;
        StrategyBlock* block = TestWorld::Create(52, &setup, -1);
        block->Name = world::SBName::FromHalves(52, ++names_);
        return block;
    }
    // Null means the sound is silent, since a block without a handle has no channel. Ask again
    // after each behaviour call or request, because either may stop the sound or start it anew.
    static const sound::SoundChannel* ChannelOf(StrategyBlock* block) {
        const PlacedSoundData* data = GetPlacedSoundData(block);
        return data != nullptr && data->Handle != sound::kNoSound ? sound::GetSoundChannel(data->Handle)
                                                                  : nullptr;
    }
    // The sounds stand at the origin, so x is also the player's distance from them.
    void PlayerAt(int32_t x) { player_->ObWorld = {x, 0, 0}; }

    world::Module* room_ = nullptr;
    world::DisplayBlock* player_ = nullptr;
    sound::SoundCacheEntry siren_;
    sound::SoundCacheEntry hum_;
    int32_t names_ = 0;
};

// Leaving the range stops the channel but leaves the on bit set, and that bit lets the loop start
// again on return. A request to switch off lasts: the next frame stays silent although the player,
// at 5000, is still in range.
TEST_F(PlacedSoundTest, ALoopedSoundStopsBeyondItsRangeAndStartsAgainOnReturn) {
    PlayerAt(1000);
    StrategyBlock* hum = Sound(&hum_, true, 80);
    PlacedSoundBehaviour(hum);
    const sound::SoundChannel* channel = ChannelOf(hum);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->soundIndex, 6);
    EXPECT_EQ(channel->volume, 80);
    EXPECT_NE(channel->flags & sound::kChannelLoop, 0);
    PlayerAt(6000);
    PlacedSoundBehaviour(hum);
    EXPECT_EQ(ChannelOf(hum), nullptr);
    EXPECT_NE(GetPlacedSoundData(hum)->Flags & kPlacedSoundOn, 0u);
    PlayerAt(5000);  // at the range counts as in it
    PlacedSoundBehaviour(hum);
    EXPECT_NE(ChannelOf(hum), nullptr);
    // Off by a request, and on again.
    world::RequestBehaviourState(hum, 0, nullptr);
    EXPECT_EQ(ChannelOf(hum), nullptr);
    PlacedSoundBehaviour(hum);
    EXPECT_EQ(ChannelOf(hum), nullptr);
    PlayerAt(1000);
    world::RequestBehaviourState(hum, 1, nullptr);
    // No behaviour call comes between the request and this check, so the request itself must start
    // the sound.
    EXPECT_NE(ChannelOf(hum), nullptr);
}

// A missing player must not be treated like one out of range, which would clear the on bit of a
// one-shot sound and lose it before it was ever heard.
TEST_F(PlacedSoundTest, BeforeThePlayerIsThereAOneShotSoundWaitsForIt) {
    world::SetPlayerDisplayBlock(nullptr);
    StrategyBlock* drip = Sound(&hum_, false);
    for (int i = 0; i < 3; ++i) PlacedSoundBehaviour(drip);
    EXPECT_NE(GetPlacedSoundData(drip)->Flags & kPlacedSoundOn, 0u);
    world::SetPlayerDisplayBlock(player_);
    PlayerAt(0);
    PlacedSoundBehaviour(drip);
    EXPECT_NE(ChannelOf(drip), nullptr);
}

// Unlike a loop, a one-shot sound loses its on bit when the player goes out of range, so coming
// back to distance 0 does not play it again.
TEST_F(PlacedSoundTest, AOneShotSoundSwitchesItselfOffWhenThePlayerLeaves) {
    PlayerAt(0);
    StrategyBlock* drip = Sound(&hum_, false);
    PlacedSoundBehaviour(drip);
    ASSERT_NE(ChannelOf(drip), nullptr);
    EXPECT_EQ(ChannelOf(drip)->flags & sound::kChannelLoop, 0);
    PlayerAt(9000);
    PlacedSoundBehaviour(drip);
    EXPECT_EQ(GetPlacedSoundData(drip)->Flags & kPlacedSoundOn, 0u);
    PlayerAt(0);
    PlacedSoundBehaviour(drip);
    EXPECT_EQ(ChannelOf(drip), nullptr);
}

// The siren's own volume of 60 holds until a countdown starts, then the countdown's volumes
// replace it while the sound keeps playing.
TEST_F(PlacedSoundTest, ASirenPlaysAtNinetyInACountdownAndAtFullVolumeInItsLastTenSeconds) {
    PlayerAt(0);
    StrategyBlock* siren = Sound(&siren_, true, 60);
    PlacedSoundBehaviour(siren);
    ASSERT_NE(ChannelOf(siren), nullptr);
    EXPECT_EQ(ChannelOf(siren)->volume, 60);  // no countdown: its own volume
    world::GameState().LevelCountdown = 30 * kOne;
    PlacedSoundBehaviour(siren);
    EXPECT_EQ(ChannelOf(siren)->volume, kSirenQuietVolume);
    // 0xa0000 is 10 times 0x10000, exactly ten seconds in 16.16 fixed point, and still gets the
    // quiet volume. One unit less, 0x9ffff, turns it loud, so the comparison must be strictly
    // below ten.
    world::GameState().LevelCountdown = 0xa0000;
    PlacedSoundBehaviour(siren);
    EXPECT_EQ(ChannelOf(siren)->volume, 90);
    world::GameState().LevelCountdown = 0x9ffff;
    PlacedSoundBehaviour(siren);
    EXPECT_EQ(ChannelOf(siren)->volume, kSirenLoudVolume);
    // Another sound keeps its volume in a countdown.
    StrategyBlock* hum = Sound(&hum_, true, 60);
    PlacedSoundBehaviour(hum);
    EXPECT_EQ(ChannelOf(hum)->volume, 60);
}

TEST_F(PlacedSoundTest, TheSaveBlockKeepsTheOnBitAndTheSoundAfterIt) {
    PlayerAt(0);
    StrategyBlock* hum = Sound(&hum_, true);
    PlacedSoundBehaviour(hum);
    world::ResetSaveBuffer();
    SavePlacedSoundBehaviour(hum);
    const std::span<const uint8_t> saved = world::SaveBufferContents();
    // The size must exceed the fixed block because the playing sound's own data follows it.
    // Stopping here on failure also keeps first() below within the span.
    ASSERT_GT(saved.size(), static_cast<size_t>(kPlacedSoundSaveSize));
    // The check returns null for an acceptable block and something else for a bad one, here one
    // cut to 20 bytes.
    EXPECT_EQ(CheckPlacedSoundSave(saved.first(kPlacedSoundSaveSize)), nullptr);
    EXPECT_NE(CheckPlacedSoundSave(saved.first(20)), nullptr);
}

// ---- Particle generators ----

class ParticleGeneratorTest : public PlacedSoundTest {
protected:
    // The setup's fields are generic: Mode carries the type, Rate the seconds between emissions,
    // so a larger value emits less often, and ScaledValue the probability. A parent is named by
    // the halves (parent, 1), and 0 means none.
    static StrategyBlock* Generator(int32_t type, int32_t interval, int32_t probability, int32_t parent = 0,
                                    const shell::Vector3& at = {}) {
        level::ParticleGeneratorSetup setup;
        setup.Position = at;
        setup.Orientation = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
        setup.Mode = type;
        setup.Rate = interval;
        setup.ScaledValue = probability;
        setup.FixedValue = kOne;
        setup.Flags = 1;
        setup.Handed[0] = parent;
        setup.Handed[1] = parent != 0 ? 1 : 0;
        return TestWorld::Create(67, &setup, 0);
    }
    // The counter runs on across generators, so the difference gives what these frames made. Other
    // generators add nothing, as their behaviour is not called.
    static int32_t Run(StrategyBlock* generator, int frames) {
        const int32_t before = CountParticlesMade();
        for (int i = 0; i < frames; ++i) ParticleGeneratorBehaviour(generator);
        return CountParticlesMade() - before;
    }
};

TEST_F(ParticleGeneratorTest, SparksWithProbabilityNoneNeverFireAndWithTheMostFireEveryInterval) {
    EXPECT_EQ(Run(Generator(kGeneratorSparks, kOne / 4, 0), 40), 0);
    // A quarter-second interval in eighth-second frames: once the timer has run below 0, a burst of 15
    // every other frame.
    StrategyBlock* sure = Generator(kGeneratorSparks, kOne / 4, 65535);
    std::vector<int32_t> bursts;
    for (int i = 0; i < 7; ++i) bursts.push_back(Run(sure, 1));
    // The timer starts at 1/4 and loses 1/8 a frame: 1/8, 0, then -1/8, which fires on the third
    // frame and adds the interval back. From 1/8 it takes two more frames to fall below 0 again.
    // Reaching 0 is not enough.
    EXPECT_EQ(bursts, (std::vector<int32_t>{0, 0, 15, 0, 15, 0, 15}));
}

TEST_F(ParticleGeneratorTest, SmokeEmitsOncePerIntervalAndAnIntervalOfNoneOnceAFrame) {
    // Four a frame once the first interval has run out.
    EXPECT_EQ(Run(Generator(kGeneratorSmoke, kOne / 32, 0), 8), 3 + 7 * 4);
    StrategyBlock* none = Generator(kGeneratorSmoke, 0, 0);
    EXPECT_EQ(Run(none, 8), 8);
    EXPECT_EQ(GetParticleGeneratorData(none)->Timer, 0);
    // A frame of no length spreads nothing and divides by nothing.
    shell::SetFrameTimeForTesting(0);
    for (int32_t interval : {0, kOne / 8}) {
        StrategyBlock* still = Generator(kGeneratorSmoke, interval, 0);
        // A frame of no length cannot run the timer down, so it is set just below 0 by hand to
        // make one emission due.
        GetParticleGeneratorData(still)->Timer = -1;
        EXPECT_EQ(Run(still, 1), 1);
    }
}

// The parent has to exist before the generator is created, since the offset between them is fixed
// then: 0 - 100 gives -100. With an identity orientation, moving the parent to 500 puts the
// generator at 400.
TEST_F(ParticleGeneratorTest, AGeneratorOnADestroyedParentGoesQuietAndIgnoresBeingSwitchedOn) {
    StrategyBlock* parent = world::AllocateStrategyBlock();
    parent->Kind = 54;
    parent->Name = world::SBName::FromHalves(4242, 1);
    parent->DynPtr = world::AllocateDynamicsBlock(0);
    parent->DynPtr->Position = {100, 0, 0};
    parent->DynPtr->OrientMat = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    parent->ContainingModule = room_;
    StrategyBlock* riding = Generator(kGeneratorSmoke, kOne / 8, 0, 4242);
    ParticleGeneratorData* data = GetParticleGeneratorData(riding);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->RelativePosition, (shell::Vector3{-100, 0, 0}));
    parent->DynPtr->Position = {500, 0, 0};
    EXPECT_EQ(Run(riding, 2), 1);
    EXPECT_EQ(data->Position, (shell::Vector3{400, 0, 0}));
    world::DestroyStrategyBlock(parent);
    // The slot is reused under another name: the generator must not ride the newcomer.
    StrategyBlock* newcomer = world::AllocateStrategyBlock();
    newcomer->Name = world::SBName::FromHalves(999, 9);
    // With dynamics of its own the newcomer could pass for a live parent, so the generator has to
    // compare names and not just test for a block.
    newcomer->DynPtr = world::AllocateDynamicsBlock(0);
    // The timer stood at 0 after the earlier frames, so a generator still running would emit in
    // both of these.
    EXPECT_EQ(Run(riding, 2), 0);
    EXPECT_EQ(data->Flags & kGeneratorActive, 0u);
    world::RequestBehaviourState(riding, 1, nullptr);
    EXPECT_EQ(data->Flags & kGeneratorActive, 0u);
}

TEST_F(ParticleGeneratorTest, AGeneratorInAnUnseenModuleEmitsNothing) {
    StrategyBlock* unseen = Generator(kGeneratorSmoke, kOne / 8, 0, 0, {100000, 0, 0});
    StrategyBlock* seen = Generator(kGeneratorSmoke, kOne / 8, 0);
    EXPECT_EQ(Run(unseen, 4), 0);
    // Four frames give three particles because the first one brings the timer only to 0. The seen
    // generator shows that the zero above comes from the module being out of sight, not from the
    // interval.
    EXPECT_EQ(Run(seen, 4), 3);
}

}  // namespace
}  // namespace kov::objects
