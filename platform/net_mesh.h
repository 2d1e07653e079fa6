// The session layer shared by every network backend: sessions, members and players over the links of
// a NetTransport, in a full mesh.
//
// The host answers queries and admits joiners: it gives each one its id, its place in the join order
// and the list of members with their addresses, and tells the members about it; the joiner then links
// to every member. The host's list decides who is in the session: a member it removes is dropped by
// everyone. When a link between two members breaks, the host drops the later-joined of the two, so no
// member can push out one that came before it. When the host goes, each member takes the remaining
// member earliest in join order that has finished joining as the new host, so all come to the same one.
//
// Every packet may come from a hostile peer: the host counts every member (with a player or not) towards
// "full", drops members that make no player in time, answers each address's queries at a bounded rate,
// and drops a member that two joiners found silent.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/net_transport.h"

namespace kov::platform {

class WireReader;

struct NetMeshLimits {
    uint32_t queryIntervalMs = 500;   // FindSessions sends at most one query in this time
    uint32_t sessionForgetMs = 3000;  // a found session that stops answering is forgotten
    uint32_t pendingLinkMs = 5000;    // a link that does not say who it is within this is closed
    size_t maxQueuedEvents = 512;     // events waiting for Receive; past it the network waits
    size_t maxQueuedBytes = 512 * 1024;
    size_t maxEventsPerService = 256;        // one Service handles at most this many; the rest wait
    uint32_t answersPerSourcePerSecond = 8;  // query answers to one address, so nobody aims a flood with us
    uint32_t reportIntervalMs = 500;         // the host acts on one broken-link report per member in this time
    uint32_t playerlessMemberMs = 10000;     // a member that has no player this long is dropped by the host
    uint32_t joinAckWaitMs = 1500;           // a joiner tells the host of members silent this long
    size_t silentMemberStrikes = 2;          // joiners a member left unanswered before the host drops it
};

// What the mesh refused or dropped, for tests and the traffic report.
struct NetMeshCounters {
    uint32_t malformedPackets = 0;  // failed to decode or validate
    uint32_t tooBigMessages = 0;    // over kNetMaxMessageSize
    uint32_t refusedJoins = 0;      // as host
    uint32_t strangerPackets = 0;   // game traffic on a link of no member with a player
    uint32_t refusedReports = 0;    // broken-link reports over the rate, or about nobody
    uint32_t unansweredQueries = 0; // queries over one source's rate
    uint32_t droppedMembers = 0;    // members without a player too long, or that left joiners unanswered
};

class NetMesh final : public NetSessions {
public:
    explicit NetMesh(std::unique_ptr<NetTransport> transport, NetMeshLimits limits = {});
    ~NetMesh() override;

    bool Available() const override { return true; }
    NetResult Initialise(std::string_view address) override;
    void Close() override;
    NetResult FindSessions(const NetGuid& application, uint32_t waitMs, std::vector<NetSessionDesc>& found) override;
    NetResult Host(const NetSessionDesc& desc) override;
    NetResult Join(const NetGuid& instance, uint32_t waitMs) override;
    NetResult GetSessionDesc(NetSessionDesc& desc) override;
    NetResult SetSessionDesc(const NetSessionDesc& desc) override;
    NetResult CreatePlayer(std::string_view name, NetPlayerId& id) override;
    NetResult DestroyPlayer(NetPlayerId id) override;
    NetResult GetPlayerAddress(NetPlayerId id, std::string& address) override;
    NetResult GetPlayerName(NetPlayerId id, std::string& name) override;
    NetPlayerId LocalId() const override;
    NetPlayerId HostId() const override;
    std::vector<NetPlayerId> Players() const override;
    NetResult Send(NetPlayerId from, NetPlayerId to, uint32_t flags, std::span<const uint8_t> data) override;
    NetResult Receive(NetEvent& event, std::span<uint8_t> buffer) override;
    void Pump(uint32_t waitMs) override;

    // Handles what the transport has for us, without waiting; the headless network calls it for
    // every peer as its time moves.
    void Service();

