// The headless network the net_session fuzz target and its seed maker share: peer 0 hosts, peer 1 has
// joined, both have their players; peer 2 hosts a session of its own and has opened a link to peer 0
// that has not said who it is yet. The network's seed is fixed, so ids and the instance are the same
// in both programs, and seeds made from one session match the other.
//
// The fuzz input is a run of records: a kind byte, a 16-bit little-endian length, that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/headless/memory_network.h"
#include "platform/net_wire.h"

namespace kov::fuzz {

enum NetRecordKind : uint8_t {
    kMemberToHost = 0,      // peer 1 to peer 0, reliable
    kMemberToHostLossy = 1, // peer 1 to peer 0, unreliable
    kHostToMember = 2,      // peer 0 to peer 1, reliable
    kStrangerToHost = 3,    // peer 2 to peer 0 on a link not yet known; empty: new links to peers 0 and 1
    kDatagramToHost = 4,    // from peer 1's address
    kDatagramToMember = 5,  // from peer 0's address
    kAddressText = 6,       // parsed as an address the user typed
    kWait = 7,              // time moves on by the first byte, in ms; an empty one queries for sessions
    kHostAnswer = 8,        // a lone joiner's first packet from the session it joins (see below)
    kStrangerToMember = 9,  // peer 2 to peer 1 on a link not yet known (opened by an empty kStrangerToHost)
    kNetRecordKinds = 10,
};

// The session a lone joiner on a scripted link finds and joins: the first packet it gets from the
// host is the record's bytes, and every member it then links to says it is there.
inline constexpr uint32_t kScriptRandom = 0x2468;  // so the joiner's query token is kScriptRandom | 1
inline constexpr platform::NetAddress kScriptHost{(10u << 24) | (9u << 16) | (9u << 8) | 9u, 28150};
inline platform::NetGuid ScriptInstance() {
    platform::NetGuid g;
    for (size_t i = 0; i < g.bytes.size(); ++i) g.bytes[i] = static_cast<uint8_t>(0xC0 + i);
    return g;
}

inline const platform::NetGuid& FuzzApplication() {
    static const platform::NetGuid guid = [] {
        platform::NetGuid g;
        for (size_t i = 0; i < g.bytes.size(); ++i) g.bytes[i] = static_cast<uint8_t>(0x5A + i);
        return g;
    }();
    return guid;
}

struct NetFuzzWorld {
    platform::MemoryNetwork net{3};
    bool ready = false;

    NetFuzzWorld() {
        for (int i = 0; i < 3; ++i) net.AddPeer();
        platform::NetSessionDesc desc;
        desc.application = FuzzApplication();
        desc.flags = platform::kNetSessionMigrateHost | platform::kNetSessionKeepAlive;
        desc.maxPlayers = 4;
        desc.name = "fuzz arena";
        desc.user = {999, 0x307, 0, 0x55B90004};
        platform::NetPlayerId id = 0;
        platform::NetMesh& host = net.Peer(0);
        platform::NetMesh& member = net.Peer(1);
        platform::NetMesh& stranger = net.Peer(2);
        if (host.Initialise("") != platform::NetResult::Ok || host.Host(desc) != platform::NetResult::Ok ||
            host.CreatePlayer("host", id) != platform::NetResult::Ok) {
            return;
        }
        if (member.Initialise("") != platform::NetResult::Ok) return;
        std::vector<platform::NetSessionDesc> found;
        for (int tries = 0; tries < 10 && found.empty(); ++tries) member.FindSessions(desc.application, 50, found);
        if (found.empty() || member.Join(found.front().instance, 2000) != platform::NetResult::Ok ||
            member.CreatePlayer("member", id) != platform::NetResult::Ok) {
            return;
        }
        platform::NetSessionDesc other = desc;
        other.name = "elsewhere";
        if (stranger.Initialise("") != platform::NetResult::Ok || stranger.Host(other) != platform::NetResult::Ok ||
            !stranger.Transport().Connect(net.PeerAddress(0))) {
            return;
        }
        net.Advance(50);
        ready = true;
    }
};

// A session description as the session layer writes it in answers and welcomes.
inline void WriteNetDesc(platform::WireWriter& out, const platform::NetSessionDesc& desc) {
    out.Guid(desc.application);
    out.Guid(desc.instance);
    out.U32(desc.flags);
    out.U8(static_cast<uint8_t>(desc.maxPlayers));
    out.U8(static_cast<uint8_t>(desc.currentPlayers));
    out.Text(desc.name, platform::kNetMaxSessionNameLength);
    for (uint32_t word : desc.user) out.U32(word);
}

inline void AppendNetRecord(std::vector<uint8_t>& out, uint8_t kind, std::span<const uint8_t> bytes) {
    out.push_back(kind);
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace kov::fuzz
