// The session layer against a member or a stranger that does what no honest peer does: forged
// broken-link reports, a member that never answers joiners, members that never make a player, claims of
// another peer's id, floods of datagrams and queries from a forged source.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "platform/headless/memory_network.h"
#include "platform/net_wire.h"
#include "tests/platform/net_session_fixture.h"

namespace kov::platform {
namespace {

using namespace kov::platform::testing;

constexpr uint8_t kPeerHello = 4;
constexpr uint8_t kLinkLost = 12;

std::vector<uint8_t> LinkLost(NetPlayerId id) {
    WireWriter out;
    out.U8(kLinkLost);
    out.U32(id);
    return out.Buffer();
}

bool Lists(NetSessions& peer, NetPlayerId id) {
    const std::vector<NetPlayerId> players = peer.Players();
    return std::find(players.begin(), players.end(), id) != players.end();
}

// Peer 3 of four tells the host that its links to everyone else broke; none of them joined after it,
// so the host drops peer 3 and nobody else.
TEST(NetHostileMemberTest, AForgedReportNeverEvictsAnEarlierMember) {
    Session s;
    s.Start(4);
    for (NetPlayerId victim : {s.ids[0], s.ids[1], s.ids[2]}) {
        ASSERT_TRUE(s.net.InjectPacket(3, 0, true, LinkLost(victim)));
    }
    s.Settle(2000);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.net.Peer(i).Players(), (std::vector<NetPlayerId>{s.ids[0], s.ids[1], s.ids[2]}));
        EXPECT_EQ(s.net.Peer(i).HostId(), s.ids[0]);
    }
    EXPECT_EQ(s.net.Peer(3).LocalId(), 0u);
}

// A report about a later member removes that member, but one report per member in the report time:
// peer 1 cannot empty the session behind it at once.
TEST(NetHostileMemberTest, ReportsAboutLaterMembersAreRateLimited) {
    Session s;
    s.Start(4);
    ASSERT_TRUE(s.net.InjectPacket(1, 0, true, LinkLost(s.ids[2])));
    ASSERT_TRUE(s.net.InjectPacket(1, 0, true, LinkLost(s.ids[3])));
    s.Settle(100);
    EXPECT_EQ(s.net.Peer(0).Players(), (std::vector<NetPlayerId>{s.ids[0], s.ids[1], s.ids[3]}));
    EXPECT_EQ(s.net.Peer(0).Counters().refusedReports, 1u);
    EXPECT_TRUE(Lists(s.net.Peer(3), s.ids[1]));
}

// Peer 1 never answers joiners. The first joiner gives up; once joiners at two addresses have found it
// silent the host drops it, and every later join gets in.
TEST(NetHostileMemberTest, AMemberThatNeverAnswersDoesNotBlockLaterJoins) {
    Session s;
    s.Start(2);
    for (size_t joiner = 2; joiner < 5; ++joiner) {
        s.net.AddPeer();
        s.net.Silence(1, joiner);
    }
    EXPECT_EQ(s.JoinPeer(2), NetResult::Timeout);
    s.Settle(100);
    EXPECT_EQ(s.JoinPeer(3), NetResult::Ok);
    EXPECT_EQ(s.JoinPeer(4), NetResult::Ok);
    s.Settle(100);
    EXPECT_EQ(s.net.Peer(1).LocalId(), 0u);
    EXPECT_EQ(s.net.Peer(0).Players(), (std::vector<NetPlayerId>{s.ids[0], s.ids[2], s.ids[3]}));
    EXPECT_EQ(s.net.Peer(4).Players(), s.net.Peer(0).Players());
}

// A member that makes no player takes a place that the listing shows and "full" counts alike, and the
// host drops it after the time a member may go without one.
TEST(NetHostileMemberTest, MembersWithoutAPlayerCountAndExpire) {
    NetMeshLimits limits;
    limits.playerlessMemberMs = 4000;
    Session s(7, limits);
    s.Start(1, 3);
    for (size_t i = 1; i < 4; ++i) s.net.AddPeer();
    for (size_t i = 1; i < 3; ++i) {
        NetMesh& silent = s.net.Peer(i);
        ASSERT_EQ(silent.Initialise(""), NetResult::Ok);
        std::vector<NetSessionDesc> found;
        silent.FindSessions(kApp, 100, found);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(silent.Join(found.front().instance, 3000), NetResult::Ok);
    }
    NetMesh& late = s.net.Peer(3);
    ASSERT_EQ(late.Initialise(""), NetResult::Ok);
    std::vector<NetSessionDesc> found;
    late.FindSessions(kApp, 100, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().currentPlayers, 3);
    EXPECT_EQ(found.front().maxPlayers, 3);
    EXPECT_EQ(late.Join(found.front().instance, 3000), NetResult::Full);
    EXPECT_EQ(s.net.Peer(0).Players(), (std::vector<NetPlayerId>{s.ids[0]}));

    s.Settle(limits.playerlessMemberMs);
    EXPECT_EQ(s.net.Peer(1).LocalId(), 0u);
    EXPECT_EQ(s.net.Peer(2).LocalId(), 0u);
    EXPECT_EQ(s.net.Peer(0).Counters().droppedMembers, 2u);
    EXPECT_EQ(s.JoinPeer(3), NetResult::Ok);
    s.Settle(100);
    EXPECT_EQ(s.net.Peer(0).Players(), (std::vector<NetPlayerId>{s.ids[0], s.ids[1]}));
}

