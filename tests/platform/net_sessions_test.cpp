// The session layer on the in-memory network: finding, joining, players, messages, host migration,
// refusals, and what it does with bytes no honest peer sends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/headless/memory_network.h"
#include "platform/net_address.h"
#include "platform/net_wire.h"
#include "tests/platform/net_session_fixture.h"

namespace kov::platform {
namespace {

using namespace kov::platform::testing;

// Exercises address parsing first, then the session layer end to end on a simulated network with
// its own clock. A typical test builds a Session, drains the events its set-up caused, acts on one
// peer or injects raw bytes on a link, lets time pass with Settle or Advance, and compares events,
// player lists and counters. Blocking calls such as FindSessions and Join move the clock
// themselves. Injected packets skip the sender's checks, so they show what the receiver refuses by
// itself.
TEST(NetAddressTest, ParsesDottedAddressesWithAnOptionalPort) {
    struct Row {
        const char* text;
        bool ok;
        uint32_t ip;
        uint16_t port;
    };
    // The expected port is 500, the default handed to the parser, where the text names none. The
    // first number of the address is the highest byte, and a leading zero does not mean octal: 010
    // is 10, not 8.
    const Row rows[] = {
        {"127.0.0.1", true, 0x7F000001, 500},
        {"10.0.0.1:28150", true, 0x0A000001, 28150},
        {"010.0.0.1", true, 0x0A000001, 500},
        {"255.255.255.255:65535", true, 0xFFFFFFFF, 65535},
        {"256.0.0.1", false, 0, 0},
        {"10.0.0", false, 0, 0},
        {"10.0.0.1.5", false, 0, 0},
        {"10.0.0.1:0", false, 0, 0},
        {"10.0.0.1:65536", false, 0, 0},
        {"10.0.0.1:", false, 0, 0},
        {"1000.0.0.1", false, 0, 0},
        {"", false, 0, 0},
        {"host.example", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::optional<NetAddress> parsed = ParseNetAddress(row.text, 500);
        ASSERT_EQ(parsed.has_value(), row.ok);
        // The ip and port of a refused row are never compared; their zeros are fillers.
        if (row.ok) {
            EXPECT_EQ(*parsed, (NetAddress{row.ip, row.port}));
        }
    }
    EXPECT_EQ(FormatNetAddress(NetAddress{0x7F000001, 28150}), "127.0.0.1:28150");
}

// 2 to 8 peers under loss, duplication, reordering and delay: all join, all see the same players,
// guaranteed messages arrive once and in order per sender, unreliable ones in order and never twice,
// and when the host vanishes everyone takes the next in join order.
class MeshUnderFaults : public ::testing::TestWithParam<int> {};

TEST_P(MeshUnderFaults, JoinsExchangesAndAgreesOnTheNewHost) {
    const size_t peers = static_cast<size_t>(GetParam());
    // The seed follows the peer count, 62 for two peers and 248 for eight, so a size that fails
    // can be run again with the same faults.
    Session s(static_cast<uint32_t>(peers) * 31);
    NetFaults faults;
    faults.lossPercent = 10;
    faults.duplicatePercent = 10;
    faults.reorderPercent = 30;
    faults.minDelayMs = 1;
    faults.maxDelayMs = 12;
    // Set before Start, so that finding, joining and making players go through the faults too.
    s.net.SetFaults(faults);
    s.Start(peers);
    ASSERT_EQ(s.ids.size(), peers);

    for (size_t i = 0; i < peers; ++i) {
        EXPECT_EQ(s.net.Peer(i).Players(), s.ids) << "peer " << i;
        EXPECT_EQ(s.net.Peer(i).HostId(), s.ids[0]);
        NetSessionDesc desc;
        ASSERT_EQ(s.net.Peer(i).GetSessionDesc(desc), NetResult::Ok);
        EXPECT_EQ(desc.currentPlayers, static_cast<int32_t>(peers));
        EXPECT_EQ(desc.name, "arena");
    }
    // Each peer hears of the players made after its own.
    for (size_t i = 0; i < peers; ++i) {
        std::vector<NetPlayerId> joined;
        // This drain also clears the queue of set-up events, which the later check that everything
        // received is a Message relies on.
        for (const Received& r : Drain(s.net.Peer(i))) {
            if (r.event.type == NetEventType::PlayerJoined) joined.push_back(r.event.player);
        }
        std::vector<NetPlayerId> later(s.ids.begin() + static_cast<long>(i) + 1, s.ids.end());
        EXPECT_EQ(joined, later) << "peer " << i;
    }

    constexpr int kMessages = 30;
    for (int m = 0; m < kMessages; ++m) {
        for (size_t i = 0; i < peers; ++i) {
            const std::string text = std::to_string(m);
            // The first letter tells the receiver how the message was sent, and the number gives
            // its place in the sender's order. Both kinds are sent in every round, so they share
            // the links.
            ASSERT_EQ(s.net.Peer(i).Send(s.ids[i], kNetAllPlayers, kNetSendGuaranteed, Bytes("g" + text)), NetResult::Ok);
            ASSERT_EQ(s.net.Peer(i).Send(s.ids[i], kNetAllPlayers, 0, Bytes("u" + text)), NetResult::Ok);
        }
        // Rounds are 3 ms apart while a packet may be delayed up to 12 ms, so packets of several
        // rounds are under way together and can overtake each other.
        s.net.Advance(3);
    }
    s.Settle();
    for (size_t i = 0; i < peers; ++i) {
        std::map<NetPlayerId, std::vector<int>> guaranteed, unreliable;
        for (const Received& r : Drain(s.net.Peer(i))) {
            ASSERT_EQ(r.event.type, NetEventType::Message);
            EXPECT_EQ(r.event.to, kNetAllPlayers);
            // For example "g17" from peer 2 adds 17 to guaranteed[ids[2]].
            const std::string text(r.data.begin(), r.data.end());
            (text[0] == 'g' ? guaranteed : unreliable)[r.event.from].push_back(std::stoi(text.substr(1)));
        }
        for (size_t j = 0; j < peers; ++j) {
            if (j == i) continue;
            std::vector<int> all(kMessages);
            for (int m = 0; m < kMessages; ++m) all[static_cast<size_t>(m)] = m;
            EXPECT_EQ(guaranteed[s.ids[j]], all) << "peer " << i << " from " << j;
            // Gaps are allowed here but repeats and steps back are not: 0, 1, 4 passes, while 0,
            // 1, 1 and 0, 4, 1 fail. An empty list passes as well.
            const std::vector<int>& u = unreliable[s.ids[j]];
            EXPECT_TRUE(std::is_sorted(u.begin(), u.end()) && std::adjacent_find(u.begin(), u.end()) == u.end());
        }
        // Uses count, since indexing the map would create the very entry that must be absent; the
        // loop above skips j == i for its part.
        EXPECT_EQ(guaranteed.count(s.ids[i]), 0u) << "a peer does not hear itself";
    }
    // Shows that the faults really struck; otherwise the checks above could pass on a network that
    // lost and repeated nothing.
    EXPECT_GT(s.net.LostCount(), 0u);
    EXPECT_GT(s.net.DuplicatedCount(), 0u);

    s.net.Crash(0);
    s.Settle(2000);
    for (size_t i = 1; i < peers; ++i) {
        EXPECT_EQ(s.net.Peer(i).HostId(), s.ids[1]) << "peer " << i;
        std::vector<Received> events = Drain(s.net.Peer(i));
        // Exactly two events, the departure before the new host, and peer 1 is told of its own
        // promotion like the rest. This counts on the queues having been drained after the
        // messages.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].event.type, NetEventType::PlayerLeft);
        EXPECT_EQ(events[0].event.player, s.ids[0]);
        EXPECT_EQ(events[1].event.type, NetEventType::NewHost);
        EXPECT_EQ(events[1].event.player, s.ids[1]);
    }
    // With two peers, peer 1 is alone after the crash and nobody is left to take over from it.
    if (peers < 3) return;
    // The new host leaves properly; the next one takes over, and can admit a newcomer.
    s.net.Peer(1).Close();
    s.Settle();
    for (size_t i = 2; i < peers; ++i) EXPECT_EQ(s.net.Peer(i).HostId(), s.ids[2]) << "peer " << i;
}

// Range leaves out its end, so the sizes are 2 to 8.
INSTANTIATE_TEST_SUITE_P(Peers, MeshUnderFaults, ::testing::Range(2, 9));

TEST(NetSessionsTest, ANewHostAdmitsNewcomersWithFreshIds) {
    Session s;
    s.Start(3);
    s.net.Peer(0).Close();
    s.Settle();
    ASSERT_EQ(s.net.Peer(1).HostId(), s.ids[1]);
    s.net.AddPeer();
    ASSERT_EQ(s.JoinPeer(3), NetResult::Ok);
    s.Settle();
    EXPECT_EQ(s.net.Peer(1).Players(), (std::vector<NetPlayerId>{s.ids[1], s.ids[2], s.ids[3]}));
    EXPECT_EQ(s.net.Peer(3).Players(), s.net.Peer(2).Players());
    // The departed host's id stays in ids[0], and the new host must not hand it out again.
    EXPECT_NE(s.ids[3], s.ids[0]);
}

TEST(NetSessionsTest, ALockedOrFullSessionRefusesJoins) {
    Session s;
    s.Start(2, 2);
    s.net.AddPeer();
    EXPECT_EQ(s.JoinPeer(2), NetResult::Full);

    NetSessionDesc desc;
    ASSERT_EQ(s.net.Peer(0).GetSessionDesc(desc), NetResult::Ok);
    // Room is made before locking, so that the next refusal can come from the lock alone: at 2 of
    // 2 places it might just as well be Full.
    desc.maxPlayers = 8;
    desc.flags |= kNetSessionJoinDisabled;
    ASSERT_EQ(s.net.Peer(0).SetSessionDesc(desc), NetResult::Ok);
    s.net.Peer(2).Close();
    EXPECT_EQ(s.JoinPeer(2), NetResult::Locked);
    // The member sees the host's description; only the host may change it.
    s.Settle(100);
    NetSessionDesc seen;
    ASSERT_EQ(s.net.Peer(1).GetSessionDesc(seen), NetResult::Ok);
    EXPECT_TRUE(seen.flags & kNetSessionJoinDisabled);
    // The description goes back unchanged, so it is the caller's role that is refused and not the
    // content.
    EXPECT_EQ(s.net.Peer(1).SetSessionDesc(seen), NetResult::NotHost);

    desc.flags &= ~kNetSessionJoinDisabled;
    ASSERT_EQ(s.net.Peer(0).SetSessionDesc(desc), NetResult::Ok);
    s.net.Peer(2).Close();
    EXPECT_EQ(s.JoinPeer(2), NetResult::Ok);
    // One Full and one Locked; the join that succeeded adds nothing.
    EXPECT_EQ(s.net.Peer(0).Counters().refusedJoins, 2u);
}

TEST(NetSessionsTest, AnAddressGivenAsksThatHostAlone) {
    Session s;
    s.net.AddPeer();
    s.net.AddPeer();
    s.net.AddPeer();
    ASSERT_EQ(s.net.Peer(0).Initialise(""), NetResult::Ok);
    ASSERT_EQ(s.net.Peer(0).Host(Desc(8, "first")), NetResult::Ok);
    ASSERT_EQ(s.net.Peer(1).Initialise(""), NetResult::Ok);
    ASSERT_EQ(s.net.Peer(1).Host(Desc(8, "second")), NetResult::Ok);

    std::vector<NetSessionDesc> found;
    ASSERT_EQ(s.net.Peer(2).Initialise(""), NetResult::Ok);
    s.net.Peer(2).FindSessions(kApp, 50, found);
    EXPECT_EQ(found.size(), 2u);
    ASSERT_EQ(s.net.Peer(2).Initialise(FormatNetIp(s.net.PeerAddress(1).ip)), NetResult::Ok);
    s.net.Peer(2).FindSessions(kApp, 50, found);
    // The list still held both sessions from the find before, so a size of 1 also shows that a
    // find replaces its contents instead of adding to them.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "second");
    EXPECT_EQ(found[0].user, Desc(8).user);
    EXPECT_EQ(s.net.Peer(2).Initialise("10.0.0"), NetResult::BadAddress);
    // Another application's sessions are not listed.
    NetGuid other = kApp;
    // Changes a single bit, 0xA0 to 0xA1 in the first byte, so a nearly equal application id must
    // still count as another one.
    other.bytes[0] ^= 1;
    ASSERT_EQ(s.net.Peer(2).Initialise(""), NetResult::Ok);
    s.net.Peer(2).FindSessions(other, 50, found);
    EXPECT_TRUE(found.empty());
}

TEST(NetSessionsTest, MessagesOverTheLimitAreRefusedAndTheRestStillArrive) {
    Session s;
    s.Start(2);
    NetSessions& host = s.net.Peer(0);
    const std::vector<uint8_t> tooBig(kNetMaxMessageSize + 1, 7);
    EXPECT_EQ(host.Send(s.ids[0], kNetAllPlayers, kNetSendGuaranteed, tooBig), NetResult::TooBig);
    // Bytes a session layer of ours never sends: a message one byte over, then a proper one.
    std::vector<uint8_t> raw = {11, 1};
    // The same payload that Send has just refused, now put straight on the link, so the receiver's
    // own limit is tested.
    raw.insert(raw.end(), tooBig.begin(), tooBig.end());
    ASSERT_TRUE(s.net.InjectPacket(0, 1, true, raw));
    const std::vector<uint8_t> largest(kNetMaxMessageSize, 9);
    ASSERT_EQ(host.Send(s.ids[0], s.ids[1], kNetSendGuaranteed, largest), NetResult::Ok);
    ASSERT_EQ(host.Send(s.ids[0], s.ids[1], kNetSendGuaranteed, Bytes("after")), NetResult::Ok);
    s.Settle(50);
    // The oversized message is counted and dropped but the link survives: the two messages sent
    // after it arrive below.
    EXPECT_EQ(s.net.Peer(1).Counters().tooBigMessages, 1u);

    // A buffer smaller than the message: that one is refused, and the next receive goes on.
    std::vector<uint8_t> small(16);
    NetEvent event;
    ASSERT_EQ(s.net.Peer(1).Receive(event, small), NetResult::BufferTooSmall);
    // The event is filled in even when the buffer is too small, so a caller learns the size it
    // needed. The message itself is gone, as the next receive returns the one after it.
    EXPECT_EQ(event.size, kNetMaxMessageSize);
    ASSERT_EQ(s.net.Peer(1).Receive(event, small), NetResult::Ok);
    EXPECT_EQ(std::string(small.begin(), small.begin() + 5), "after");
    EXPECT_EQ(event.from, s.ids[0]);
    EXPECT_EQ(event.to, s.ids[1]);
}

TEST(NetSessionsTest, TheSenderIsTheLinkNotAnythingInThePacket) {
    Session s;
    s.Start(3);
    Drain(s.net.Peer(2));
    // Peer 1's link carries a message whose bytes name the host; it is peer 1's all the same.
    WireWriter raw;
    raw.U8(11);
    raw.U8(1);
    raw.U32(s.ids[0]);
    ASSERT_TRUE(s.net.InjectPacket(1, 2, true, raw.Buffer()));
    s.Settle(20);
    std::vector<Received> got = Drain(s.net.Peer(2));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event.from, s.ids[1]);
    // Nobody may send as another player, nor to itself.
    EXPECT_EQ(s.net.Peer(1).Send(s.ids[0], kNetAllPlayers, 0, Bytes("x")), NetResult::InvalidPlayer);
    // 0x12345 is no player of this session; an unknown receiver gets the same result as a sender
    // that is not one's own.
    EXPECT_EQ(s.net.Peer(1).Send(s.ids[1], 0x12345, 0, Bytes("x")), NetResult::InvalidPlayer);
}

TEST(NetSessionsTest, AHostCannotGrowTheMemberListNorSkipTheOrderCounter) {
    Session s;
    s.Start(2);
    Drain(s.net.Peer(1));
    // "Member added" as the host sends it: id, order, address, next order.
    auto added = [](uint32_t id, uint32_t order, uint32_t nextOrder) {
        WireWriter w;
        w.U8(6);
        w.U32(id);
        w.U32(order);
        // Gives every added id an address of its own: 0x7001 becomes 0x0A007101, which is
        // 10.0.113.1.
        w.U32(0x0A000100 + id);
        w.U16(28150);
        w.U32(nextOrder);
        return w.Buffer();
    };
    const uint64_t before = s.net.Peer(1).Counters().malformedPackets;
    // A next order that skips ahead would wrap a later host's counter onto ids already in use.
    ASSERT_TRUE(s.net.InjectPacket(0, 1, true, added(0x7001, 5, 0xFFFFFFFF)));
    // Here the next order does equal order + 1, but only because 32 bits overflow to 0, so a plain
    // comparison of the two would let it through.
    ASSERT_TRUE(s.net.InjectPacket(0, 1, true, added(0x7002, 0xFFFFFFFF, 0)));
    s.Settle(20);
    EXPECT_EQ(s.net.Peer(1).Counters().malformedPackets, before + 2);
    // Honest-looking additions stop at the most players a session may have (the two already in it
    // count).
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(s.net.InjectPacket(0, 1, true, added(0x7100 + i, 100 + i, 101 + i)));
    }
    s.Settle(50);
    // If the limit were 8, six of the twenty would fit beside the two members and fourteen would
    // be counted, on top of the two refused before.
    EXPECT_EQ(s.net.Peer(1).Counters().malformedPackets, before + 2 + (20 - (kNetMaxPlayers - 2)));
}

TEST(NetSessionsTest, MalformedPacketsAndAnswersAreDroppedWithoutHarm) {
    Session s;
    s.Start(2);
    Drain(s.net.Peer(0));
    Drain(s.net.Peer(1));
    // Truncated, unknown, and host-only packets from a member that is not the host.
    const std::vector<std::vector<uint8_t>> junk = {
        {}, {99}, {8}, {8, 200, 0, 'a'}, {6, 1, 2}, {7, 1, 0, 0, 0}, {10, 1}, {11}, {11, 5, 'x'}, {2, 0, 0},
    };
    // The same list goes both ways, first as from the host to the member, then from the member to
    // the host.
    for (const std::vector<uint8_t>& packet : junk) s.net.InjectPacket(0, 1, true, packet);
    for (const std::vector<uint8_t>& packet : junk) s.net.InjectPacket(1, 0, true, packet);
    s.Settle(50);
    EXPECT_TRUE(Drain(s.net.Peer(1)).empty());
    EXPECT_TRUE(Drain(s.net.Peer(0)).empty());
    // A lower bound: at least eight of the ten packets must count as malformed. The checks on
    // events and players make sure that the others changed nothing either.
    EXPECT_GE(s.net.Peer(1).Counters().malformedPackets, 8u);
    EXPECT_EQ(s.net.Peer(1).Players(), s.ids);

    // A session answer with a name past its bound, and one that was never asked for.
    s.net.AddPeer();
    NetMesh& finder = s.net.Peer(2);
    // No peer has this address, so no real session can answer the find. The answers injected below
    // come from it, so their source gives no reason to refuse them.
    ASSERT_EQ(finder.Initialise("10.0.0.9"), NetResult::Ok);
    std::vector<NetSessionDesc> found;
    finder.FindSessions(kApp, 10, found);
    auto answer = [&](size_t nameLength, uint32_t token) {
        WireWriter out;
        out.U32(0x41564F4B);
        out.U8(1);
        out.U32(token);
        out.Guid(kApp);
        out.Guid(NetGuid{});
        out.U32(0);
        out.U8(8);
        out.U8(1);
        // The length field matches the bytes that follow, so the long name breaks the bound
        // without the packet being cut short.
        out.U16(static_cast<uint16_t>(nameLength));
        out.Bytes(std::vector<uint8_t>(nameLength, 'n'));
        for (int i = 0; i < 4; ++i) out.U32(0);
        return out.Buffer();
    };
    s.net.InjectDatagram(NetAddress{0x0A000009, 28150}, 2, answer(kNetMaxSessionNameLength + 1, 0));
    s.net.InjectDatagram(NetAddress{0x0A000009, 28150}, 2, answer(4, 12345));
    s.Settle(10);
    finder.FindSessions(kApp, 10, found);
    EXPECT_TRUE(found.empty());
    // Neither answer is listed, yet just one of the two counts as malformed.
    EXPECT_EQ(finder.Counters().malformedPackets, 1u);
}

TEST(NetSessionsTest, TheHostRemovesAPlayerAndEveryoneDropsIt) {
    Session s;
    s.Start(3);
    for (size_t i = 0; i < 3; ++i) Drain(s.net.Peer(i));
    EXPECT_EQ(s.net.Peer(1).DestroyPlayer(s.ids[2]), NetResult::NotHost);
    std::string address;
    ASSERT_EQ(s.net.Peer(0).GetPlayerAddress(s.ids[2], address), NetResult::Ok);
    EXPECT_EQ(address, "10.0.0.3");
    ASSERT_EQ(s.net.Peer(0).DestroyPlayer(s.ids[2]), NetResult::Ok);
    s.Settle(100);
    std::vector<Received> removed = Drain(s.net.Peer(2));
    // The removed peer first hears that its own player left, then that the session is lost. The
    // others get the departure alone, as the host has not changed.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].event.type, NetEventType::PlayerLeft);
    EXPECT_EQ(removed[0].event.player, s.ids[2]);
    EXPECT_EQ(removed[1].event.type, NetEventType::SessionLost);
    EXPECT_EQ(s.net.Peer(2).LocalId(), 0u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s.net.Peer(i).Players(), (std::vector<NetPlayerId>{s.ids[0], s.ids[1]}));
    }
    std::vector<Received> left = Drain(s.net.Peer(1));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].event.player, s.ids[2]);
}

