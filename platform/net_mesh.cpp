/*
 * Keeps a game session as a mesh: one peer hosts, admits joiners and announces changes of
 * membership, while game messages go straight from member to member. Service does the polling:
 * Handle turns each transport event into a finding datagram, a lost link or a packet, and
 * HandlePacket routes a packet by whether its link is the unanswered host link, a member's or a
 * pending one. The handlers change members_, pending_ and phase_, and put what the game should
 * learn into queue_, which Receive empties. Initialise comes first, then Host, or FindSessions
 * followed by Join, since Join looks only among the sessions found. When the host goes, the
 * remaining members pick a new one from their own lists by join order.
 */
#include "platform/net_mesh.h"

#include <algorithm>
#include <utility>

#include "platform/net_wire.h"

namespace kov::platform {

namespace {

// Sent in queries, answers, joins and hellos. A datagram of another version is dropped in silence,
// a join is refused, and a hello closes its link.
constexpr uint8_t kProtocolVersion = 1;
// The letters stand from the lowest byte up: 0x4B is K, 0x4F is O, 0x56 is V, 0x51 is Q.
constexpr uint32_t kQueryMagic = 0x51564F4B;   // "KOVQ"
constexpr uint32_t kAnswerMagic = 0x41564F4B;  // "KOVA"

// Link packets: the first byte.
enum PacketType : uint8_t {
    kJoin = 1,           // joiner to host: version, application, instance
    kWelcome = 2,        // host to joiner: ids, description, the members
    kRefuse = 3,         // host to joiner: why
    kPeerHello = 4,      // joiner to member: version, instance, the id the host gave it
    kPeerAck = 5,        // member to joiner
    kMemberAdded = 6,    // host to members
    kMemberRemoved = 7,  // host to members (the removed one included)
    kPlayerCreated = 8,  // a member's player and its name
    kPlayerDestroyed = 9,
    kDescUpdate = 10,  // host to members
    kGame = 11,        // a message: to all (1) or to the receiver (0), then the bytes
    kLinkLost = 12,    // member to host: its link to this member broke
    kJoined = 13,      // joiner to members: linked to every one of them
    kNoAnswer = 14,    // joiner to host: this member does not answer its hello
};

// Member flags in a welcome.
constexpr uint8_t kMemberHasPlayer = 0x01;
// Tells the joiner which members may take over as host, so its choice in ChooseNewHost can agree
// with that of the others.
constexpr uint8_t kMemberJoined = 0x02;

// The layout shared by answers, welcomes and updates. The order and widths must match ReadDesc
// exactly, because nothing in the packet labels the fields.
void WriteDesc(WireWriter& out, const NetSessionDesc& desc) {
    out.Guid(desc.application);
    out.Guid(desc.instance);
    out.U32(desc.flags);
    out.U8(static_cast<uint8_t>(desc.maxPlayers));
    out.U8(static_cast<uint8_t>(desc.currentPlayers));
    out.Text(desc.name, kNetMaxSessionNameLength);
    for (uint32_t word : desc.user) out.U32(word);
}

// Decodes, then checks what the fields mean; false leaves the reader failed.
bool ReadDesc(WireReader& in, NetSessionDesc& desc) {
    desc.application = in.Guid();
    desc.instance = in.Guid();
    desc.flags = in.U32();
    desc.maxPlayers = in.U8();
    desc.currentPlayers = in.U8();
    desc.name = in.Text(kNetMaxSessionNameLength);
    for (uint32_t& word : desc.user) word = in.U32();
    // The ranges are checked only once every field was read, so a short packet fails as short.
    // Zero current players passes, but a count above the maximum does not.
    if (in.Ok() && (desc.maxPlayers < 1 || desc.maxPlayers > kNetMaxPlayers ||
                    desc.currentPlayers > desc.maxPlayers)) {
        // HandleHostLinkPacket ignores the return value and relies on the failed reader: its
        // member loop then does not run, the list stays empty and the welcome is found invalid.
        in.Fail();
    }
    return in.Ok();
}

std::vector<uint8_t> Packet(uint8_t type) {
    return {type};
}

std::vector<uint8_t> PacketWithId(uint8_t type, NetPlayerId id) {
    WireWriter out;
    out.U8(type);
    out.U32(id);
    return out.Buffer();
}

// The limit counts bytes, not characters. A shorter text is copied whole.
std::string Cut(std::string_view text, size_t length) {
    return std::string(text.substr(0, std::min(text.size(), length)));
}

// Used before an address from a packet is kept for connecting. The host's own entry in a welcome
// carries 0 for both and is exempt there.
bool ValidAddress(const NetAddress& address) {
    return address.ip != 0 && address.port != 0;
}

}  // namespace

NetMesh::NetMesh(std::unique_ptr<NetTransport> transport, NetMeshLimits limits)
    : transport_(std::move(transport)), limits_(limits) {}

NetMesh::~NetMesh() {
    Close();
}

// Closing first means that a failure below leaves the mesh closed, and later calls then return
// Unavailable instead of working on an old session.
NetResult NetMesh::Initialise(std::string_view address) {
    Close();
    if (address.empty()) {
        broadcastQueries_ = true;
        queryAddress_ = {};
    } else {
        std::optional<NetAddress> parsed = ParseNetAddress(address, transport_->DefaultPort());
        if (!parsed) return NetResult::BadAddress;
        broadcastQueries_ = false;
        queryAddress_ = *parsed;
    }
    if (!transport_->Open()) return NetResult::Unavailable;
    // Setting the lowest bit keeps the token from being 0: a random 6 becomes 7, and 0 becomes 1.
    // Answers must echo it, which ties them to this finder.
    finderToken_ = transport_->Random() | 1;
    phase_ = Phase::Open;
    return NetResult::Ok;
}

// Drops the session but keeps found_ and queue_, so that the game can join again from the same
// list and still receive events queued before the loss.
void NetMesh::ResetSession() {
    // Once a welcome is accepted, the host is also in members_ with this same link, and the loop
    // below closes it. Only a host link without a member needs closing here.
    if (hostLink_ && !FindMemberByLink(hostLink_)) transport_->Disconnect(hostLink_);
    for (const Member& member : members_) {
        if (member.link) transport_->Disconnect(member.link);
    }
    for (const PendingLink& link : pending_) transport_->Disconnect(link.link);
    members_.clear();
    pending_.clear();
    desc_ = {};
    localId_ = hostId_ = 0;
    localOrder_ = idBase_ = nextOrder_ = 0;
    localName_.clear();
    localHasPlayer_ = false;
    hostLink_ = 0;
    welcomedAt_ = 0;
    // Close calls this too and sets Closed itself afterwards. In every other phase the mesh
    // returns to Open, from which Host and Join may start.
    if (phase_ != Phase::Closed) phase_ = Phase::Open;
}

void NetMesh::Close() {
    if (phase_ == Phase::Closed) return;
    // Has to come before Shut, because it still closes links through the transport.
    ResetSession();
    transport_->Shut();
    phase_ = Phase::Closed;
    found_.clear();
    queue_.clear();
    queuedBytes_ = 0;
    queried_ = false;
    answerBudgets_.clear();
}

// ---- Finding ----

NetResult NetMesh::FindSessions(const NetGuid& application, uint32_t waitMs, std::vector<NetSessionDesc>& found) {
    found.clear();
    if (phase_ == Phase::Closed) return NetResult::Unavailable;
    // Sessions of another application must not show up in this list. Clearing queried_ as well
    // lets the new query go out at once, without waiting out the interval of the previous one.
    if (!(application == findingFor_)) {
        found_.clear();
        findingFor_ = application;
        queried_ = false;
    }
    const uint32_t start = transport_->Now();
    // Even with waitMs of 0 there is one attempt to query and one round of service, so a game can
    // call this again and again and collect answers between calls.
    SendQuery();
    Service();
    // A lost query or answer is asked again while the caller waits.
    while (transport_->Now() - start < waitMs) {
        // Sleeps in steps of at most 10 ms so that queries repeat on time, and less near the end:
        // with waitMs 25 and 18 ms gone it waits 7.
        transport_->Wait(std::min<uint32_t>(10, waitMs - (transport_->Now() - start)));
        SendQuery();
        Service();
    }
    const uint32_t now = transport_->Now();
    // The unsigned difference holds when the clock wraps: heard at 0xFFFFFFF0 and now 0x00000010
    // gives an age of 32. The timers in this code all compare ages this way and not absolute
    // times.
    std::erase_if(found_, [&](const Found& f) { return now - f.heardAt > limits_.sessionForgetMs; });
    for (const Found& f : found_) found.push_back(f.desc);
    return NetResult::Ok;
}

// A query, unless one went out within the query interval.
void NetMesh::SendQuery() {
    const uint32_t now = transport_->Now();
    // The flag is needed next to the time, since lastQueryAt_ means nothing before the first
    // query.
    if (queried_ && now - lastQueryAt_ < limits_.queryIntervalMs) return;
    WireWriter query;
    query.U32(kQueryMagic);
    query.U8(kProtocolVersion);
    query.Guid(findingFor_);
    query.U32(finderToken_);
    transport_->SendDatagram(queryAddress_, broadcastQueries_, query.Span());
    lastQueryAt_ = now;
    queried_ = true;
}

// A query's source address is not proven: each address gets a few answers a second, so nobody can aim
// a stream of answers at someone else through us.
bool NetMesh::AnswerAllowed(uint32_t ip) {
    const uint32_t now = transport_->Now();
    auto it = std::find_if(answerBudgets_.begin(), answerBudgets_.end(), [&](const AnswerBudget& b) { return b.ip == ip; });
    if (it == answerBudgets_.end()) {
        // Bounds the table, so that queries from ever new addresses cannot make it grow.
        constexpr size_t kMaxBudgets = 64;
        if (answerBudgets_.size() >= kMaxBudgets) {
            // The address heard from longest ago makes room.
            it = std::min_element(answerBudgets_.begin(), answerBudgets_.end(), [&](const AnswerBudget& a, const AnswerBudget& b) {
                // Compares ages instead of start times, which stays right across a clock wrap. At
                // now 5000, windows begun at 4900 and 1200 have ages 100 and 3800, so the second
                // is the minimum here and is replaced.
                return now - a.windowStart > now - b.windowStart;
            });
            *it = AnswerBudget{ip, now, 0};
        } else {
            it = answerBudgets_.insert(answerBudgets_.end(), AnswerBudget{ip, now, 0});
        }
    }
    // A fixed window, not a sliding one. With a limit of 3, queries at 0, 10 and 20 ms are
    // answered, one at 500 is refused, and one at 1000 opens a new window. Refused queries do not
    // extend it.
    if (now - it->windowStart >= 1000) {
        it->windowStart = now;
        it->answers = 0;
    }
    if (it->answers >= limits_.answersPerSourcePerSecond) return false;
    ++it->answers;
    return true;
}

// Serves both sides of finding: a host answers queries, and a finder collects answers. Datagrams
// do not touch the members or the phase.
void NetMesh::HandleDatagram(const TransportEvent& event) {
    WireReader in(event.data);
    const uint32_t magic = in.U32();
    if (in.U8() != kProtocolVersion || !in.Ok()) return;
    if (magic == kQueryMagic) {
        const NetGuid application = in.Guid();
        const uint32_t token = in.U32();
        // Only the host answers, so a session is not reported once by each member. These checks
        // come before AnswerAllowed, so a query for another application uses up no budget.
        if (!in.AtEnd() || !IsHost() || !(application == desc_.application)) return;
        if (!AnswerAllowed(event.from.ip)) {
            ++counters_.unansweredQueries;
            return;
        }
        WireWriter answer;
        answer.U32(kAnswerMagic);
        answer.U8(kProtocolVersion);
        // The finder's token goes back unchanged; without it the finder drops the answer.
        answer.U32(token);
        WriteDesc(answer, CurrentDesc());
        transport_->SendDatagram(event.from, false, answer.Span());
    } else if (magic == kAnswerMagic) {
        const uint32_t token = in.U32();
        NetSessionDesc desc;
        if (!ReadDesc(in, desc) || !in.AtEnd()) {
            ++counters_.malformedPackets;
            return;
        }
        // Only answers to our own queries, about the application asked for.
        if (token != finderToken_ || !(desc.application == findingFor_) || !ValidAddress(event.from)) return;
        // The instance identifies a session. A repeated answer refreshes its entry instead of
        // listing the session twice.
        auto it = std::find_if(found_.begin(), found_.end(),
                               [&](const Found& f) { return f.desc.instance == desc.instance; });
        if (it == found_.end()) {
            // A full list takes no new sessions, while those already in it are still refreshed by
            // the code below.
            if (found_.size() >= kNetMaxFoundSessions) return;
            it = found_.insert(found_.end(), Found{});
        }
        it->desc = std::move(desc);
        // Join connects to this address. It is the source of the datagram, since the answer itself
        // carries none.
        it->address = event.from;
        it->heardAt = transport_->Now();
    }
}

// ---- Hosting and joining ----

NetResult NetMesh::Host(const NetSessionDesc& desc) {
    if (phase_ == Phase::Closed) return NetResult::Unavailable;
    if (phase_ != Phase::Open) return NetResult::AlreadyInSession;
    // The application, flags and user words are kept as given. The name, the player limit and the
    // instance are replaced below.
    desc_ = desc;
    desc_.name = Cut(desc.name, kNetMaxSessionNameLength);
    desc_.maxPlayers = std::clamp(desc.maxPlayers, 1, kNetMaxPlayers);
    // Fills the instance four bytes at a time, lowest byte first: the word 0x11223344 gives 44 33
    // 22 11. The size of the array has to be a multiple of 4.
    for (size_t i = 0; i < desc_.instance.bytes.size(); i += 4) {
        const uint32_t word = transport_->Random();
        for (size_t b = 0; b < 4; ++b) desc_.instance.bytes[i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    // Ids well away from 0, and different from one session to the next.
    idBase_ = 0x01000000u + transport_->Random() % 0x3F000000u;
    // The base lies between 0x01000000 and 0x3FFFFFFF, and an id is the base plus the join order.
    // The founder has order 0, so its id is the base itself, and the first joiner gets the base
    // plus 1.
    localId_ = hostId_ = idBase_;
    localOrder_ = 0;
    nextOrder_ = 1;
    phase_ = Phase::InSession;
    return NetResult::Ok;
}

// Blocks until the join succeeds, fails or runs out of time. The work happens in the handlers that
// Service calls: a valid welcome sets localId_, and a failure sets joinResult_. Each failure after
// the connection attempt resets the session, leaving the mesh ready for another try.
NetResult NetMesh::Join(const NetGuid& instance, uint32_t waitMs) {
    if (phase_ == Phase::Closed) return NetResult::Unavailable;
    if (phase_ != Phase::Open) return NetResult::AlreadyInSession;
    auto it = std::find_if(found_.begin(), found_.end(), [&](const Found& f) { return f.desc.instance == instance; });
    if (it == found_.end()) return NetResult::NoSession;
    // The instance and application of the listing go into the join request, and the welcome must
    // name this same instance.
    desc_ = it->desc;
    hostLink_ = transport_->Connect(it->address);
    if (!hostLink_) {
        ResetSession();
        return NetResult::ConnectionLost;
    }
    phase_ = Phase::Joining;
    joinResult_ = NetResult::Ok;
    const uint32_t start = transport_->Now();
    for (;;) {
        Service();
        if (joinResult_ != NetResult::Ok) break;
        // Ids are never accepted as 0 from a welcome, so a non-zero local id marks that the host
        // has admitted us.
        const bool welcomed = localId_ != 0;
        // Waits only for members this peer connected to. One without a link was announced after
        // our welcome; it joined later and connects to us, so waiting for it could hold up the
        // join for nothing.
        if (welcomed && std::all_of(members_.begin(), members_.end(), [](const Member& m) { return m.linked || !m.link; })) {
            phase_ = Phase::InSession;
            // From now on this peer may take over as host; the members must know that alike.
            SendToMembers(Packet(kJoined));
            return NetResult::Ok;
        }
        // Reporting does not end the wait. If the host then removes the silent member, it leaves
        // members_ and the test above can pass; otherwise the join runs into its timeout.
        if (welcomed && transport_->Now() - welcomedAt_ >= limits_.joinAckWaitMs) BlameSilentMembers();
        // Checked after the success test, so an answer handled in the last round still counts, and
        // waitMs of 0 still gets one round of service.
        if (transport_->Now() - start >= waitMs) {
            joinResult_ = NetResult::Timeout;
            break;
        }
        transport_->Wait(std::min<uint32_t>(10, waitMs - (transport_->Now() - start)));
    }
    const NetResult result = joinResult_;
    ResetSession();
    return result;
}

// Must run after nextOrder_ has moved past the joiner and before the joiner enters members_. The
// receiver refuses a welcome whose next order is not above its own order, or that lists its own id
// among the members.
std::vector<uint8_t> NetMesh::WelcomeFor(const Member& joiner) const {
    WireWriter out;
    out.U8(kWelcome);
    out.U32(joiner.id);
    out.U32(joiner.order);
    out.U32(hostId_);
    out.U32(idBase_);
    out.U32(nextOrder_);
    WriteDesc(out, CurrentDesc());
    // The host first, then the members in join order; the host's own address is the joiner's link.
    out.U8(static_cast<uint8_t>(members_.size() + 1));
    auto member = [&](NetPlayerId id, uint32_t order, const NetAddress& address, bool player, bool joined,
                      std::string_view name) {
        out.U32(id);
        out.U32(order);
        out.U32(address.ip);
        out.U16(address.port);
        out.U8(static_cast<uint8_t>((player ? kMemberHasPlayer : 0) | (joined ? kMemberJoined : 0)));
        out.Text(name, kNetMaxPlayerNameLength);
    };
    // The address stays zero because the host does not state its own; the joiner fills it in from
    // the link it already has.
    member(localId_, localOrder_, NetAddress{}, localHasPlayer_, true, localName_);
    for (const Member& m : members_) member(m.id, m.order, m.address, m.hasPlayer, m.joined, m.name);
    return out.Buffer();
}

// Runs on the host for a link already taken off pending_. The link either becomes a member's or is
// closed here, so nothing has to track it afterwards.
void NetMesh::HandleJoinRequest(LinkId link, WireReader& in) {
    const uint8_t version = in.U8();
    const NetGuid application = in.Guid();
    const NetGuid instance = in.Guid();
    if (!in.AtEnd()) {
        ++counters_.malformedPackets;
        transport_->Disconnect(link);
        return;
    }
    NetResult refusal = NetResult::Ok;
    if (version != kProtocolVersion || !(application == desc_.application)) {
        refusal = NetResult::Refused;
    } else if (!(instance == desc_.instance)) {
        refusal = NetResult::NoSession;
    } else if (desc_.flags & kNetSessionJoinDisabled) {
        refusal = NetResult::Locked;
    } else if (static_cast<int32_t>(members_.size()) + 1 >= desc_.maxPlayers) {
        // members_ leaves out the host, hence the 1. With a limit of 4, three members and the host
        // make 4 and the joiner is refused; with two members the sum is 3 and it gets the last
        // place.
        refusal = NetResult::Full;
    } else if (nextOrder_ == UINT32_MAX || idBase_ + nextOrder_ == localId_ || FindMember(idBase_ + nextOrder_)) {
        // The next id is taken (an order counter handed on by a damaged session): admit nobody.
        refusal = NetResult::Full;
    }
    if (refusal != NetResult::Ok) {
        ++counters_.refusedJoins;
        const uint8_t packet[2] = {kRefuse, static_cast<uint8_t>(refusal)};
        // Sent before the link is closed. The joiner keeps this reason when the loss of the link
        // follows, as HandleLinkLost does not overwrite a result already set.
        transport_->Send(link, true, packet);
        transport_->Disconnect(link);
        return;
    }
    Member joiner;
    // Orders only go up and are not given out again when a member leaves, so an id is not reused
    // within a session.
    joiner.order = nextOrder_++;
    joiner.id = idBase_ + joiner.order;
    // The address as the host sees it. The other members accept a hello under this id only from
    // the same address.
    joiner.address = transport_->LinkAddress(link);
    joiner.link = link;
    // The host needs no hello and acknowledgement with its joiner: the join request has already
    // shown who is at the other end.
    joiner.linked = true;
    joiner.playerlessSince = transport_->Now();
    transport_->Send(link, true, WelcomeFor(joiner));
    WireWriter added;
    added.U8(kMemberAdded);
    added.U32(joiner.id);
    added.U32(joiner.order);
    added.U32(joiner.address.ip);
    added.U16(joiner.address.port);
    added.U32(nextOrder_);
    // Goes out before AddMember, so that the joiner does not get an announcement of itself, which
    // it would count as malformed.
    SendToMembers(added.Span());
    AddMember(joiner);
}

// The host's answer to our join.
void NetMesh::HandleHostLinkPacket(uint8_t type, WireReader& in) {
    if (type == kRefuse) {
        const uint8_t reason = in.U8();
        joinResult_ = NetResult::Refused;
        // Only these three reasons are passed on to the caller. Any other byte, or a packet with
        // extra bytes, is reported as plain Refused.
        if (in.AtEnd() && (reason == static_cast<uint8_t>(NetResult::Locked) ||
                           reason == static_cast<uint8_t>(NetResult::Full) ||
                           reason == static_cast<uint8_t>(NetResult::NoSession))) {
            joinResult_ = static_cast<NetResult>(reason);
        }
        return;
    }
    if (type != kWelcome) {
        ++counters_.malformedPackets;
        joinResult_ = NetResult::Refused;
        return;
    }
    // Everything is read into locals and checked as a whole before any of it is stored, so a bad
    // welcome leaves no half-filled session behind.
    const NetPlayerId myId = in.U32();
    const uint32_t myOrder = in.U32();
    const NetPlayerId hostId = in.U32();
    const uint32_t idBase = in.U32();
    const uint32_t nextOrder = in.U32();
    NetSessionDesc desc;
    ReadDesc(in, desc);
    const size_t count = in.U8();
    // Failing the reader keeps the loop below from running at all, so the count cannot make the
    // list longer than a session may be.
    if (count < 1 || count > static_cast<size_t>(kNetMaxPlayers)) in.Fail();
    std::vector<Member> members;
    for (size_t i = 0; i < count && in.Ok(); ++i) {
        Member m;
        m.id = in.U32();
        m.order = in.U32();
        m.address.ip = in.U32();
        m.address.port = in.U16();
        const uint8_t flags = in.U8();
        // Unknown bits are refused and not ignored, so a new flag needs a new protocol version.
        if (flags & ~(kMemberHasPlayer | kMemberJoined)) in.Fail();
        m.hasPlayer = (flags & kMemberHasPlayer) != 0;
        // The first entry is the host, which counts as joined whatever its flags say.
        m.joined = (flags & kMemberJoined) != 0 || members.empty();
        m.name = in.Text(kNetMaxPlayerNameLength);
        members.push_back(std::move(m));
    }
    // What the fields must mean: distinct non-zero ids in join order, the host first, ours after all.
    bool valid = in.AtEnd() && myId != 0 && !members.empty() && members.front().id == hostId &&
                 desc.instance == desc_.instance && myOrder < nextOrder;
    // The orders must rise and stay below ours: 0, 2, 5 passes when ours is 6, while 0, 5, 2 does
    // not. Gaps are normal, since members that left do not give their orders back. Rising orders
    // also keep members_ sorted from the start.
    for (size_t i = 0; valid && i < members.size(); ++i) {
        const Member& m = members[i];
        valid = m.id != 0 && m.id != myId && m.order < myOrder && (i == 0 || m.order > members[i - 1].order) &&
                (i == 0 || ValidAddress(m.address));
        for (size_t j = 0; valid && j < i; ++j) valid = members[j].id != m.id;
    }
    if (!valid) {
        ++counters_.malformedPackets;
        joinResult_ = NetResult::Refused;
        return;
    }
    // From here on HandlePacket and HandleLinkLost treat the host link as that of a member,
    // because localId_ is no longer 0.
    localId_ = myId;
    localOrder_ = myOrder;
    welcomedAt_ = transport_->Now();
    hostId_ = hostId;
    idBase_ = idBase;
    nextOrder_ = nextOrder;
    desc_ = desc;
    members.front().address = transport_->LinkAddress(hostLink_);
    members.front().link = hostLink_;
    members.front().linked = true;
    for (size_t i = 1; i < members.size(); ++i) {
        // The newcomer connects to the members already there, not the other way round. Each hello
        // follows when the transport reports its link as connected.
        members[i].link = transport_->Connect(members[i].address);
        // The loop goes on and the list is still stored after a failure, so that ResetSession
        // finds the links already opened and closes them. Join sees the result after this round of
        // service.
        if (!members[i].link) joinResult_ = NetResult::ConnectionLost;
    }
    members_ = std::move(members);
}

// The existing member's side of a new link. The claimed id is only noted here; LinkPendingTo
// decides whether it holds, now or once the host has announced the joiner.
void NetMesh::HandlePeerHello(LinkId link, WireReader& in) {
    const uint8_t version = in.U8();
    const NetGuid instance = in.Guid();
    const NetPlayerId claimed = in.U32();
    auto pending = std::find_if(pending_.begin(), pending_.end(), [&](const PendingLink& p) { return p.link == link; });
    // A link may claim an id only once. A second hello, another session's instance or the id 0
    // closes it.
    if (!in.AtEnd() || version != kProtocolVersion || !(instance == desc_.instance) || claimed == 0 ||
        pending == pending_.end() || pending->claimed != 0) {
        ++counters_.malformedPackets;
        if (pending != pending_.end()) pending_.erase(pending);
        transport_->Disconnect(link);
        return;
    }
    pending->claimed = claimed;
    // The host may not have told us about the joiner yet: it waits for that.
    if (Member* member = FindMember(claimed)) LinkPendingTo(*member);
}

// The pending link that claims to be `member` from the address the host saw becomes its link. Anyone
// may claim a joiner's id, and may do it first: every claim is tried, and the others are closed.
void NetMesh::LinkPendingTo(Member& member) {
    for (auto pending = pending_.begin(); pending != pending_.end();) {
        if (pending->claimed != member.id) {
            ++pending;
            continue;
        }
        const LinkId link = pending->link;
        // The entry leaves pending_ whether the claim holds or not, and erase returns the next
        // one, so the loop must not step forward as well.
        pending = pending_.erase(pending);
        if (member.link || !(transport_->LinkAddress(link) == member.address)) {
            ++counters_.malformedPackets;
            transport_->Disconnect(link);
            continue;
        }
        member.link = link;
        member.linked = true;
        // The acknowledgement has to come first: until it arrives the joiner counts any other
        // packet on this link as malformed and drops it.
        transport_->Send(link, true, Packet(kPeerAck));
        // A joiner that came after we finished joining: it learns that we may take over.
        if (phase_ == Phase::InSession) transport_->Send(link, true, Packet(kJoined));
        AnnouncePlayerTo(member);
    }
}

// A link that opens after our player was made: the host's list may not have shown it to the other.
void NetMesh::AnnouncePlayerTo(const Member& member) {
    // Announcing twice does no harm, as the receiver ignores a player it already knows.
    if (!localHasPlayer_ || !member.link) return;
    WireWriter out;
    out.U8(kPlayerCreated);
    out.Text(localName_, kNetMaxPlayerNameLength);
    transport_->Send(member.link, true, out.Span());
}

// Joiner: members that have not answered our hello are named to the host, once each.
void NetMesh::BlameSilentMembers() {
    Member* host = FindMember(hostId_);
    if (!host || !host->link) return;
    for (Member& m : members_) {
        // Members without a link are skipped, since it is their part to connect to us. The blamed
        // flag matters because Join calls this on each round once the wait has passed.
        if (m.id == hostId_ || m.linked || !m.link || m.blamed) continue;
        m.blamed = true;
        transport_->Send(host->link, true, PacketWithId(kNoAnswer, m.id));
    }
}

// ---- Members ----

NetMesh::Member* NetMesh::FindMember(NetPlayerId id) {
    // The local peer is not in members_, so its own id gives null here. The pointer holds only
    // until members_ changes.
    for (Member& m : members_) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

NetMesh::Member* NetMesh::FindMemberByLink(LinkId link) {
    // Members not linked yet all hold 0 as their link, so a search for 0 would return one of them.
    if (!link) return nullptr;
    for (Member& m : members_) {
        if (m.link == link) return &m;
    }
    return nullptr;
}

// Inserts before the first member with a higher order: 4 goes between 2 and 7. Players, WelcomeFor
// and ChooseNewHost rely on this order. The insertion may move the elements, which ends the use of
// earlier references to members.
void NetMesh::AddMember(const Member& member) {
    auto at = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.order > member.order; });
    members_.insert(at, member);
}

void NetMesh::RemoveMember(NetPlayerId id, bool announce) {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.id == id; });
    if (it == members_.end()) return;
    // Sent while the member is still listed, so that it hears of its own removal before its link
    // closes.
    if (announce) SendToMembers(PacketWithId(kMemberRemoved, id));
    // A copy, because the entry is destroyed by the erase while its link, name and id are still
    // needed.
    const Member gone = *it;
    members_.erase(it);
    if (gone.link) transport_->Disconnect(gone.link);
    if (gone.hasPlayer) Queue(NetEvent{NetEventType::PlayerLeft, kNetAllPlayers, kNetAllPlayers, gone.id, gone.name});
    // Comes last, so the old host is already off the list and cannot be chosen, and the game hears
    // that the player left before it hears of the new host.
    if (gone.id == hostId_) ChooseNewHost();
}

