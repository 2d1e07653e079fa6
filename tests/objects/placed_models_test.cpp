// Placed hierarchical models from their set-up records: a hierarchy the level lacks leaves the block
// inert, requests name sequences the table must hold, the current sequence carries on, and keyframe
// flags fire every matching list in list order.
#include <gtest/gtest.h>

#include "fuzz/save_file_world.h"
#include "level/setup_records.h"
#include "objects/hooks_and_volumes.h"
#include "objects/placed_models.h"
#include "objects/placed_object_services.h"
#include "player/message_log.h"
#include "tests/world/world_builder.h"

namespace kov::objects {
namespace {

// What the message log kept: how many messages, and the text of the newest.
int32_t MessagesShown() {
    return player::GetMessageHistory().Count;
}
int32_t LastMessageShown() {
    const player::MessageHistory& history = player::GetMessageHistory();
    return history.Count > 0 ? history.Entries[static_cast<size_t>(history.Count - 1)].TextId : 0;
}

using world::StrategyBlock;
using world::test::TestWorld;

constexpr int32_t kOne = shell::kFixedOne;

// The request that starts sequence n: its number in bits 7 up of the parameter, the on bit below.
constexpr int32_t StartSequence(int32_t n) {
    return ((n << 7) << 1) | 1;
}

class PlacedModelTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterPlacedHModelKind();
        RegisterHookAndVolumeKinds();
        ResetPlacedObjectServices();
        player::ResetMessageHistory();
        sequences_[0] = {0, 0, kOne, 1, 0, nullptr};
        sequences_[1] = {};  // a number the level gave no sequence for
        sequences_[2] = {1, 0, kOne, 0, 0, nullptr};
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
        lists_[0].Number = 1;
        lists_[1].Number = 3;
    }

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
    StrategyBlock* block = Make("nosuch");
    PlacedHModelData* data = GetPlacedHModelData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Model.RootSection, nullptr);
    world::RequestBehaviourState(block, StartSequence(0), nullptr);
    PlacedHModelBehaviour(block);
    MakePlacedHModelNear(block);
    EXPECT_EQ(data->CurrentSequence, -1);
    world::ResetSaveBuffer();
    SavePlacedHModelBehaviour(block);
    EXPECT_EQ(CheckPlacedHModelSave(world::SaveBufferContents()), nullptr);
}

TEST_F(PlacedModelTest, RequestsNameSequencesTheTableHoldsAndTheCurrentOneCarriesOn) {
    StrategyBlock* block = Make("nosuch");
    PlacedHModelData* data = GetPlacedHModelData(block);
    ASSERT_NE(data, nullptr);
    world::CreateHModel(&data->Model, &fuzz::Hierarchy().sections[0]);
    ASSERT_NE(data->Model.RootSection, nullptr);
    world::RequestBehaviourState(block, StartSequence(0), nullptr);
    EXPECT_EQ(data->CurrentSequence, 0);
    EXPECT_NE(data->Model.ControllerFlags & world::kHModelPlaying, 0u);
    EXPECT_NE(data->Model.ControllerFlags & world::kHModelLooped, 0u);
    data->Model.SequenceTimer = 30000;
    world::RequestBehaviourState(block, 0, nullptr);
    EXPECT_EQ(data->Model.ControllerFlags & world::kHModelPlaying, 0u);
    world::RequestBehaviourState(block, StartSequence(0), nullptr);
    EXPECT_EQ(data->Model.SequenceTimer, 30000);
    EXPECT_NE(data->Model.ControllerFlags & world::kHModelPlaying, 0u);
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
    FirePlacedHModelKeyframeLists(data, 2);
    EXPECT_EQ(MessagesShown(), 1);
    EXPECT_EQ(LastMessageShown(), 11);
    FirePlacedHModelKeyframeLists(data, 1);
    EXPECT_EQ(MessagesShown(), 3);
    EXPECT_EQ(LastMessageShown(), 11);
}

}  // namespace
}  // namespace kov::objects