// A stranger claims the next joiner's id at a member before the joiner's own hello, and before the
// host has told the member of the joiner; the joiner is linked all the same, the stranger is not.
TEST(NetHostileMemberTest, AClaimOfAJoinersIdBeforeItsOwnDoesNotSpoilTheJoin) {
    Session s;
    s.Start(2);
    const size_t stranger = s.net.AddStranger();
    s.net.AddPeer();  // peer 3, the joiner
    s.net.Connect(stranger, 1);
    s.Settle(10);
    NetSessionDesc desc;
    ASSERT_EQ(s.net.Peer(0).GetSessionDesc(desc), NetResult::Ok);
    // Ids follow the join order: the joiner gets the one after peer 1's.
    const NetPlayerId joinerId = s.ids[1] + 1;
    // The hello: type, version, the session's instance, the id claimed.
    std::vector<uint8_t> hello(2 + desc.instance.bytes.size() + 4);
    hello[0] = kPeerHello;
    hello[1] = 1;
    std::copy(desc.instance.bytes.begin(), desc.instance.bytes.end(), hello.begin() + 2);
    for (size_t i = 0; i < 4; ++i) hello[18 + i] = static_cast<uint8_t>(joinerId >> (8 * i));
    ASSERT_TRUE(s.net.InjectPacket(stranger, 1, true, hello));
    // The host's word of the joiner reaches peer 1 after the joiner's own hello.
    s.net.Slow(0, 1, 200);
    ASSERT_EQ(s.JoinPeer(3), NetResult::Ok);
    EXPECT_EQ(s.ids[2], joinerId);
    s.Settle(500);
    EXPECT_TRUE(Lists(s.net.Peer(1), joinerId));
    EXPECT_TRUE(Lists(s.net.Peer(3), s.ids[1]));
    EXPECT_GE(s.net.Peer(1).Counters().malformedPackets, 1u);
}

// Peer 1 leaves joiner 2 unanswered; joiner 3 gets in meanwhile. Then the host and peer 1 leave: peer
// 3 must not take peer 2, which never finished joining, for the host.
TEST(NetHostileMemberTest, AMemberStillJoiningNeverBecomesHost) {
    Session s;
    s.Start(2);
    s.net.AddPeer();
    s.net.AddPeer();
    s.net.Silence(1, 2);
    NetResult lateJoin = NetResult::Unavailable;
    bool left = false;
    s.net.OnStep([&](uint32_t) {
        // Once peer 2 has been admitted and is waiting for peer 1.
        NetSessionDesc desc;
        if (lateJoin != NetResult::Unavailable || s.net.Peer(0).GetSessionDesc(desc) != NetResult::Ok ||
            desc.currentPlayers < 3) {
            return;
        }
        lateJoin = s.JoinPeer(3);
        s.net.Peer(0).Close();
        s.net.Peer(1).Close();
        left = true;
    });
    EXPECT_NE(s.JoinPeer(2), NetResult::Ok);
    s.net.OnStep(nullptr);
    ASSERT_TRUE(left);
    EXPECT_EQ(lateJoin, NetResult::Ok);
    s.Settle(1000);
    std::vector<NetPlayerId> hosts;
    for (const Received& r : Drain(s.net.Peer(3))) {
        if (r.event.type == NetEventType::NewHost) hosts.push_back(r.event.player);
    }
    const NetPlayerId self = s.net.Peer(3).LocalId();
    ASSERT_NE(self, 0u);
    EXPECT_EQ(s.net.Peer(3).HostId(), self);
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), s.ids[1] + 1), 0) << "took the joiner for the host";
}