void NetMesh::ChooseNewHost() {
    // Without this flag the session ends with its host, for each member separately.
    if (!(desc_.flags & kNetSessionMigrateHost)) {
        LoseSession();
        return;
    }
    // Members that never linked to us have not finished joining; nor have those that have not said so.
    // Neither can take over.
    std::erase_if(members_, [](const Member& m) { return !m.link; });
    // Starts from this peer and looks for someone earlier. The list is in join order, so the first
    // match is the lowest: with our order 3 and members 1 (not joined), 2 and 5, the member of
    // order 2 becomes host.
    hostId_ = localId_;
    for (const Member& m : members_) {
        if (m.joined && m.order < localOrder_) {
            hostId_ = m.id;
            break;
        }
    }
    if (IsHost()) {
        // Members without a player get the full time from now on.
        const uint32_t now = transport_->Now();
        // Only the host acts on these times, and a member announced to us did not get one when it
        // was added.
        for (Member& m : members_) m.playerlessSince = now;
    }
    Queue(NetEvent{NetEventType::NewHost, kNetAllPlayers, kNetAllPlayers, hostId_, {}});
}

void NetMesh::LoseSession() {
    // Queued before the reset, which leaves queue_ alone, so Receive can still deliver it.
    Queue(NetEvent{NetEventType::SessionLost, kNetAllPlayers, kNetAllPlayers, 0, {}});
    ResetSession();
}