TEST(NetSessionsTest, ABrokenLinkBetweenMembersIsSettledByTheHost) {
    Session s;
    s.Start(4);
    for (size_t i = 0; i < 4; ++i) Drain(s.net.Peer(i));
    s.net.CutLink(2, 3);
    s.Settle(2000);
    // The host removes one of the two; the rest keep one list.
    const std::vector<NetPlayerId> players = s.net.Peer(0).Players();
    // Three left of four: two would mean that both ends of the cut link were dropped, four that
    // the host did nothing.
    EXPECT_EQ(players.size(), 3u);
    for (size_t i = 0; i < 4; ++i) {
        // Which of the two goes is left open; the removed one has no local player any more and is
        // skipped.
        if (s.net.Peer(i).LocalId() == 0) continue;
        EXPECT_EQ(s.net.Peer(i).Players(), players) << "peer " << i;
    }
}

// The first queries are lost; the find asks again while it waits, and hears the host.
TEST(NetSessionsTest, AFindAsksAgainWhileItWaits) {
    Session s;
    s.Start(1);
    s.net.AddPeer();
    NetFaults lossy;
    lossy.lossPercent = 100;
    s.net.SetFaults(lossy);
    const uint32_t start = s.net.Now();
    // The find blocks, so the network can be mended during it only from this callback, which runs
    // as the clock moves. For the first 700 of the 2000 ms everything is lost, so a single query
    // at the start would find nothing.
    s.net.OnStep([&](uint32_t now) {
        if (now - start >= 700) s.net.SetFaults(NetFaults{});
    });
    NetMesh& finder = s.net.Peer(1);
    ASSERT_EQ(finder.Initialise(""), NetResult::Ok);
    std::vector<NetSessionDesc> found;
    EXPECT_EQ(finder.FindSessions(kApp, 2000, found), NetResult::Ok);
    s.net.OnStep(nullptr);
    EXPECT_EQ(found.size(), 1u);
}

