// The NPC records of a co-operative game: the host's Vrask appears on a client, and its death counts on
// both machines.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "net/kill_messages.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/npc_messages.h"
#include "player/hud_gadgets.h"
#include "tests/net/net_records_fixture.h"

namespace kov::net {
namespace {

using test::kClient;
using test::kHost;

using NpcMessagesTest = test::NetRecordsWorld;

TEST_F(NpcMessagesTest, TheHostsVraskAppearsOnTheClientAndItsDeathCountsOnBoth) {
    // On the host: the Vrask NPC (object 0x0B000021) walks, and the client's player kills it.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    world::StrategyBlock* vrask = world::AllocateStrategyBlock();
    ASSERT_NE(vrask, nullptr);
    vrask->Kind = 4;
    vrask->Name = chunks::SBName::FromHalves(1, 0x0B000021);
    {
        NetRecordWriter w(NetMT_VraskAIState, kNetRecordSize[NetMT_VraskAIState]);
        ASSERT_TRUE(w.Ok());
        w.I32(0x0B000021);
        w.Position({100, -200, 300}, {0, 1024, 0});
        w.U8(1);
        w.U8(2);
        w.U16(static_cast<uint16_t>(1u << 14 | 256));  // a zharvrask, one second
        w.U16(400);
        w.Finish();
    }
    GetNetGameData().lastAttackerId = kClient;
    AddNetMsg_VraskAIKilled(vrask, 3, 8 << 16, 0, nullptr);
    EXPECT_EQ(GetNetGameData().players[1].npcKills[0], 1);
    const std::vector<uint8_t> records = TakeWritten();
    ASSERT_EQ(records.size(), 23u + 27u);
    world::DeallocateStrategyBlock(vrask);

    // On the client: the state makes the ghost, the death turns it and counts.
    world::GameState().NetworkMode = world::kNetworkModeClient;
    GetNetGameData().players[1].npcKills = {};
    player::RecreateHUDGadget();
    WalkNetMessageRecords(kHost, std::span<const uint8_t>(records).first(23));
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(kHost), 0x0B000021);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(GhostedKind(ghost), kGhostTypeVraskNPC);
    EXPECT_EQ(GetNetGhostData(ghost)->subtype2, 1);  // the body kind
    WalkNetMessageRecords(kHost, std::span<const uint8_t>(records).subspan(23));
    EXPECT_EQ(GetNetGameData().players[1].npcKills[0], 1);
    EXPECT_EQ(GhostedKind(ghost), kGhostTypeCorpse);
    EXPECT_EQ(NetRefusalCount(), 0);

    // The same death from a machine that does not run the NPCs is refused.
    WalkNetMessageRecords(kClient + 1, std::span<const uint8_t>(records).subspan(23));
    EXPECT_EQ(NetRefusalCount(NetMT_VraskAIKilled), 1);
}

}  // namespace
}  // namespace kov::net