// Whose link broke decides the outcome: an unanswered host link or a member's link fails a join, a
// pending link is forgotten, and in a session the member is removed.
void NetMesh::HandleLinkLost(LinkId link) {
    if (phase_ == Phase::Joining && link == hostLink_ && localId_ == 0) {
        // A refusal comes just before the link closes, and is the answer.
        if (joinResult_ == NetResult::Ok) joinResult_ = NetResult::ConnectionLost;
        // Already gone, so ResetSession must not disconnect it again.
        hostLink_ = 0;
        return;
    }
    std::erase_if(pending_, [&](const PendingLink& p) { return p.link == link; });
    Member* member = FindMemberByLink(link);
    if (!member) return;
    // A join needs a link to each listed member, so losing one ends it. The member stays listed
    // until Join resets the session.
    if (phase_ == Phase::Joining) {
        if (joinResult_ == NetResult::Ok) joinResult_ = NetResult::ConnectionLost;
        return;
    }
    // Cleared first, so that RemoveMember neither sends on the dead link nor disconnects it.
    member->link = 0;
    const NetPlayerId id = member->id;
    // The host keeps every list the same: a member that one of us cannot reach leaves the session.
    if (!IsHost() && id != hostId_ && hostId_) {
        if (Member* host = FindMember(hostId_); host && host->link) {
            transport_->Send(host->link, true, PacketWithId(kLinkLost, id));
        }
    }
    // Only the host announces the removal. Another member drops it from its own list at once and
    // leaves the rest to the host, to whom the report above went.
    RemoveMember(id, IsHost());
}