TEST(NetSessionsTest, ASessionWithoutMigrationIsLostWithItsHost) {
    Session s;
    s.net.AddPeer();
    s.net.AddPeer();
    ASSERT_EQ(s.net.Peer(0).Initialise(""), NetResult::Ok);
    NetSessionDesc desc = Desc(4);
    // Clears the migration flag that Desc sets, so peer 1 must not take over when the host closes.
    desc.flags = 0;
    // This name and the player's below are longer than their limits. Both calls still succeed, and
    // the member sees the names cut to the longest length allowed.
    desc.name = std::string(400, 's');
    ASSERT_EQ(s.net.Peer(0).Host(desc), NetResult::Ok);
    NetPlayerId id;
    ASSERT_EQ(s.net.Peer(0).CreatePlayer(std::string(100, 'p'), id), NetResult::Ok);
    // Start was not used, so the host's id is added by hand; JoinPeer then puts peer 1's at
    // ids[1].
    s.ids.push_back(id);
    ASSERT_EQ(s.JoinPeer(1), NetResult::Ok);
    NetSessionDesc seen;
    ASSERT_EQ(s.net.Peer(1).GetSessionDesc(seen), NetResult::Ok);
    EXPECT_EQ(seen.name.size(), kNetMaxSessionNameLength);
    std::string name;
    ASSERT_EQ(s.net.Peer(1).GetPlayerName(s.ids[0], name), NetResult::Ok);
    EXPECT_EQ(name.size(), kNetMaxPlayerNameLength);
    Drain(s.net.Peer(1));
    s.net.Peer(0).Close();
    s.Settle(100);
    std::vector<Received> events = Drain(s.net.Peer(1));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event.type, NetEventType::SessionLost);
    // An id of 0 stands for no host, since nobody takes over.
    EXPECT_EQ(s.net.Peer(1).HostId(), 0u);
}

}  // namespace
}  // namespace kov::platform
