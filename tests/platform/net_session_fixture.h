// The in-memory session fixture the network tests share: a host and peers that find it and join.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/memory_network.h"

namespace kov::platform::testing {

// Builds an in-memory session for tests to drive: peers are added to a MemoryNetwork, peer 0 hosts
// what Desc describes, and the others find it by application id and join in turn. The ids list
// grows as players are made, so ids[i] belongs to peer i as long as peers join in index order and
// none fails. Drain empties a peer's queue between phases, so later checks see new events alone.
inline const NetGuid kApp = [] {
    NetGuid guid;
    for (size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    return guid;
}();

struct Received {
    NetEvent event;
    std::vector<uint8_t> data;
};

// Receives until NoMessage; any other failure is reported and the loop goes on. The buffer is
// reused, so just event.size bytes are copied: what lies past them may come from an earlier,
// longer message.
inline std::vector<Received> Drain(NetSessions& peer) {
    std::vector<Received> out;
    std::vector<uint8_t> buffer(kNetMaxMessageSize);
    NetEvent event;
    for (NetResult r; (r = peer.Receive(event, buffer)) != NetResult::NoMessage;) {
        EXPECT_EQ(r, NetResult::Ok) << NetResultName(r);
        out.push_back({event, std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(event.size))});
    }
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline NetSessionDesc Desc(int32_t maxPlayers, const std::string& name = "arena") {
    NetSessionDesc desc;
    desc.application = kApp;
    desc.flags = kNetSessionMigrateHost | kNetSessionKeepAlive;
    desc.maxPlayers = maxPlayers;
    desc.name = name;
    desc.user = {999, (3u << 8) | 7u, 0, 0x55B90004};
    return desc;
}

// A network of peers: peer 0 hosts, the others find it and join in turn, every one makes its player.
class Session {
public:
    explicit Session(uint32_t seed = 7, NetMeshLimits limits = {}) : net(seed, limits) {}

    // A failed ASSERT returns from Start, not from the calling test, which then goes on with fewer
    // ids than peers.
    void Start(size_t peers, int32_t maxPlayers = 8, const std::string& queryAddress = "") {
        for (size_t i = 0; i < peers; ++i) net.AddPeer();
        ASSERT_EQ(net.Peer(0).Initialise(""), NetResult::Ok);
        ASSERT_EQ(net.Peer(0).Host(Desc(maxPlayers)), NetResult::Ok);
        NetPlayerId id = 0;
        ASSERT_EQ(net.Peer(0).CreatePlayer("host", id), NetResult::Ok);
        ids.push_back(id);
        for (size_t i = 1; i < peers; ++i) {
            ASSERT_EQ(JoinPeer(i, queryAddress), NetResult::Ok) << "peer " << i;
        }
        Settle();
    }

    NetResult JoinPeer(size_t i, const std::string& queryAddress = "") {
        NetSessions& peer = net.Peer(i);
        EXPECT_EQ(peer.Initialise(queryAddress), NetResult::Ok);
        std::vector<NetSessionDesc> found;
        // Queries and answers can be lost under injected faults, so an empty find is repeated, up
        // to 20 times.
        for (int tries = 0; tries < 20 && found.empty(); ++tries) peer.FindSessions(kApp, 100, found);
        if (found.empty()) return NetResult::NoSession;
        NetResult joined = peer.Join(found.front().instance, 3000);
        if (joined != NetResult::Ok) return joined;
        NetPlayerId id = 0;
        EXPECT_EQ(peer.CreatePlayer("peer" + std::to_string(i), id), NetResult::Ok);
        ids.push_back(id);
        return NetResult::Ok;
    }

    void Settle(uint32_t ms = 1500) { net.Advance(ms); }

    MemoryNetwork net;
    std::vector<NetPlayerId> ids;
};

}  // namespace kov::platform::testing
