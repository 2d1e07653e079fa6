// Fuzzes the session layer's readers of network bytes: packets on the links of a member, of the host and
// of a peer that has not said who it is, discovery datagrams to both, and address texts, all through the
// headless network so the real decode and validation run. Whatever comes, no peer crashes, a peer's
// player list stays the one its events describe, and no message handed out is over the size limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/seeds/net_session_world.h"
#include "platform/net_address.h"
#include "platform/net_wire.h"

namespace {

using namespace kov::platform;
using kov::fuzz::NetFuzzWorld;

// Bounds the work of one input: a record can be as short as three bytes, and each one costs an
// Advance and two full drains. Bytes after the 64th record are ignored.
constexpr size_t kMaxRecords = 64;
constexpr uint32_t kMaxWaitMs = 200;

// Aborting makes a broken rule count as a crash, so the fuzzer keeps the input that caused it.
// Since it does not return, callers carry on below a failed check without an else.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "net session fuzz: %s\n", what);
    std::abort();
}

// What a peer's events say its players are.
struct PeerModel {
    // Seeded from the peer's own list once the start events are gone, then changed only by Drain,
    // so any later difference from Players() is a missing, extra or wrong event.
    std::set<NetPlayerId> players;
};

std::set<NetPlayerId> ListedPlayers(NetMesh& peer) {
    const std::vector<NetPlayerId> listed = peer.Players();
    std::set<NetPlayerId> players(listed.begin(), listed.end());
    // The set drops duplicates silently, so a smaller size than the vector's is what reveals a
    // player listed twice.
    if (players.size() != listed.size()) Fail("a player listed twice");
    if (listed.size() > static_cast<size_t>(kNetMaxPlayers)) Fail("more players than a session holds");
    return players;
}

// Valid only when the peer's event queue is empty, as at the end of Drain; with a join or leave
// still queued, the list and the model could rightly differ. A local id of 0 means the peer is in
// no session, and then the list must be empty too.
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
    // A peer may decline to describe its session; the ranges apply only to a description it hands
    // out.
    if (peer.GetSessionDesc(desc) == NetResult::Ok) {
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) Fail("a session size out of range");
        if (desc.name.size() > kNetMaxSessionNameLength) Fail("a session name over its length");
    }
}

// Take ListedPlayers after this call, not before: the list then already includes what the dropped
// events reported, and replaying them on the model would count players twice.
void DiscardEvents(NetMesh& peer) {
    std::vector<uint8_t> buffer(kNetMaxMessageSize);
    NetEvent event;
    while (peer.Receive(event, buffer) != NetResult::NoMessage) {
    }
}

