// The session layer over real UDP (ENet) on 127.0.0.1, against a peer that sends what no honest one
// does: a stream of session queries. Ports of this process's own, away from the game's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/enet/enet_network.h"
#include "platform/net_wire.h"
#include "tests/platform/net_session_fixture.h"

namespace kov::platform {
namespace {

using namespace kov::platform::testing;

constexpr uint32_t kLoopback = 0x7F000001;


TEST(NetEnetLoopbackTest, AFloodOfQueriesGetsAFewAnswersASecond) {
    const uint16_t port = static_cast<uint16_t>(30000 + (getpid() * 41) % 20000);
    std::unique_ptr<NetMesh> host = MakeEnetNetwork(LoopbackEnetOptions(port, 4));
    ASSERT_EQ(host->Initialise(""), NetResult::Ok);
    ASSERT_EQ(host->Host(Desc(4)), NetResult::Ok);
    // The flooder uses the transport alone: its datagrams, none of the session layer's manners.
    std::unique_ptr<NetMesh> flooder = MakeEnetNetwork(LoopbackEnetOptions(static_cast<uint16_t>(port + 4), 4));
    NetTransport& raw = flooder->Transport();
    ASSERT_TRUE(raw.Open());
    WireWriter query;
    query.U32(0x51564F4B);
    query.U8(1);
    query.Guid(kApp);
    query.U32(99);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(raw.SendDatagram(NetAddress{kLoopback, port}, false, query.Span()));

    int answers = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        host->Pump(5);
        TransportEvent event;
        while (raw.Poll(event)) answers += event.type == TransportEventType::Datagram ? 1 : 0;
    }
    // Half a second from the flood's start: one second's worth, whatever the machine's speed.
    EXPECT_EQ(answers, 8);
    EXPECT_EQ(host->Counters().unansweredQueries, 92u);
    raw.Shut();
}

}  // namespace
}  // namespace kov::platform
