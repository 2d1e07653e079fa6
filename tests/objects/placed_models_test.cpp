// Placed hierarchical models from their set-up records: a hierarchy the level lacks leaves the block
// inert, requests name sequences the table must hold, the current sequence carries on, and keyframe
// flags fire every matching list in list order.
#include "objects/placed_models.h"

#include <gtest/gtest.h>

#include "fuzz/save_file_world.h"
#include "level/setup_records.h"
#include "objects/hooks_and_volumes.h"
#include "player/message_log.h"
#include "objects/track_controller.h"
#include "shell/core/dx_log.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "tests/support/test_platform.h"
#include "tests/world/world_builder.h"

namespace kov::objects {
namespace {

// What the message log kept: how many messages, and the text of the newest.
int32_t MessagesShown() {
    return player::GetMessageHistory().Count;
}
// The newest message is the last entry in use. With no messages the answer is 0, which also keeps
// the index from going below zero.
int32_t LastMessageShown() {
    const player::MessageHistory& history = player::GetMessageHistory();
    return history.Count > 0 ? history.Entries[static_cast<size_t>(history.Count - 1)].TextId : 0;
}

using world::StrategyBlock;
using world::test::TestWorld;

constexpr int32_t kOne = shell::kFixedOne;

// The request that starts sequence n: its number in bits 7 up of the parameter, the on bit below.
constexpr int32_t StartSequence(int32_t n) {
    // Sequence 2 becomes (256 << 1) | 1 = 513, and sequence 0 becomes plain 1, the same as a bare
    // request to switch on.
    return ((n << 7) << 1) | 1;
}

// Makes a table of three sequences and two event lists whose effect can be seen: each list
// switches a message hook, so the message log shows which lists fired and which came last.
class PlacedModelTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterPlacedHModelKind();
        RegisterHookAndVolumeKinds();
        player::ResetMessageHistory();
        // The fourth field makes the sequence loop, and the first is the type the model reports
        // while playing. Sequence 0 therefore loops, and sequence 2 has type 1 and plays once.
        sequences_[0] = {0, 0, kOne, 1, 0, nullptr};
        sequences_[1] = {};  // a number the level gave no sequence for
        sequences_[2] = {1, 0, kOne, 0, 0, nullptr};
        // Hook i is named (56, i + 1) and shows text 10 + i. The entry of list i holds the same
        // pair and so finds that hook.
        for (int i = 0; i < 2; ++i) {
            level::MessageHookSetup hook;
            hook.HookValue = 10 + i;
            hook.Enabled = 1;
            hook.Name = world::SBName::FromHalves(56, i + 1);
            TestWorld::Create(56, &hook, -1);
            entries_[i].Values01[0] = 56;
            entries_[i].Values01[1] = i + 1;
            entries_[i].Values23[0] = 1;
            lists_[i].EntryCount = 1;
            lists_[i].Entries = &entries_[i];
        }
        // The list numbers work as bit masks: 1 answers to flag 1 alone, 3 to flags 1 and 2.
        lists_[0].Number = 1;
        lists_[1].Number = 3;
    }

    // The set-up holds pointers into the fixture's arrays, so those must stay in place as long as
    // the block is used. The tests pass a name that no hierarchy has and, where they need a model,
    // build one afterwards.
    StrategyBlock* Make(const char* hierarchy) {
        level::PlacedHModelSetup setup;
        setup.Name = world::SBName::FromHalves(59, 1);
        setup.SequenceCount = 3;
        setup.Sequences = sequences_;
        setup.StartSequence = &sequences_[0];
        setup.StrategySequenceCount = 2;
        setup.StrategySequences = lists_;
        setup.RifName = hierarchy;
        setup.HierarchyName = hierarchy;
        return TestWorld::Create(59, &setup, 0);
    }

    level::PlacedModelSequence sequences_[3];
    level::TrackSequenceEntry entries_[2];
    level::TrackSequenceRecord lists_[2];
};