// In this switch a break leads to the malformed count at the end, while a return means that the
// packet was dealt with or counted under another heading. New cases have to keep to this.
void NetMesh::HandleMemberPacket(Member& member, uint8_t type, WireReader& in) {
    const bool fromHost = member.id == hostId_;
    switch (type) {
        case kGame: {
            const uint8_t toAll = in.U8();
            std::span<const uint8_t> data = in.Rest();
            if (!in.Ok() || toAll > 1) break;
            if (data.size() > kNetMaxMessageSize) {
                ++counters_.tooBigMessages;
                return;
            }
            // Messages pass only between players: the sender must have announced one, and there
            // must be one here to receive it.
            if (!member.hasPlayer || !localHasPlayer_) {
                ++counters_.strangerPackets;
                return;
            }
            NetEvent event{NetEventType::Message, member.id, toAll ? kNetAllPlayers : localId_, 0, {}};
            event.size = data.size();
            Queue(std::move(event), data);
            return;
        }
        case kPlayerCreated: {
            std::string name = in.Text(kNetMaxPlayerNameLength);
            if (!in.AtEnd()) break;
            if (member.hasPlayer) return;  // known already, from the host's list
            member.hasPlayer = true;
            member.name = name;
            Queue(NetEvent{NetEventType::PlayerJoined, kNetAllPlayers, kNetAllPlayers, member.id, std::move(name)});
            return;
        }
        // The player goes but the peer stays a member with its links. The clock started here gives
        // it limited time on the host to make another.
        case kPlayerDestroyed:
            if (!in.AtEnd() || !member.hasPlayer) break;
            member.hasPlayer = false;
            member.playerlessSince = transport_->Now();
            Queue(NetEvent{NetEventType::PlayerLeft, kNetAllPlayers, kNetAllPlayers, member.id, member.name});
            return;
        case kMemberAdded: {
            Member added;
            added.id = in.U32();
            added.order = in.U32();
            added.address.ip = in.U32();
            added.address.port = in.U16();
            const uint32_t nextOrder = in.U32();
            // A host admits one joiner at a time, so the next order is this one's plus one; a session is
            // never larger than the most players a session may have. Anything else would let a hostile
            // host grow the list without bound or, after a takeover, hand out an id twice.
            if (!in.AtEnd() || !fromHost || added.id == 0 || added.id == localId_ || FindMember(added.id) ||
                added.order == UINT32_MAX || nextOrder != added.order + 1 || !ValidAddress(added.address) ||
                members_.size() + 1 >= static_cast<size_t>(kNetMaxPlayers)) {
                break;
            }
            // Kept by every member, since each may become host and then gives out ids from here.
            // It does not move back when an announcement carries a lower number.
            nextOrder_ = std::max(nextOrder_, nextOrder);
            AddMember(added);
            // The joiner's hello may have arrived before this announcement and be waiting in
            // pending_. The member is looked up again because the list holds a copy of added.
            LinkPendingTo(*FindMember(added.id));
            return;
        }
        case kMemberRemoved: {
            const NetPlayerId id = in.U32();
            if (!in.AtEnd() || !fromHost) break;
            if (id == localId_) {
                // The game hears of its own player leaving first, and of the lost session after
                // that.
                if (localHasPlayer_) Queue(NetEvent{NetEventType::PlayerLeft, kNetAllPlayers, kNetAllPlayers, localId_, localName_});
                LoseSession();
            } else {
                // Not announced, because the host tells each member itself.
                RemoveMember(id, false);
            }
            return;
        }
        // For example, if order 2 reports order 5, order 5 leaves; if order 5 reports order 2, the
        // reporter itself leaves.
        case kLinkLost: {
            const NetPlayerId id = in.U32();
            if (!in.AtEnd() || !IsHost()) break;
            const Member* lost = FindMember(id);
            if (!lost || id == member.id) {
                ++counters_.refusedReports;
                return;
            }
            // Asked only after the report proved to name another member, so a report refused above
            // does not use up the interval.
            if (!AcceptReport(member)) return;
            // One of the two must go: the later-joined, so no report can push out anyone earlier.
            RemoveMember(lost->order > member.order ? id : member.id, true);
            return;
        }
        case kNoAnswer: {
            const NetPlayerId id = in.U32();
            if (!in.AtEnd() || !IsHost()) break;
            // Only a joiner may say so, and only of a member before it; a member goes when joiners at
            // more than one address found it silent, so no single joiner can push it out.
            Member* silent = FindMember(id);
            if (member.joined || !silent || silent->order >= member.order) {
                ++counters_.refusedReports;
                return;
            }
            // Each address counts once, however often it complains. With a limit of 2, a first
            // joiner leaves the member in place, and one from a second address removes it.
            if (std::find(silent->blamedBy.begin(), silent->blamedBy.end(), member.address) == silent->blamedBy.end()) {
                silent->blamedBy.push_back(member.address);
            }
            if (silent->blamedBy.size() >= limits_.silentMemberStrikes) {
                ++counters_.droppedMembers;
                RemoveMember(id, true);
            }
            return;
        }
        // Makes the member a candidate for host in ChooseNewHost, and ends its right to report
        // silent members.
        case kJoined:
            if (!in.AtEnd()) break;
            member.joined = true;
            return;
        // Taken only from the current host and for this same instance. It replaces the whole
        // description, so the host sends all fields even when one changed.
        case kDescUpdate: {
            NetSessionDesc desc;
            if (!ReadDesc(in, desc) || !in.AtEnd() || !fromHost || !(desc.instance == desc_.instance)) break;
            desc_ = std::move(desc);
            return;
        }
        default:
            break;
    }
    ++counters_.malformedPackets;
}