// The host leaves while a joiner is half-way in: the joiner is told the join failed, the members agree
// on the next host (a third peer included), and the joiner then joins the new host.
TEST(NetHostileMemberTest, TheHostLeavingDuringAJoinLeavesEveryoneAgreed) {
    Session s;
    s.Start(3);
    s.net.AddPeer();
    s.net.Silence(2, 3);  // the joiner waits on peer 2 while the host goes
    bool left = false;
    s.net.OnStep([&](uint32_t) {
        NetSessionDesc desc;
        if (left || s.net.Peer(0).GetSessionDesc(desc) != NetResult::Ok || desc.currentPlayers < 4) return;
        s.net.Peer(0).Close();
        left = true;
    });
    EXPECT_EQ(s.JoinPeer(3), NetResult::ConnectionLost);
    s.net.OnStep(nullptr);
    s.Settle(1000);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.net.Peer(i).HostId(), s.ids[1]);
        EXPECT_EQ(s.net.Peer(i).Players(), (std::vector<NetPlayerId>{s.ids[1], s.ids[2]}));
        bool told = false;
        for (const Received& r : Drain(s.net.Peer(i))) {
            if (r.event.type == NetEventType::NewHost) told = r.event.player == s.ids[1];
        }
        EXPECT_TRUE(told);
    }
    s.net.Slow(2, 3, 0);
    ASSERT_EQ(s.JoinPeer(3), NetResult::Ok);
    s.Settle(500);
    EXPECT_EQ(s.net.Peer(2).Players(), (std::vector<NetPlayerId>{s.ids[1], s.ids[2], s.ids[3]}));
    EXPECT_EQ(s.net.Peer(3).HostId(), s.ids[1]);
}

// A transport with as many datagrams waiting as a test likes, that keeps what the mesh sends.
class FloodTransport final : public NetTransport {
public:
    bool Open() override { return true; }
    void Shut() override {}
    uint16_t DefaultPort() const override { return 28150; }
    bool SendDatagram(const NetAddress& to, bool, std::span<const uint8_t>) override {
        sent.push_back(to);
        return true;
    }
    LinkId Connect(const NetAddress&) override { return 0; }
    void Disconnect(LinkId) override {}
    bool Send(LinkId, bool, std::span<const uint8_t>) override { return false; }
    NetAddress LinkAddress(LinkId) const override { return {}; }
    bool Poll(TransportEvent& event) override {
        if (waiting.empty()) return false;
        event = waiting.front();
        waiting.pop_front();
        ++polled;
        return true;
    }
    void Wait(uint32_t milliseconds) override { now += milliseconds; }
    uint32_t Now() override { return now; }
    uint32_t Random() override { return 0x12345; }

    std::deque<TransportEvent> waiting;
    std::vector<NetAddress> sent;
    size_t polled = 0;
    uint32_t now = 1000;
};

TransportEvent Query(const NetAddress& from) {
    WireWriter out;
    out.U32(0x51564F4B);
    out.U8(1);
    out.Guid(kApp);
    out.U32(7);
    TransportEvent event;
    event.type = TransportEventType::Datagram;
    event.from = from;
    event.data = out.Buffer();
    return event;
}

// A host on a FloodTransport.
struct FloodedHost {
    FloodedHost() : transport(new FloodTransport), mesh(std::unique_ptr<NetTransport>(transport), limits) {
        EXPECT_EQ(mesh.Initialise(""), NetResult::Ok);
        EXPECT_EQ(mesh.Host(Desc(8)), NetResult::Ok);
    }
    NetMeshLimits limits;
    FloodTransport* transport;  // owned by the mesh
    NetMesh mesh;
};

TEST(NetHostileMemberTest, OneServiceHandlesABoundedNumberOfEvents) {
    FloodedHost host;
    FloodTransport& transport = *host.transport;
    NetMesh& mesh = host.mesh;
    const NetMeshLimits& limits = host.limits;
    for (int i = 0; i < 20000; ++i) transport.waiting.push_back(Query(NetAddress{0x0A090000u + static_cast<uint32_t>(i), 5}));
    mesh.Service();
    EXPECT_EQ(transport.polled, limits.maxEventsPerService);
    mesh.Service();
    EXPECT_EQ(transport.polled, 2 * limits.maxEventsPerService);
}

// Queries whose source may be forged: each address gets a few answers a second, others are not held up.
TEST(NetHostileMemberTest, QueryAnswersAreRateLimitedPerSource) {
    FloodedHost host;
    FloodTransport& transport = *host.transport;
    NetMesh& mesh = host.mesh;
    const NetMeshLimits& limits = host.limits;
    const NetAddress victim{0x0A090909, 28150}, other{0x0A080808, 28151};
    auto answersTo = [&](const NetAddress& to) {
        return std::count_if(transport.sent.begin(), transport.sent.end(), [&](const NetAddress& a) { return a.ip == to.ip; });
    };
    for (int i = 0; i < 100; ++i) transport.waiting.push_back(Query(NetAddress{victim.ip, static_cast<uint16_t>(1000 + i)}));
    for (int i = 0; i < 3; ++i) transport.waiting.push_back(Query(other));
    mesh.Service();
    EXPECT_EQ(answersTo(victim), static_cast<long>(limits.answersPerSourcePerSecond));
    EXPECT_EQ(answersTo(other), 3);
    EXPECT_EQ(mesh.Counters().unansweredQueries, 100u - limits.answersPerSourcePerSecond);
    transport.now += 1000;
    transport.waiting.push_back(Query(victim));
    mesh.Service();
    EXPECT_EQ(answersTo(victim), static_cast<long>(limits.answersPerSourcePerSecond) + 1);
}

}  // namespace
}  // namespace kov::platform