    const NetMeshCounters& Counters() const { return counters_; }
    NetTransport& Transport() { return *transport_; }

private:
    struct Member {
        NetPlayerId id = 0;
        uint32_t order = 0;
        NetAddress address;
        std::string name;
        bool hasPlayer = false;
        LinkId link = 0;
        bool linked = false;  // the link has said who it is
        bool joined = false;  // it has linked to every member, so it may become host
        uint32_t playerlessSince = 0;  // host: since when it has no player
        uint32_t lastReportAt = 0;     // host: when its last broken-link report was acted on
        bool reported = false;
        bool blamed = false;               // joiner: the host was told it did not answer
        std::vector<NetAddress> blamedBy;  // host: joiners it left unanswered
    };
    struct AnswerBudget {
        uint32_t ip = 0;
        uint32_t windowStart = 0;
        uint32_t answers = 0;
    };
    struct Found {
        NetSessionDesc desc;
        NetAddress address;
        uint32_t heardAt = 0;
    };
    struct Queued {
        NetEvent event;
        std::vector<uint8_t> data;
    };
    struct PendingLink {
        LinkId link = 0;
        uint32_t since = 0;
        NetPlayerId claimed = 0;  // what it said it is; 0 before it said
    };
    enum class Phase { Closed, Open, Joining, InSession };

    void Handle(TransportEvent& event);
    void HandleDatagram(const TransportEvent& event);
    void HandlePacket(LinkId link, std::span<const uint8_t> data);
    void HandleHostLinkPacket(uint8_t type, WireReader& in);
    void HandleJoinRequest(LinkId link, WireReader& in);
    void HandlePeerHello(LinkId link, WireReader& in);
    void HandleMemberPacket(Member& member, uint8_t type, WireReader& in);
    void HandleLinkLost(LinkId link);
    void AddMember(const Member& member);
    void RemoveMember(NetPlayerId id, bool announce);
    void ChooseNewHost();
    void LoseSession();
    void ExpirePendingLinks();
    void ExpirePlayerlessMembers();
    bool AcceptReport(Member& reporter);
    bool AnswerAllowed(uint32_t ip);
    void SendQuery();
    void BlameSilentMembers();
    void LinkPendingTo(Member& member);
    void AnnouncePlayerTo(const Member& member);
    Member* FindMember(NetPlayerId id);
    Member* FindMemberByLink(LinkId link);
    bool IsHost() const { return phase_ == Phase::InSession && hostId_ == localId_; }
    bool QueueFull() const;
    void Queue(NetEvent event, std::span<const uint8_t> data = {});
    void SendToMembers(std::span<const uint8_t> packet, NetPlayerId except = 0);
    std::vector<uint8_t> WelcomeFor(const Member& joiner) const;
    NetSessionDesc CurrentDesc() const;
    void ResetSession();

    std::unique_ptr<NetTransport> transport_;
    NetMeshLimits limits_;
    NetMeshCounters counters_;
    Phase phase_ = Phase::Closed;
    NetAddress queryAddress_;
    bool broadcastQueries_ = true;
    uint32_t finderToken_ = 0;
    uint32_t lastQueryAt_ = 0;
    bool queried_ = false;
    NetGuid findingFor_;
    std::vector<Found> found_;

    NetSessionDesc desc_;
    NetPlayerId localId_ = 0;
    uint32_t localOrder_ = 0;
    std::string localName_;
    bool localHasPlayer_ = false;
    NetPlayerId hostId_ = 0;
    uint32_t idBase_ = 0;
    uint32_t nextOrder_ = 0;
    LinkId hostLink_ = 0;  // while joining
    uint32_t welcomedAt_ = 0;
    std::vector<AnswerBudget> answerBudgets_;
    NetResult joinResult_ = NetResult::Ok;
    std::vector<Member> members_;  // in join order
    std::vector<PendingLink> pending_;
    std::deque<Queued> queue_;
    size_t queuedBytes_ = 0;
};

}  // namespace kov::platform