// The order of the tests matters: the host link is not in members_ until the welcome, and a
// member's link is no longer in pending_. A packet on a link found in none of the three places is
// ignored.
void NetMesh::HandlePacket(LinkId link, std::span<const uint8_t> data) {
    WireReader in(data);
    const uint8_t type = in.U8();
    if (!in.Ok()) return;
    if (phase_ == Phase::Joining && link == hostLink_ && localId_ == 0) {
        HandleHostLinkPacket(type, in);
        return;
    }
    if (Member* member = FindMemberByLink(link)) {
        // This peer opened the link and still waits for its hello to be accepted, so nothing but
        // the acknowledgement counts yet.
        if (!member->linked) {
            if (type == kPeerAck && in.AtEnd()) {
                member->linked = true;
                AnnouncePlayerTo(*member);
            } else {
                ++counters_.malformedPackets;
            }
            return;
        }
        HandleMemberPacket(*member, type, in);
        return;
    }
    if (std::none_of(pending_.begin(), pending_.end(), [&](const PendingLink& p) { return p.link == link; })) return;
    if (type == kJoin && IsHost()) {
        // Taken off the list before the request is handled, as the link now either becomes a
        // member's or is closed.
        std::erase_if(pending_, [&](const PendingLink& p) { return p.link == link; });
        HandleJoinRequest(link, in);
    } else if (type == kPeerHello && phase_ != Phase::Open) {
        HandlePeerHello(link, in);
    } else {
        ++counters_.malformedPackets;
        std::erase_if(pending_, [&](const PendingLink& p) { return p.link == link; });
        transport_->Disconnect(link);
    }
}