TEST_F(PlacedModelTest, AMissingHierarchyLeavesTheModelInertButHarmless) {
    std::string log;
    StrategyBlock* block = nullptr;
    {
        // The log goes to this platform's files, so its text is copied out before the scope ends.
        // The block is declared outside because the checks go on after it.
        test::ScopedHeadlessPlatform platform;
        shell::ResetDxLog();
        block = Make("nosuch");
        shell::ResetDxLog();
        log = platform.files.Contents(shell::kDxLogFileName).value_or("");
    }
    EXPECT_NE(log.find("Placed model without hierarchy nosuch"), std::string::npos) << log;
    PlacedHModelData* data = GetPlacedHModelData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Model.RootSection, nullptr);
    // A request, a frame and coming near are each tried on a model with no root section. None may
    // start a sequence, even though the set-up names one to start with.
    world::RequestBehaviourState(block, StartSequence(0), nullptr);
    PlacedHModelBehaviour(block);
    MakePlacedHModelNear(block);
    EXPECT_EQ(data->CurrentSequence, -1);
    world::ResetSaveBuffer();
    SavePlacedHModelBehaviour(block);
    // An inert model still writes a save block that passes the check, so it cannot spoil a whole
    // save.
    EXPECT_EQ(CheckPlacedHModelSave(world::SaveBufferContents()), nullptr);
}

TEST_F(PlacedModelTest, RequestsNameSequencesTheTableHoldsAndTheCurrentOneCarriesOn) {
    StrategyBlock* block = Make("nosuch");
    PlacedHModelData* data = GetPlacedHModelData(block);
    ASSERT_NE(data, nullptr);
    // The model gets a hierarchy by hand here, since a model without a root section ignores
    // requests for sequences.
    world::CreateHModel(&data->Model, &fuzz::Hierarchy().sections[0]);
    ASSERT_NE(data->Model.RootSection, nullptr);
    world::RequestBehaviourState(block, StartSequence(0), nullptr);
    EXPECT_EQ(data->CurrentSequence, 0);
    EXPECT_NE(data->Model.ControllerFlags & world::kHModelPlaying, 0u);
    EXPECT_NE(data->Model.ControllerFlags & world::kHModelLooped, 0u);
    // A time in the middle of the sequence, to tell carrying on from starting again at zero. It
    // has to survive both the stop and the new request for the same sequence.
    data->Model.SequenceTimer = 30000;
    world::RequestBehaviourState(block, 0, nullptr);
    EXPECT_EQ(data->Model.ControllerFlags & world::kHModelPlaying, 0u);
    world::RequestBehaviourState(block, StartSequence(0), nullptr);
    EXPECT_EQ(data->Model.SequenceTimer, 30000);
    EXPECT_NE(data->Model.ControllerFlags & world::kHModelPlaying, 0u);
    // Sequence 1 is the blank entry, 3 is the first number past the table, and the other two lie
    // far outside it. Each must leave sequence 0 as the current one.
    for (int32_t missing : {1, 3, 200, 255}) {
        world::RequestBehaviourState(block, StartSequence(missing), nullptr);
        EXPECT_EQ(data->CurrentSequence, 0) << missing;
    }
    world::RequestBehaviourState(block, StartSequence(2), nullptr);
    EXPECT_EQ(data->CurrentSequence, 2);
    EXPECT_EQ(data->Model.SequenceType, 1);
    EXPECT_EQ(data->Model.ControllerFlags & world::kHModelLooped, 0u);
}

TEST_F(PlacedModelTest, AKeyframeMatchingTwoListsFiresBothInListOrder) {
    StrategyBlock* block = Make("nosuch");
    const PlacedHModelData* data = GetPlacedHModelData(block);
    ASSERT_NE(data, nullptr);
    // Flag 2 is in the mask 3 but not in 1, so only the second list fires and shows text 11.
    FirePlacedHModelKeyframeLists(data, 2);
    EXPECT_EQ(MessagesShown(), 1);
    EXPECT_EQ(LastMessageShown(), 11);
    // Flag 1 is in both masks, so two more messages come. The last is again 11, which shows that
    // the second list fired after the first.
    FirePlacedHModelKeyframeLists(data, 1);
    EXPECT_EQ(MessagesShown(), 3);
    EXPECT_EQ(LastMessageShown(), 11);
}

// ---- Sound windows ----

