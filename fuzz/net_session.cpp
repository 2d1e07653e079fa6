// Fuzzes the session layer's readers of network bytes: packets on the links of a member, of the host and
// of a peer that has not said who it is, discovery datagrams to both, and address texts, all through the
// headless network so the real decode and validation run. Whatever comes, no peer crashes, a peer's
// player list stays the one its events describe, and no message handed out is over the size limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/seeds/net_session_world.h"
#include "platform/net_address.h"

namespace {

using namespace kov::platform;
using kov::fuzz::NetFuzzWorld;

constexpr size_t kMaxRecords = 64;
constexpr uint32_t kMaxWaitMs = 200;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "net session fuzz: %s\n", what);
    std::abort();
}

// What a peer's events say its players are.
struct PeerModel {
    std::set<NetPlayerId> players;
};

std::set<NetPlayerId> ListedPlayers(NetMesh& peer) {
    const std::vector<NetPlayerId> listed = peer.Players();
    std::set<NetPlayerId> players(listed.begin(), listed.end());
    if (players.size() != listed.size()) Fail("a player listed twice");
    if (listed.size() > static_cast<size_t>(kNetMaxPlayers)) Fail("more players than a session holds");
    return players;
}

void CheckPlayers(NetMesh& peer, const PeerModel& model) {
    const std::set<NetPlayerId> players = ListedPlayers(peer);
    if (players != model.players) Fail("the player list is not what the events said");
    if (peer.LocalId() != 0 && peer.HostId() == 0) Fail("in a session without a host");
    if (peer.LocalId() == 0 && !players.empty()) Fail("players outside a session");
    for (NetPlayerId id : players) {
        if (id == kNetAllPlayers) Fail("a player with the id of everyone");
        std::string name;
        if (peer.GetPlayerName(id, name) != NetResult::Ok) Fail("a listed player has no name");
        if (name.size() > kNetMaxPlayerNameLength) Fail("a player name over its length");
    }
    NetSessionDesc desc;
    if (peer.GetSessionDesc(desc) == NetResult::Ok) {
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) Fail("a session size out of range");
        if (desc.name.size() > kNetMaxSessionNameLength) Fail("a session name over its length");
    }
}

void DiscardEvents(NetMesh& peer) {
    std::vector<uint8_t> buffer(kNetMaxMessageSize);
    NetEvent event;
    while (peer.Receive(event, buffer) != NetResult::NoMessage) {
    }
}

void Drain(NetMesh& peer, PeerModel& model) {
    std::vector<uint8_t> buffer(kNetMaxMessageSize);
    NetEvent event;
    for (;;) {
        const NetResult result = peer.Receive(event, buffer);
        if (result == NetResult::NoMessage) break;
        if (result != NetResult::Ok) Fail("a receive into a buffer of the largest message failed");
        switch (event.type) {
            case NetEventType::Message:
                if (event.size > kNetMaxMessageSize) Fail("a message over the size limit");
                if (!model.players.contains(event.from) || event.from == peer.LocalId())
                    Fail("a message from no remote player");
                break;
            case NetEventType::PlayerJoined:
                if (!model.players.insert(event.player).second) Fail("a player joined twice");
                if (event.name.size() > kNetMaxPlayerNameLength) Fail("a joined name over its length");
                break;
            case NetEventType::PlayerLeft:
                if (model.players.erase(event.player) != 1) Fail("a player left that was not there");
                break;
            case NetEventType::SessionLost:
                model.players.clear();
                break;
            case NetEventType::NewHost:
                break;
        }
    }
    CheckPlayers(peer, model);
}

void CheckAddressText(std::span<const uint8_t> bytes) {
    const std::string text(bytes.begin(), bytes.end());
    std::optional<NetAddress> parsed = ParseNetAddress(text, 28150);
    if (!parsed) return;
    if (parsed->port == 0) Fail("an address with no port");
    if (ParseNetAddress(FormatNetAddress(*parsed), 1) != parsed) Fail("an address does not read back");
    if (text.size() > kNetMaxAddressLength + 1) Fail("a long text parsed as an address");
}

void FindSessions(NetMesh& peer) {
    std::vector<NetSessionDesc> found;
    peer.FindSessions(kov::fuzz::FuzzApplication(), 0, found);
    if (found.size() > kNetMaxFoundSessions) Fail("more sessions found than are listed");
    for (const NetSessionDesc& desc : found) {
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) Fail("a found session size out of range");
        if (desc.name.size() > kNetMaxSessionNameLength) Fail("a found session name over its length");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetFuzzWorld world;
    if (!world.ready) Fail("the headless session did not start");
    MemoryNetwork& net = world.net;
    NetMesh& host = net.Peer(0);
    NetMesh& member = net.Peer(1);
    // The events of the start describe a list each peer already holds.
    PeerModel hostModel, memberModel;
    DiscardEvents(host);
    DiscardEvents(member);
    hostModel.players = ListedPlayers(host);
    memberModel.players = ListedPlayers(member);
    if (hostModel.players.size() != 2 || memberModel.players != hostModel.players) Fail("the session is not 2 players");

    std::span<const uint8_t> input(data, size);
    for (size_t records = 0; records < kMaxRecords && input.size() >= 3; ++records) {
        const uint8_t kind = input[0] % kov::fuzz::kNetRecordKinds;
        const size_t length = std::min<size_t>(input[1] | (size_t{input[2]} << 8), input.size() - 3);
        std::span<const uint8_t> bytes = input.subspan(3, length);
        input = input.subspan(3 + length);
        std::vector<uint8_t> packet(bytes.begin(), bytes.end());
        switch (kind) {
            case kov::fuzz::kMemberToHost: net.InjectPacket(1, 0, true, std::move(packet)); break;
            case kov::fuzz::kMemberToHostLossy: net.InjectPacket(1, 0, false, std::move(packet)); break;
            case kov::fuzz::kHostToMember: net.InjectPacket(0, 1, true, std::move(packet)); break;
            case kov::fuzz::kStrangerToHost: net.InjectPacket(2, 0, true, std::move(packet)); break;
            case kov::fuzz::kDatagramToHost: net.InjectDatagram(net.PeerAddress(1), 0, std::move(packet)); break;
            case kov::fuzz::kDatagramToMember: net.InjectDatagram(net.PeerAddress(0), 1, std::move(packet)); break;
            case kov::fuzz::kAddressText: CheckAddressText(bytes); break;
            case kov::fuzz::kWait:
                if (bytes.empty()) FindSessions(member);
                else net.Advance(std::min<uint32_t>(bytes[0], kMaxWaitMs));
                break;
        }
        net.Advance(3);
        Drain(host, hostModel);
        Drain(member, memberModel);
    }
    return 0;
}