void NetMesh::Handle(TransportEvent& event) {
    switch (event.type) {
        case TransportEventType::Datagram:
            HandleDatagram(event);
            return;
        case TransportEventType::Connected:
            // The link to the host opened, so the request to join goes out. Nothing is sent
            // between Connect and this event.
            if (event.link == hostLink_ && phase_ == Phase::Joining && localId_ == 0) {
                WireWriter join;
                join.U8(kJoin);
                join.U8(kProtocolVersion);
                join.Guid(desc_.application);
                join.Guid(desc_.instance);
                transport_->Send(event.link, true, join.Span());
            } else if (Member* member = FindMemberByLink(event.link)) {
                WireWriter hello;
                hello.U8(kPeerHello);
                hello.U8(kProtocolVersion);
                hello.Guid(desc_.instance);
                hello.U32(localId_);
                transport_->Send(member->link, true, hello.Span());
            } else if (phase_ == Phase::InSession || phase_ == Phase::Joining) {
                // An incoming link is a stranger until its first packet, a join or a hello, says
                // what it wants. The time noted here limits how long it may stay so.
                pending_.push_back(PendingLink{event.link, transport_->Now(), 0});
            } else {
                transport_->Disconnect(event.link);
            }
            return;
        case TransportEventType::Disconnected:
            HandleLinkLost(event.link);
            return;
        case TransportEventType::Packet:
            HandlePacket(event.link, event.data);
            return;
    }
}