class PlacedModelSoundTest : public PlacedModelTest {
protected:
    // The base set-up has to run first, because it writes sequences_[0] anew and would wipe out
    // the cues added here.
    void SetUp() override {
        PlacedModelTest::SetUp();
        entry_.slot = 5;
        entry_.name = "engine.wav";
        for (int i = 0; i < 2; ++i) {
            sounds_[i].InnerRange = 1000;
            sounds_[i].OuterRange = 5000;
            sounds_[i].Volume = 100;
            sounds_[i].Sound = &entry_;
            soundList_[i] = &sounds_[i];
        }
        sounds_[0].Flags = kTrackSoundLoops;
        // Both sounds share a window over the first half of the sequence, from 0 to 32768 of
        // 65536, and differ only in that the first one loops.
        cues_[0] = {{0, 32768}, &sounds_[0]};
        cues_[1] = {{0, 32768}, &sounds_[1]};
        sequences_[0].CueCount = 2;
        sequences_[0].Cues = cues_;
        player_ = world::AllocateDisplayBlock();
        world::SetPlayerDisplayBlock(player_);
    }
    void TearDown() override {
        // The player's block is let go before the world is torn down, so no pointer to it is left
        // behind.
        world::SetPlayerDisplayBlock(nullptr);
        PlacedModelTest::TearDown();
    }
    // A model of the test hierarchy playing sequence 0 at the origin, its sounds placed at its root.
    PlacedHModelData* Playing() {
        level::PlacedHModelSetup setup;
        setup.Name = world::SBName::FromHalves(59, 2);
        setup.SequenceCount = 3;
        setup.Sequences = sequences_;
        setup.StartSequence = &sequences_[0];
        setup.SoundCount = 2;
        setup.Sounds = soundList_;
        setup.RifName = setup.HierarchyName = "nosuch";
        block_ = TestWorld::Create(59, &setup, 0);
        PlacedHModelData* data = GetPlacedHModelData(block_);
        world::CreateHModel(&data->Model, &fuzz::Hierarchy().sections[0]);
        // The sounds follow the root section's position, so this has to wait until CreateHModel
        // has made that section.
        data->SoundPosition = &data->Model.RootSection->WorldPosition;
        world::RequestBehaviourState(block_, StartSequence(0), nullptr);
        return data;
    }
    // One frame at the sequence time, the player this far along x.
    void At(PlacedHModelData* data, int32_t timer, int32_t playerX) {
        // The behaviour runs once with the player in the new place at the old time. The timer is
        // set after that, so the second run sees exactly the time asked for.
        player_->ObWorld = {playerX, 0, 0};
        PlacedHModelBehaviour(block_);
        data->Model.SequenceTimer = timer;
        PlacedHModelBehaviour(block_);
    }
    static bool Sounding(const TrackSound& sound) { return sound.SoundHandle != sound::kNoSound; }

    sound::SoundCacheEntry entry_;
    TrackSound sounds_[2];
    TrackSound* soundList_[2] = {};
    level::PlacedModelCue cues_[2];
    world::DisplayBlock* player_ = nullptr;
    StrategyBlock* block_ = nullptr;
};

// Two things decide whether a loop is heard: the window, which sets kTrackSoundPlaying, and the
// distance, which only starts and stops the channel. The player stands at 100, inside the inner
// range of 1000, or at 9000, beyond the outer range of 5000.
TEST_F(PlacedModelSoundTest, ALoopInItsWindowFollowsThePlayerInAndOutOfRangeAndAOneShotPlaysOnce) {
    PlacedHModelData* data = Playing();
    ASSERT_EQ(data->SoundCount, 2);
    TrackSound& loop = data->Sounds[0];
    TrackSound& once = data->Sounds[1];
    At(data, 1000, 100);
    EXPECT_TRUE(Sounding(loop));
    EXPECT_TRUE(Sounding(once));
    EXPECT_NE(sound::GetSoundChannel(loop.SoundHandle)->flags & sound::kChannelLoop, 0);
    // The one-shot ends by itself; in the same window it does not start again.
    sound::Sound_StopHandle(&once.SoundHandle);
    At(data, 2000, 100);
    EXPECT_FALSE(Sounding(once));
    At(data, 3000, 9000);  // out of range
    EXPECT_FALSE(Sounding(loop));
    // The flag stays set out of range, and that is what lets the loop start again when the player
    // comes back within the same window.
    EXPECT_NE(loop.Flags & kTrackSoundPlaying, 0);
    At(data, 4000, 100);
    EXPECT_TRUE(Sounding(loop));
    At(data, 40000, 100);  // past the window
    EXPECT_FALSE(Sounding(loop));
    EXPECT_EQ(loop.Flags & kTrackSoundPlaying, 0);
    // The sequence asked for again carries on; a stop silences both.
    world::RequestBehaviourState(block_, StartSequence(0), nullptr);
    EXPECT_EQ(data->Model.SequenceTimer, 40000);
    // Going back to 5000 enters the window a second time, and the loop, whose flag was cleared at
    // 40000, starts afresh.
    At(data, 5000, 100);
    EXPECT_TRUE(Sounding(loop));
    world::RequestBehaviourState(block_, 0, nullptr);
    EXPECT_FALSE(Sounding(loop));
    EXPECT_FALSE(Sounding(once));
}

}  // namespace
}  // namespace kov::objects