// Applies events strictly in the order received, so a message is judged against the players
// present at that moment: one that arrives after its sender's PlayerLeft fails, even if the sender
// was there when the drain began.
void Drain(NetMesh& peer, PeerModel& model) {
    std::vector<uint8_t> buffer(kNetMaxMessageSize);
    NetEvent event;
    for (;;) {
        const NetResult result = peer.Receive(event, buffer);
        if (result == NetResult::NoMessage) break;
        // The buffer already has room for the largest message, so lack of space cannot excuse any
        // result other than Ok or NoMessage.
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
                // Losing the session removes everyone at once. A PlayerLeft for one of them
                // afterwards would fail, because erase finds nothing, and CheckPlayers then
                // expects an empty list.
                model.players.clear();
                break;
            // A change of host alters no membership, so the model stays as it is; CheckPlayers
            // still requires a nonzero host id while the peer is in a session.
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
    // The second parse is given 1 instead of 28150, so a port taken from that argument rather than
    // from the formatted text makes the two addresses differ, except where the port was 1 anyway.
    if (ParseNetAddress(FormatNetAddress(*parsed), 1) != parsed) Fail("an address does not read back");
    if (text.size() > kNetMaxAddressLength + 1) Fail("a long text parsed as an address");
}

// Looks without joining: the results are range-checked and dropped, and the peer's events stay
// queued for the next Drain.
void FindSessions(NetMesh& peer) {
    std::vector<NetSessionDesc> found;
    peer.FindSessions(kov::fuzz::FuzzApplication(), 0, found);
    if (found.size() > kNetMaxFoundSessions) Fail("more sessions found than are listed");
    for (const NetSessionDesc& desc : found) {
        if (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers) Fail("a found session size out of range");
        if (desc.name.size() > kNetMaxSessionNameLength) Fail("a found session name over its length");
    }
}

// A transport whose traffic is scripted: one session answers the query, the host's first packet is the
// fuzzer's, and every other link opens and acknowledges at once.
class ScriptTransport final : public NetTransport {
public:
    explicit ScriptTransport(std::vector<uint8_t> hostPacket) : hostPacket_(std::move(hostPacket)) {}

    bool Open() override { return true; }
    // Queued events go, but addresses_ stays, so link numbers continue after a reopen and the
    // fuzzer's packet is never delivered on a second link.
    void Shut() override { events_.clear(); }
    uint16_t DefaultPort() const override { return kov::fuzz::kScriptHost.port; }
    bool SendDatagram(const NetAddress&, bool, std::span<const uint8_t>) override { return true; }
    // Links count from 1 and index addresses_ at link - 1: the second call returns 2 and stores
    // its address at index 1. Connected is queued before the packet so that the link is open when
    // its first bytes are polled.
    LinkId Connect(const NetAddress& to) override {
        const LinkId link = static_cast<LinkId>(addresses_.size() + 1);
        addresses_.push_back(to);
        events_.push_back(TransportEvent{TransportEventType::Connected, link, to, {}});
        std::vector<uint8_t> first = link == 1 ? hostPacket_ : std::vector<uint8_t>{5};  // the peer's ack
        events_.push_back(TransportEvent{TransportEventType::Packet, link, to, std::move(first)});
        return link;
    }
    void Disconnect(LinkId) override {}
    bool Send(LinkId, bool, std::span<const uint8_t>) override { return true; }
    NetAddress LinkAddress(LinkId link) const override {
        // Link 0, which datagram events carry, and numbers not yet given out yield an empty
        // address instead of an out-of-range read.
        return link >= 1 && link <= addresses_.size() ? addresses_[link - 1] : NetAddress{};
    }
    bool Poll(TransportEvent& event) override {
        if (events_.empty()) return false;
        event = std::move(events_.front());
        events_.pop_front();
        return true;
    }
    // The clock moves only here, and by at least 1 even for a wait of 0, so a loop that waits for
    // a deadline finishes without real time passing.
    void Wait(uint32_t milliseconds) override { now_ += std::max<uint32_t>(milliseconds, 1); }
    uint32_t Now() override { return now_; }
    uint32_t Random() override { return kov::fuzz::kScriptRandom; }

    void Answer(std::vector<uint8_t> datagram) {
        events_.push_back(TransportEvent{TransportEventType::Datagram, 0, kov::fuzz::kScriptHost, std::move(datagram)});
    }

private:
    std::vector<uint8_t> hostPacket_;
    std::vector<NetAddress> addresses_;
    std::deque<TransportEvent> events_;
    uint32_t now_ = 0;
};

// A lone peer joins the scripted session; whatever the host's packet says, it is in a sound session or
// in none.
void JoinScriptedSession(std::span<const uint8_t> hostPacket) {
    auto owned = std::make_unique<ScriptTransport>(std::vector<uint8_t>(hostPacket.begin(), hostPacket.end()));
    // Taken before the pointer is moved into the peer; the transport itself keeps its address, so
    // Answer can still reach it while the joiner owns it.
    ScriptTransport& transport = *owned;
    NetMesh joiner(std::move(owned));
    if (joiner.Initialise("") != NetResult::Ok) Fail("the scripted joiner did not open");
    NetSessionDesc desc;
    desc.application = kov::fuzz::FuzzApplication();
    desc.instance = kov::fuzz::ScriptInstance();
    desc.maxPlayers = 8;
    WireWriter answer;
    answer.U32(0x41564F4B);
    answer.U8(1);
    // Random() returns the same constant on every call, so this value can be written before the
    // joiner has sent its query.
    answer.U32(kov::fuzz::kScriptRandom | 1);
    kov::fuzz::WriteNetDesc(answer, desc);
    // Must be queued before FindSessions, as nothing else in the scripted transport produces a
    // datagram.
    transport.Answer(answer.Buffer());
    std::vector<NetSessionDesc> found;
    joiner.FindSessions(desc.application, 0, found);
    // No fuzzed byte has been used yet, so finding anything but one session is a failure whatever
    // the input.
    if (found.size() != 1) Fail("the scripted joiner found no session");
    const NetResult joined = joiner.Join(desc.instance, 50);
    PeerModel model;
    // The fuzzed packet may well make the join fail. That is accepted, provided the peer is left
    // with no local id and no players.
    if (joined != NetResult::Ok) {
        if (joiner.LocalId() != 0 || !ListedPlayers(joiner).empty()) Fail("a failed join left a session");
        return;
    }
    if (joiner.LocalId() == 0 || joiner.HostId() == 0) Fail("joined without ids");
    NetPlayerId id = 0;
    // Creating the player must return the id the join already assigned, not a new one.
    if (joiner.CreatePlayer("joiner", id) != NetResult::Ok || id != joiner.LocalId()) Fail("no player after a join");
    DiscardEvents(joiner);
    model.players = ListedPlayers(joiner);
    if (!model.players.contains(id)) Fail("the joiner's own player is not listed");
    // Even with no event left, this ends in CheckPlayers, which tests names, the host id and the
    // session's ranges.
    Drain(joiner, model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built anew for each input, so a failure depends on that input alone. Peer 0 hosts, peer 1 is
    // the member and peer 2 stays outside the session.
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
    // A record is a kind byte, a 16-bit length with its low byte first, and the payload: length
    // bytes 02 01 mean 258. A length past the end is cut to what remains, and one or two leftover
    // bytes end the loop.
    for (size_t records = 0; records < kMaxRecords && input.size() >= 3; ++records) {
        // The modulo gives every byte value a kind. Changing the number of kinds therefore changes
        // what stored inputs mean.
        const uint8_t kind = input[0] % kov::fuzz::kNetRecordKinds;
        const size_t length = std::min<size_t>(input[1] | (size_t{input[2]} << 8), input.size() - 3);
        std::span<const uint8_t> bytes = input.subspan(3, length);
        input = input.subspan(3 + length);
        // A copy that the inject calls can consume; bytes still views the input and remains
        // readable in the cases that do not send.
        std::vector<uint8_t> packet(bytes.begin(), bytes.end());
        switch (kind) {
            case kov::fuzz::kMemberToHost: net.InjectPacket(1, 0, true, std::move(packet)); break;
            case kov::fuzz::kMemberToHostLossy: net.InjectPacket(1, 0, false, std::move(packet)); break;
            case kov::fuzz::kHostToMember: net.InjectPacket(0, 1, true, std::move(packet)); break;
            case kov::fuzz::kStrangerToHost:
                if (packet.empty()) {
                    // Goes to the transport beneath the session layer, so peer 2 opens links to
                    // both peers without asking to join.
                    net.Peer(2).Transport().Connect(net.PeerAddress(0));
                    net.Peer(2).Transport().Connect(net.PeerAddress(1));
                } else {
                    net.InjectPacket(2, 0, true, std::move(packet));
                }
                break;
            case kov::fuzz::kStrangerToMember: net.InjectPacket(2, 1, true, std::move(packet)); break;
            case kov::fuzz::kDatagramToHost: net.InjectDatagram(net.PeerAddress(1), 0, std::move(packet)); break;
            case kov::fuzz::kDatagramToMember: net.InjectDatagram(net.PeerAddress(0), 1, std::move(packet)); break;
            case kov::fuzz::kAddressText: CheckAddressText(bytes); break;
            case kov::fuzz::kWait:
                if (bytes.empty()) FindSessions(member);
                else net.Advance(std::min<uint32_t>(bytes[0], kMaxWaitMs));
                break;
            case kov::fuzz::kHostAnswer: JoinScriptedSession(bytes); break;
        }
        // Time has to pass for the injected traffic to be handled before the checks. Both peers
        // are drained whichever one was addressed, since a packet to one can change the other's
        // player list.
        net.Advance(3);
        Drain(host, hostModel);
        Drain(member, memberModel);
    }
    return 0;
}
