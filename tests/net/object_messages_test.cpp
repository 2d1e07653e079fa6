// Object records between machines of one process: a switch operated on one machine is operated on the
// others. The machines share this process's one world, so a request hook counts what each receiver does.
#include <gtest/gtest.h>

#include <vector>

#include "net/object_messages.h"
#include "objects/inanimate_objects.h"
#include "tests/net/net_game_harness.h"
#include "world/behaviour_kinds.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

using testing::NetGameMachines;

std::vector<int32_t>& Requests() {
    static std::vector<int32_t> requests;
    return requests;
}

class ObjectMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        world::InitialiseStrategyBlocks();
        saved_ = world::GetBehaviourKindHooks(16);
        world::BehaviourKindHooks hooks;
        hooks.request = [](world::StrategyBlock*, int32_t on, int32_t parameter, world::StrategyBlock* sender) {
            Requests().push_back(sender == nullptr ? on | parameter << 1 : -1);
        };
        world::RegisterBehaviourKindHooks(16, hooks);
        Requests().clear();
    }
    void TearDown() override {
        world::RegisterBehaviourKindHooks(16, saved_);
        world::DestroyAllStrategyBlocks();
    }
    world::BehaviourKindHooks saved_;
};

TEST_F(ObjectMessagesTest, ASwitchOperatedOnOneMachineIsOperatedOnTheOthers) {
    NetGameMachines m(3);
    ASSERT_TRUE(m.Host(0));
    ASSERT_TRUE(m.JoinAll());
    m.Steps(10);
    m.StartLevel();
    m.Steps(2);
    world::StrategyBlock* lever = world::AllocateStrategyBlock();
    ASSERT_NE(lever, nullptr);
    lever->Kind = 16;
    lever->Name = chunks::SBName::FromHalves(0x4C4556, 7);
    world::StrategyBlock* door = world::AllocateStrategyBlock();
    door->Kind = 17;  // a door's name is never a switch's: a request naming it does nothing
    door->Name = chunks::SBName::FromHalves(0x444F4F, 8);

    m.Select(2);
    AddNetMsg_LOSRequestBinarySwitch(lever);
    AddNetMsg_LOSRequestBinarySwitch(door);  // not a switch: not written
    m.Steps(6);
    // The host and the third machine each operate their copy, once, with no sender.
    EXPECT_EQ(Requests(), (std::vector<int32_t>{1, 1}));
}

TEST_F(ObjectMessagesTest, APeersWeaponOfNoKnownIdIsRefused) {
    NetGameMachines m(2);
    ASSERT_TRUE(m.Host(0));
    ASSERT_TRUE(m.JoinAll());
    m.Steps(10);
    m.StartLevel();
    m.Steps(2);
    m.Select(2);
    {
        NetRecordWriter w(NetMT_CreateWeapon, kNetRecordSize[NetMT_CreateWeapon]);
        ASSERT_TRUE(w.Ok());
        w.Name(chunks::SBName::FromHalves(5, 5));
        for (int i = 0; i < 3; ++i) w.I32(0);
        w.I32(999);
        w.Finish();
    }
    const int32_t blocks = world::NumActiveStrategyBlocks();
    m.Steps(6);
    m.Select(1);
    EXPECT_EQ(NetRefusalCount(NetMT_CreateWeapon), 1);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
}

TEST_F(ObjectMessagesTest, SeventyBreakablesGoInTwoBatchesAndTheClientLosesWhatTheHostLost) {
    objects::RegisterInanimateObjectKind();
    std::vector<objects::InanimateObjectData> data(71);
    std::vector<world::StrategyBlock*> blocks;
    for (size_t i = 0; i < data.size(); ++i) {
        world::StrategyBlock* b = world::AllocateStrategyBlock();
        ASSERT_NE(b, nullptr);
        b->Kind = 39;
        b->BehaviourData = &data[i];
        blocks.push_back(b);
    }
    data[70].Indestructible = 1;  // not counted: 70 remain
    data[66].RespawnTimer = 65536;  // gone on the host
    NetGameMachines m(2);
    ASSERT_TRUE(m.Host(0));
    ASSERT_TRUE(m.JoinAll());
    m.Steps(4);
    m.StartLevel();
    m.Select(1);
    ResetNetSendBuffer();
    std::vector<int32_t> batches;
    for (int i = 0; i < 3; ++i) {
        AddNetMsg_FragmentalObjectsStatus();
        const std::span<const uint8_t> sent = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
        ASSERT_EQ(sent.size(), 10u);
        batches.push_back(sent[1]);
        if (i == 1) {
            EXPECT_EQ(sent[2] & 0x3F, 0x3B);  // 64..69 there but 66
            EXPECT_EQ(sent[2] & 0xC0, 0);
            // The client hears the second batch: its copy of object 66 goes too.
            const std::vector<uint8_t> record(sent.begin(), sent.end());
            const uint32_t host = m.Id(1);
            m.Select(2);
            data[66].RespawnTimer = 0;
            WalkNetMessageRecords(host, record);
            EXPECT_EQ(data[66].RespawnTimer, objects::kNeverRespawn);
            EXPECT_EQ(data[65].RespawnTimer, 0);
            m.Select(1);
        }
        ResetNetSendBuffer();
    }
    EXPECT_EQ(batches, (std::vector<int32_t>{0, 1, 0}));
    for (world::StrategyBlock* b : blocks) b->BehaviourData = nullptr;
}

}  // namespace
}  // namespace kov::net