void NetMesh::ExpirePendingLinks() {
    const uint32_t now = transport_->Now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Counted from the connection and not renewed by a hello, so a claim that the host does
        // not confirm in time ends as well.
        if (now - it->since > limits_.pendingLinkMs) {
            transport_->Disconnect(it->link);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Host: one broken-link report per member in the report interval.
bool NetMesh::AcceptReport(Member& reporter) {
    const uint32_t now = transport_->Now();
    // The flag lets the first report through whatever the clock shows. A refused report leaves
    // lastReportAt alone, so repeating it does not lengthen the wait.
    if (reporter.reported && now - reporter.lastReportAt < limits_.reportIntervalMs) {
        ++counters_.refusedReports;
        return false;
    }
    reporter.reported = true;
    reporter.lastReportAt = now;
    return true;
}

// Host: a member that makes no player fills a place that no game can see; it goes after a while.
void NetMesh::ExpirePlayerlessMembers() {
    if (!IsHost()) return;
    const uint32_t now = transport_->Now();
    // Goes by index because RemoveMember erases from members_. After a removal the next member
    // stands at the same index, so i stays.
    for (size_t i = 0; i < members_.size();) {
        const Member& m = members_[i];
        if (!m.hasPlayer && now - m.playerlessSince > limits_.playerlessMemberMs) {
            ++counters_.droppedMembers;
            RemoveMember(m.id, true);
        } else {
            ++i;
        }
    }
}

// Polling stops while queue_ is full, which leaves further events with the transport until Receive
// makes room. Both expiry checks run on each call, even when no event came.
void NetMesh::Service() {
    if (phase_ == Phase::Closed) return;
    TransportEvent event;
    // A flood waits for the next call: each call takes a bounded time.
    for (size_t handled = 0; handled < limits_.maxEventsPerService && !QueueFull() && transport_->Poll(event); ++handled) {
        Handle(event);
    }
    ExpirePendingLinks();
    ExpirePlayerlessMembers();
}

void NetMesh::Pump(uint32_t waitMs) {
    Service();
    // Nothing to wait for when something already waits for Receive.
    if (waitMs && phase_ != Phase::Closed && queue_.empty()) {
        // The second round picks up what arrived during the wait, so the caller need not pump
        // again to see it.
        transport_->Wait(waitMs);
        Service();
    }
}

// ---- The session and its players ----

// Every member takes a place, with a player or not: the count a listing shows is the one "full" uses.
NetSessionDesc NetMesh::CurrentDesc() const {
    NetSessionDesc desc = desc_;
    desc.currentPlayers = static_cast<int32_t>(members_.size()) + 1;
    // The host may lower the limit below the number present: with 5 members and a limit of 3 this
    // tells 5 of 5, as ReadDesc would refuse 5 of 3. desc_ keeps the 3, so joiners are still
    // turned away.
    desc.maxPlayers = std::max(desc.maxPlayers, desc.currentPlayers);
    return desc;
}

NetResult NetMesh::GetSessionDesc(NetSessionDesc& desc) {
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    desc = CurrentDesc();
    return NetResult::Ok;
}

NetResult NetMesh::SetSessionDesc(const NetSessionDesc& desc) {
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    if (!IsHost()) return NetResult::NotHost;
    // The application and the instance of the argument are not taken over: they identify the
    // session, and members ignore an update with another instance.
    desc_.name = Cut(desc.name, kNetMaxSessionNameLength);
    desc_.flags = desc.flags;
    desc_.user = desc.user;
    desc_.maxPlayers = std::clamp(desc.maxPlayers, 1, kNetMaxPlayers);
    WireWriter out;
    out.U8(kDescUpdate);
    WriteDesc(out, CurrentDesc());
    SendToMembers(out.Span());
    return NetResult::Ok;
}

NetResult NetMesh::CreatePlayer(std::string_view name, NetPlayerId& id) {
    id = 0;
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    if (localHasPlayer_) return NetResult::InvalidPlayer;
    // The name and the flag must be set before the loop, because AnnouncePlayerTo reads both.
    localName_ = Cut(name, kNetMaxPlayerNameLength);
    localHasPlayer_ = true;
    for (const Member& m : members_) {
        // Members still waiting for their link hear of the player when it opens.
        if (m.linked) AnnouncePlayerTo(m);
    }
    id = localId_;
    return NetResult::Ok;
}

// Ends only the player when the id is our own, and the peer remains a member. For another id the
// host removes that peer from the session altogether.
NetResult NetMesh::DestroyPlayer(NetPlayerId id) {
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    if (id == localId_) {
        if (!localHasPlayer_) return NetResult::InvalidPlayer;
        localHasPlayer_ = false;
        SendToMembers(Packet(kPlayerDestroyed));
        return NetResult::Ok;
    }
    if (!FindMember(id)) return NetResult::InvalidPlayer;
    if (!IsHost()) return NetResult::NotHost;
    RemoveMember(id, true);
    return NetResult::Ok;
}

NetResult NetMesh::GetPlayerAddress(NetPlayerId id, std::string& address) {
    address.clear();
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    const Member* member = FindMember(id);
    // Our own id gives InvalidPlayer here, unlike in GetPlayerName, since members_ holds only the
    // others.
    if (!member || !member->hasPlayer) return NetResult::InvalidPlayer;
    address = FormatNetIp(member->address.ip);
    return NetResult::Ok;
}

NetResult NetMesh::GetPlayerName(NetPlayerId id, std::string& name) {
    name.clear();
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    if (id == localId_ && localHasPlayer_) {
        name = localName_;
        return NetResult::Ok;
    }
    const Member* member = FindMember(id);
    if (!member || !member->hasPlayer) return NetResult::InvalidPlayer;
    name = member->name;
    return NetResult::Ok;
}

// During a join localId_ may already be set, but the join can still fail, so callers see 0 until
// it is complete.
NetPlayerId NetMesh::LocalId() const {
    return phase_ == Phase::InSession ? localId_ : 0;
}

NetPlayerId NetMesh::HostId() const {
    return phase_ == Phase::InSession ? hostId_ : 0;
}

std::vector<NetPlayerId> NetMesh::Players() const {
    std::vector<NetPlayerId> players;
    if (phase_ != Phase::InSession) return players;
    // Starts as true when there is no local player, which keeps it from being inserted below.
    bool localListed = !localHasPlayer_;
    for (const Member& m : members_) {
        // Merges the local peer into the join order: with our order 2 and members 0, 1 and 4, it
        // is listed between 1 and 4. If no member has a higher order, it is added after the loop.
        if (!localListed && m.order > localOrder_) {
            players.push_back(localId_);
            localListed = true;
        }
        if (m.hasPlayer) players.push_back(m.id);
    }
    if (!localListed) players.push_back(localId_);
    return players;
}

void NetMesh::SendToMembers(std::span<const uint8_t> packet, NetPlayerId except) {
    for (const Member& m : members_) {
        // Members whose link is not yet acknowledged are skipped, as this packet could reach them
        // before they know who we are.
        if (m.linked && m.link && m.id != except) transport_->Send(m.link, true, packet);
    }
}

NetResult NetMesh::Send(NetPlayerId from, NetPlayerId to, uint32_t flags, std::span<const uint8_t> data) {
    if (phase_ != Phase::InSession) return NetResult::NoSession;
    if (from != localId_ || !localHasPlayer_) return NetResult::InvalidPlayer;
    if (data.size() > kNetMaxMessageSize) return NetResult::TooBig;
    WireWriter out;
    out.U8(kGame);
    out.U8(to == kNetAllPlayers ? 1 : 0);
    out.Bytes(data);
    const bool reliable = (flags & kNetSendGuaranteed) != 0;
    if (to != kNetAllPlayers) {
        // Sending to our own id ends as InvalidPlayer, because the local peer is not found among
        // the members.
        const Member* member = FindMember(to);
        if (!member || !member->hasPlayer || !member->linked) return NetResult::InvalidPlayer;
        return transport_->Send(member->link, reliable, out.Span()) ? NetResult::Ok : NetResult::ConnectionLost;
    }
    bool sent = true;
    for (const Member& m : members_) {
        // Send stands before the sent flag so that it runs for each member even after an earlier
        // one failed. With no other players the result is Ok.
        if (m.linked && m.link && m.hasPlayer) sent = transport_->Send(m.link, reliable, out.Span()) && sent;
    }
    return sent ? NetResult::Ok : NetResult::ConnectionLost;
}

bool NetMesh::QueueFull() const {
    // Checked before an event is polled and not when one is queued, so the last event may carry
    // the queue past a limit.
    return queue_.size() >= limits_.maxQueuedEvents || queuedBytes_ >= limits_.maxQueuedBytes;
}

void NetMesh::Queue(NetEvent event, std::span<const uint8_t> data) {
    // Counts message bytes only; Receive must subtract the same size when it takes the event out.
    queuedBytes_ += data.size();
    queue_.push_back(Queued{std::move(event), std::vector<uint8_t>(data.begin(), data.end())});
}

NetResult NetMesh::Receive(NetEvent& event, std::span<uint8_t> buffer) {
    // Queued events go first, and the network is polled only when there are none, so a game can
    // empty the queue in a loop.
    if (queue_.empty()) Service();
    if (queue_.empty()) return NetResult::NoMessage;
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= next.data.size();
    event = std::move(next.event);
    if (event.type != NetEventType::Message) return NetResult::Ok;
    event.size = next.data.size();
    // The message has left the queue by now, so the buffer has to be large enough on the first
    // call. One of kNetMaxMessageSize bytes always is, since longer messages are not queued.
    if (next.data.size() > buffer.size()) return NetResult::BufferTooSmall;
    std::copy(next.data.begin(), next.data.end(), buffer.begin());
    return NetResult::Ok;
}

const char* NetResultName(NetResult result) {
    switch (result) {
        case NetResult::Ok: return "ok";
        case NetResult::NoMessage: return "no message";
        case NetResult::Unavailable: return "no network";
        case NetResult::BadAddress: return "bad address";
        case NetResult::NoSession: return "no session";
        case NetResult::AlreadyInSession: return "already in a session";
        case NetResult::Locked: return "session locked";
        case NetResult::Full: return "session full";
        case NetResult::Refused: return "refused";
        case NetResult::Timeout: return "timed out";
        case NetResult::NotHost: return "not the host";
        case NetResult::InvalidPlayer: return "invalid player";
        case NetResult::TooBig: return "message too big";
        case NetResult::BufferTooSmall: return "buffer too small";
        case NetResult::ConnectionLost: return "connection lost";
        case NetResult::Busy: return "busy";
        case NetResult::InvalidParam: return "invalid parameter";
    }
    // Reached only by a value outside the enumerators listed above. Leaving out a default lets
    // compilers warn when a new result has no name here.
    return "?";
}

}  // namespace kov::platform
