// The network debug mode's counters: while it is on, what two machines send and receive is counted by
// message type and by sender, with the session calls and the system messages; while it is off nothing is.
#include "net/net_traffic.h"

#include <gtest/gtest.h>

#include "tests/net/net_game_harness.h"

namespace kov::net::testing {
namespace {

int32_t SumCounts(const TrafficCell (&rows)[kTrafficRows]) {
    int32_t sum = 0;
    for (const TrafficCell& cell : rows) sum += cell.Count;
    return sum;
}

TEST(NetTraffic, TwoMachinesPlayingAreCountedOnlyWhileTheDebugModeIsOn) {
    NetGameMachines m(2);
    ASSERT_TRUE(m.Host(0));
    ASSERT_TRUE(m.JoinAll());
    m.StartLevel();
    ResetNetTrafficCounters();
    m.Steps(8);
    EXPECT_EQ(GetNetTrafficCounters().Live.Sent.DirectPlayCalls, 0);
    EXPECT_EQ(SumCounts(GetNetTrafficCounters().Live.Sent.Rows), 0);

    GetNetTrafficCounters().DebugMode = 1;
    m.Steps(8);
    const TrafficColumn& live = GetNetTrafficCounters().Live;
    // Both machines of the process count into the one set of counters.
    EXPECT_GT(live.Sent.DirectPlayCalls, 0);
    EXPECT_GT(live.Sent.Rows[NetMT_PlayerState].Count + live.Sent.Rows[NetMT_PlayerState_Minimal].Count +
                  live.Sent.Rows[NetMT_PlayerState_Medium].Count,
              0);
    int32_t sentBytes = 0;
    for (const TrafficCell& cell : live.Sent.Rows) sentBytes += cell.Bytes;
    EXPECT_EQ(sentBytes, live.Sent.CrossCheck);  // a tagged session's messages are their records
    const uint32_t clientId = m.Id(2);
    m.Select(1);
    const int32_t client = FindPlayerSlot(clientId);
    ASSERT_GE(client, 0);
    EXPECT_GT(SumCounts(live.Received[client].Rows), 0);
    EXPECT_GT(SumCounts(live.Received[FindLocalPlayerSlot()].Rows), 0);
    EXPECT_EQ(SumCounts(live.Received[kTrafficSenders - 1].Rows), 0);

    // The client leaves: the host hears of it as a system message.
    m.Select(2);
    GetNetGameSettings().netState = kNetStateQuit;
    EndNetworkGame();
    m.Skip([](int32_t machine) { return machine == 2; });
    m.Steps(40);
    EXPECT_GT(GetNetTrafficCounters().Live.SystemMessageBytes, 0);
    ResetNetTrafficCounters();
}

}  // namespace
}  // namespace kov::net::testing
