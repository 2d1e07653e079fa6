/*
 * Simulates a network of peers inside one process, on a clock that moves a millisecond at a time
 * and with random numbers drawn from a seed, so the same calls repeat the same run. What a peer
 * sends through its MemoryTransport becomes a Flight with a delay. Step lands the flights that are
 * due, which fills the endpoints' inboxes, and then services the mesh of each open peer. Link
 * packets are numbered on sending, so that Deliver can restore their order and drop repeats. All
 * state sits in Impl, which refers to endpoints and links by index, and nothing takes a lock, so
 * one thread must drive it.
 */
#include "platform/headless/memory_network.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace kov::platform {

namespace {

class MemoryTransport;

// One direction of a link: what the sender has numbered, what the receiver has taken.
struct Direction {
    // Numbers are raised before use, so the first packet is 1 and a 0 in the delivered counters
    // means nothing has been taken yet.
    uint32_t reliableSent = 0;
    uint32_t unreliableSent = 0;
    uint32_t reliableDelivered = 0;
    uint32_t lastUnreliable = 0;
    struct Held {
        bool reliable = false;
        bool fin = false;
        uint32_t reliableSeq = 0;  // its own number, or (unreliable) the reliable packets sent before it
        uint32_t unreliableSeq = 0;
        std::vector<uint8_t> data;
    };
    std::vector<Held> held;  // arrived before their turn
};

// Links are never erased, only marked down, because flights still in the air refer to them by
// index.
struct Link {
    size_t end[2] = {};     // endpoint indices: 0 connected to 1
    LinkId id[2] = {};      // the id each end knows it by
    bool up[2] = {};        // the end has it open
    bool accepted = false;  // the far end took the connection
    Direction dir[2];       // dir[d]: packets from end d to end 1 - d
};

enum class FlightKind { Datagram, ConnectRequest, ConnectAccept, Packet, Dropped };

struct Flight {
    uint32_t at = 0;
    uint64_t order = 0;  // ties go in sending order
    FlightKind kind = FlightKind::Datagram;
    size_t to = 0;  // endpoint (datagrams)
    NetAddress from;
    size_t link = 0;
    // For a packet this is the end that sent it; for a Dropped notice it is the end to be told.
    int direction = 0;
    Direction::Held packet;
};

struct Endpoint {
    NetAddress address;
    bool open = false;
    bool crashed = false;
    std::deque<TransportEvent> inbox;
    MemoryTransport* transport = nullptr;
    // Null for a stranger, which has an address and can be reached but has nobody to read its
    // inbox.
    std::unique_ptr<NetMesh> mesh;
};

}  // namespace

struct MemoryNetwork::Impl {
    uint32_t now = 0;
    uint64_t state;
    uint64_t flightOrder = 0;
    NetFaults faults;
    NetMeshLimits limits;
    std::vector<Endpoint> endpoints;
    std::vector<Link> links;  // index + 1 is never 0, so LinkIds come from a counter
    LinkId nextLinkId = 1;
    std::vector<Flight> flights;
    uint32_t lost = 0;
    uint32_t duplicated = 0;
    int advancing = 0;
    std::map<std::pair<size_t, size_t>, uint32_t> slowed;  // extra delay; UINT32_MAX: lost
    std::function<void(uint32_t)> hook;
    bool inHook = false;

    // The added 1 gives seed 0 the state 1; from a state of zero xorshift would yield nothing but
    // zeros.
    explicit Impl(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}

    uint32_t Random() {
        // xorshift64*: the same sequence on every build.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // At 0 percent no random number is drawn, so a fault that is off does not shift the sequence.
    // At 25 the draws 0 to 24 hit, and at 100 every draw does.
    bool Roll(uint32_t percent) { return percent > 0 && Random() % 100 < percent; }
    uint32_t Delay() {
        // Both limits are included: 10 and 30 give 10 + Random() % 21, so 10 to 30. A maximum
        // below the minimum counts as the minimum.
        const uint32_t low = faults.minDelayMs, high = std::max(faults.minDelayMs, faults.maxDelayMs);
        uint32_t delay = low + Random() % (high - low + 1);
        if (Roll(faults.reorderPercent)) delay += 1 + Random() % std::max<uint32_t>(1, faults.reorderDelayMs);
        return std::max<uint32_t>(1, delay);
    }

    void Schedule(Flight flight, uint32_t delay) {
        flight.at = now + delay;
        // The running number settles ties in Step: flights due in the same millisecond land in the
        // order they were scheduled.
        flight.order = flightOrder++;
        flights.push_back(std::move(flight));
    }

    std::optional<size_t> EndpointAt(const NetAddress& address) {
        for (size_t i = 0; i < endpoints.size(); ++i) {
            if (endpoints[i].address == address && endpoints[i].open) return i;
        }
        return std::nullopt;
    }

    // The link and the end of it an endpoint knows by id.
    std::optional<std::pair<size_t, int>> FindLink(size_t endpoint, LinkId id) {
        // Closed links are found too, so callers that need an open one check up themselves. The
        // endpoint must match as well as the id.
        for (size_t i = 0; i < links.size(); ++i) {
            for (int e = 0; e < 2; ++e) {
                if (links[i].id[e] == id && links[i].end[e] == endpoint) return std::make_pair(i, e);
            }
        }
        return std::nullopt;
    }

    void Notify(size_t endpoint, TransportEventType type, LinkId link, std::vector<uint8_t> data = {}) {
        Endpoint& e = endpoints[endpoint];
        // A closed endpoint hears nothing; the event is dropped and not kept for a later Open.
        if (!e.open) return;
        TransportEvent event;
        event.type = type;
        event.link = link;
        event.data = std::move(data);
        e.inbox.push_back(std::move(event));
    }

    // The end learns that its link is gone, after the time a real one would take to notice.
    void CloseEnd(size_t link, int end, uint32_t after) {
        Link& l = links[link];
        if (!l.up[end]) return;
        // The end goes down at once even when the notice comes later: packets landing meanwhile
        // are discarded, and a second CloseEnd returns above, so the end is told only once.
        l.up[end] = false;
        if (after == 0) {
            Notify(l.end[end], TransportEventType::Disconnected, l.id[end]);
            return;
        }
        Flight notice;
        notice.kind = FlightKind::Dropped;
        notice.link = link;
        notice.direction = end;
        Schedule(std::move(notice), after);
    }

    bool SendPacket(size_t link, int end, bool reliable, bool fin, std::vector<uint8_t> data) {
        Link& l = links[link];
        // False means only that the sender's end is closed or the link not yet accepted. A packet
        // lost on the way still reports true, since a sender could not know.
        if (!l.up[end] || !l.accepted) return false;
        Direction& d = l.dir[end];
        uint32_t extra = 0;
        if (auto slow = slowed.find({l.end[end], l.end[1 - end]}); slow != slowed.end()) {
            // Silenced packets vanish before they are numbered, so the receiver never waits for a
            // gap they left. A closing packet still gets through, without extra delay.
            if (slow->second == UINT32_MAX && !fin) return true;
            extra = slow->second == UINT32_MAX ? 0 : slow->second;
        }
        Flight flight;
        flight.kind = FlightKind::Packet;
        flight.link = link;
        flight.direction = end;
        // A close travels as a reliable packet, so it takes its turn after every reliable packet
        // sent before it.
        flight.packet.reliable = reliable || fin;
        flight.packet.fin = fin;
        flight.packet.data = std::move(data);
        if (flight.packet.reliable) {
            flight.packet.reliableSeq = ++d.reliableSent;
        } else {
            // An unreliable packet notes how many reliable ones went before it. Sent after
            // reliable 1 and 2, it carries 2, and Deliver holds it until both have been taken.
            flight.packet.reliableSeq = d.reliableSent;
            flight.packet.unreliableSeq = ++d.unreliableSent;
        }
        uint32_t delay = Delay() + extra;
        if (Roll(faults.lossPercent)) {
            ++lost;
            // The lost number stays used. That is harmless for unreliable packets, as Deliver asks
            // only for a higher number than the last one, not for the next.
            if (!flight.packet.reliable) return true;
            delay += faults.resendMs;  // sent again after the resend time
        }
        if (Roll(faults.duplicatePercent)) {
            ++duplicated;
            // The copy keeps the same numbers but draws its own delay, so either may land first
            // and Deliver drops the other. It must be made before the flight is moved away below.
            Schedule(flight, Delay());
        }
        Schedule(std::move(flight), delay);
        return true;
    }

    // Hands the receiver whatever is now in turn: reliable in order, unreliable when not stale.
    void Deliver(size_t link, int direction, Direction::Held packet) {
        Link& l = links[link];
        const int receiver = 1 - direction;
        Direction& d = l.dir[direction];
        d.held.push_back(std::move(packet));
        // Each packet taken may free others, so the scan starts again until a pass finds nothing.
        // With 1 delivered, packet 3 is held; when 2 lands, 2 goes out and the next pass takes 3.
        // A closing packet takes the receiver down, which ends the loop.
        for (bool progress = true; progress && l.up[receiver];) {
            progress = false;
            for (size_t i = 0; i < d.held.size(); ++i) {
                Direction::Held& h = d.held[i];
                bool take = false, drop = false;
                if (h.reliable) {
                    // A number already passed is a duplicate; one further ahead than the next
                    // stays held.
                    drop = h.reliableSeq <= d.reliableDelivered;
                    take = h.reliableSeq == d.reliableDelivered + 1;
                } else if (h.reliableSeq <= d.reliableDelivered) {
                    // Only newer unreliable packets are taken: once 5 has been handed over, a late
                    // 4 is dropped.
                    drop = h.unreliableSeq <= d.lastUnreliable;
                    take = !drop;
                }
                if (!take && !drop) continue;
                // Moved out first, because the erase below leaves h referring to another element
                // or to none.
                Direction::Held h2 = std::move(h);
                d.held.erase(d.held.begin() + static_cast<std::ptrdiff_t>(i));
                progress = true;
                if (drop) break;
                if (h2.reliable) {
                    d.reliableDelivered = h2.reliableSeq;
                } else {
                    d.lastUnreliable = h2.unreliableSeq;
                }
                if (h2.fin) {
                    CloseEnd(link, receiver, 0);
                } else {
                    Notify(l.end[receiver], TransportEventType::Packet, l.id[receiver], std::move(h2.data));
                }
                break;
            }
        }
    }

    void Land(Flight& f) {
        switch (f.kind) {
            case FlightKind::Datagram: {
                Endpoint& e = endpoints[f.to];
                if (!e.open) return;
                TransportEvent event;
                event.type = TransportEventType::Datagram;
                event.from = f.from;
                event.data = std::move(f.packet.data);
                e.inbox.push_back(std::move(event));
                return;
            }
            case FlightKind::ConnectRequest: {
                Link& l = links[f.link];
                // The caller gave up while its request was in the air, so the far end never hears
                // of it.
                if (!l.up[0]) return;
                if (!endpoints[l.end[1]].open) {
                    // Nobody is listening, so the caller is told Disconnected only after the link
                    // timeout, as if no answer came.
                    CloseEnd(f.link, 0, faults.linkTimeoutMs);
                    return;
                }
                l.id[1] = nextLinkId++;
                l.up[1] = true;
                // From here SendPacket lets either end send, although the caller's own Connected
                // event is still on its way.
                l.accepted = true;
                Notify(l.end[1], TransportEventType::Connected, l.id[1]);
                Flight accept;
                accept.kind = FlightKind::ConnectAccept;
                accept.link = f.link;
                Schedule(std::move(accept), Delay());
                return;
            }
            case FlightKind::ConnectAccept: {
                Link& l = links[f.link];
                if (l.up[0]) Notify(l.end[0], TransportEventType::Connected, l.id[0]);
                return;
            }
            case FlightKind::Packet: {
                Link& l = links[f.link];
                // Checked on landing, not on sending: whatever was in the air when the receiver
                // closed is lost.
                if (!l.up[1 - f.direction] || !endpoints[l.end[1 - f.direction]].open) return;
                Deliver(f.link, f.direction, std::move(f.packet));
                return;
            }
            case FlightKind::Dropped: {
                Link& l = links[f.link];
                Notify(l.end[f.direction], TransportEventType::Disconnected, l.id[f.direction]);
                return;
            }
        }
    }

    void Step() {
        ++now;
        // Due flights are taken out before any lands, because landing one can schedule another and
        // so grow the list. New flights wait for a later step.
        std::vector<Flight> due;
        for (auto it = flights.begin(); it != flights.end();) {
            // The signed difference keeps working when the 32-bit clock wraps: with now at 5 and a
            // flight due at 0xFFFFFFFE it is 7, so the flight is due.
            if (static_cast<int32_t>(now - it->at) >= 0) {
                due.push_back(std::move(*it));
                it = flights.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const Flight& a, const Flight& b) {
            return a.at != b.at ? static_cast<int32_t>(a.at - b.at) < 0 : a.order < b.order;
        });
        for (Flight& f : due) Land(f);
        for (Endpoint& e : endpoints) {
            // Meshes run after all landings, so each sees everything that arrived in this
            // millisecond.
            if (e.open && e.mesh) e.mesh->Service();
            if (!e.mesh) e.inbox.clear();
        }
        if (hook && !inHook) {
            // The hook may make a peer wait, which moves time on from here.
            inHook = true;
            const int outer = advancing;
            // MemoryTransport::Wait moves time only when this is zero. The steps it then makes do
            // not call the hook again, because inHook is set.
            advancing = 0;
            hook(now);
            advancing = outer;
            inHook = false;
        }
    }

    void Advance(uint32_t milliseconds) {
        ++advancing;
        for (uint32_t i = 0; i < milliseconds; ++i) Step();
        --advancing;
    }
};

namespace {

// One peer's view of the network. It holds an index and not a pointer to its Endpoint, since
// adding peers can move the endpoints in memory.
class MemoryTransport final : public NetTransport {
public:
    MemoryTransport(MemoryNetwork::Impl& net, size_t self) : net_(net), self_(self) {}

    bool Open() override {
        Endpoint& e = net_.endpoints[self_];
        // A crashed endpoint stays down; it cannot be opened again.
        if (e.crashed) return false;
        e.open = true;
        e.inbox.clear();
        return true;
    }
    // Closes each open link in turn, so the far ends learn of it, and then drops whatever is
    // unread.
    void Shut() override {
        for (size_t i = 0; i < net_.links.size(); ++i) {
            for (int end = 0; end < 2; ++end) {
                if (net_.links[i].end[end] == self_ && net_.links[i].up[end]) CloseLink(i, end);
            }
        }
        net_.endpoints[self_].open = false;
        net_.endpoints[self_].inbox.clear();
    }
    uint16_t DefaultPort() const override { return MemoryNetwork::kPort; }

    // Like UDP, it returns true even if nobody receives the data; false means only that the sender
    // is closed. Receivers are picked at the time of sending, and the sender never hears its own
    // broadcast.
    bool SendDatagram(const NetAddress& to, bool broadcast, std::span<const uint8_t> data) override {
        if (!net_.endpoints[self_].open) return false;
        for (size_t i = 0; i < net_.endpoints.size(); ++i) {
            if (i == self_ || !net_.endpoints[i].open) continue;
            if (!broadcast && !(net_.endpoints[i].address == to)) continue;
            // Loss and duplication are rolled for each receiver, so a broadcast may reach some and
            // miss others.
            if (net_.Roll(net_.faults.lossPercent)) {
                ++net_.lost;
                continue;
            }
            Flight flight;
            flight.kind = FlightKind::Datagram;
            flight.to = i;
            flight.from = net_.endpoints[self_].address;
            flight.packet.data.assign(data.begin(), data.end());
            if (net_.Roll(net_.faults.duplicatePercent)) {
                ++net_.duplicated;
                net_.Schedule(flight, net_.Delay());
            }
            net_.Schedule(std::move(flight), net_.Delay());
        }
        return true;
    }

    // Returns an id at once, before the far end has answered; the outcome comes later as a
    // Connected or Disconnected event. Ids start at 1, so 0 means that this endpoint is closed.
    LinkId Connect(const NetAddress& to) override {
        if (!net_.endpoints[self_].open) return 0;
        Link link;
        link.end[0] = self_;
        link.id[0] = net_.nextLinkId++;
        link.up[0] = true;
        const std::optional<size_t> target = net_.EndpointAt(to);
        // Without a target the link still needs a valid index here. No request is sent then, so
        // end 1 never comes up.
        link.end[1] = target.value_or(self_);
        net_.links.push_back(link);
        const size_t index = net_.links.size() - 1;
        if (!target || *target == self_) {
            net_.CloseEnd(index, 0, net_.faults.linkTimeoutMs);
        } else {
            Flight request;
            request.kind = FlightKind::ConnectRequest;
            request.link = index;
            net_.Schedule(std::move(request), net_.Delay());
        }
        return link.id[0];
    }

    void Disconnect(LinkId id) override {
        if (auto found = net_.FindLink(self_, id)) {
            if (net_.links[found->first].up[found->second]) CloseLink(found->first, found->second);
        }
    }

    bool Send(LinkId id, bool reliable, std::span<const uint8_t> data) override {
        auto found = net_.FindLink(self_, id);
        if (!found) return false;
        return net_.SendPacket(found->first, found->second, reliable, false,
                               std::vector<uint8_t>(data.begin(), data.end()));
    }

    NetAddress LinkAddress(LinkId id) const override {
        auto found = net_.FindLink(self_, id);
        if (!found) return {};
        // Still answers after the link has closed, since links are kept.
        return net_.endpoints[net_.links[found->first].end[1 - found->second]].address;
    }

    bool Poll(TransportEvent& event) override {
        std::deque<TransportEvent>& inbox = net_.endpoints[self_].inbox;
        if (inbox.empty()) return false;
        event = std::move(inbox.front());
        inbox.pop_front();
        return true;
    }

    void Wait(uint32_t milliseconds) override {
        // A wait inside the network's own step would move time under it.
        if (net_.advancing == 0) net_.Advance(std::max<uint32_t>(1, milliseconds));
    }
    uint32_t Now() override { return net_.now; }
    // Shares the generator that decides the faults, so each draw here also shifts the losses and
    // delays that follow.
    uint32_t Random() override { return net_.Random(); }

private:
    // A graceful close: the far end hears of it after everything sent before.
    void CloseLink(size_t link, int end) {
        Link& l = net_.links[link];
        if (l.accepted && l.up[1 - end]) {
            net_.SendPacket(link, end, true, true, {});
        } else if (l.up[1 - end]) {
            net_.CloseEnd(link, 1 - end, net_.faults.linkTimeoutMs);
        }
        // Cleared last, because SendPacket refuses an end that is down. The closing side gets no
        // Disconnected event of its own.
        l.up[end] = false;
    }

    MemoryNetwork::Impl& net_;
    size_t self_;
};

}  // namespace

MemoryNetwork::MemoryNetwork(uint32_t seed, NetMeshLimits limits) : impl_(std::make_unique<Impl>(seed)) {
    impl_->limits = limits;
}

MemoryNetwork::~MemoryNetwork() {
    // The meshes say goodbye through the transports, which need the network whole.
    for (Endpoint& e : impl_->endpoints) e.mesh.reset();
}

NetMesh& MemoryNetwork::AddPeer() {
    const size_t index = impl_->endpoints.size();
    impl_->endpoints.emplace_back();
    Endpoint& e = impl_->endpoints.back();
    // The address comes from the index: the first endpoint gets 0x0A000001, the second 0x0A000002,
    // so no two share one.
    e.address = NetAddress{(10u << 24) | static_cast<uint32_t>(index + 1), kPort};
    auto transport = std::make_unique<MemoryTransport>(*impl_, index);
    e.transport = transport.get();
    e.mesh = std::make_unique<NetMesh>(std::move(transport), impl_->limits);
    // The mesh lives on the heap, so this reference stays good when more peers are added.
    return *e.mesh;
}

NetMesh& MemoryNetwork::Peer(size_t index) {
    // Only for an index made by AddPeer, as a stranger has no mesh. An index out of range throws.
    return *impl_->endpoints.at(index).mesh;
}

size_t MemoryNetwork::PeerCount() const {
    // Strangers are counted too.
    return impl_->endpoints.size();
}

NetAddress MemoryNetwork::PeerAddress(size_t index) const {
    return impl_->endpoints.at(index).address;
}

void MemoryNetwork::SetFaults(const NetFaults& faults) {
    // Applies to what is sent from now on; flights already in the air keep their arrival times.
    impl_->faults = faults;
}

void MemoryNetwork::Advance(uint32_t milliseconds) {
    impl_->Advance(milliseconds);
}

uint32_t MemoryNetwork::Now() const {
    return impl_->now;
}

void MemoryNetwork::Crash(size_t index) {
    Endpoint& e = impl_->endpoints.at(index);
    for (size_t i = 0; i < impl_->links.size(); ++i) {
        Link& l = impl_->links[i];
        for (int end = 0; end < 2; ++end) {
            if (l.end[end] == index && l.up[end]) {
                // The crashed end goes down without a notice or a closing packet, and the far end
                // hears of it only after the link timeout.
                l.up[end] = false;
                impl_->CloseEnd(i, 1 - end, impl_->faults.linkTimeoutMs);
            }
        }
    }
    e.open = false;
    e.crashed = true;
    e.inbox.clear();
}

void MemoryNetwork::CutLink(size_t a, size_t b) {
    for (size_t i = 0; i < impl_->links.size(); ++i) {
        Link& l = impl_->links[i];
        if ((l.end[0] == a && l.end[1] == b) || (l.end[0] == b && l.end[1] == a)) {
            // Both endpoints stay open, so they can connect again over a new link.
            impl_->CloseEnd(i, 0, impl_->faults.linkTimeoutMs);
            impl_->CloseEnd(i, 1, impl_->faults.linkTimeoutMs);
        }
    }
}

bool MemoryNetwork::InjectPacket(size_t from, size_t to, bool reliable, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < impl_->links.size(); ++i) {
        Link& l = impl_->links[i];
        for (int end = 0; end < 2; ++end) {
            if (l.end[end] == from && l.end[1 - end] == to && l.up[end] && l.up[1 - end]) {
                // Goes the normal way, so it is numbered and meets the faults like the peer's own
                // packets.
                return impl_->SendPacket(i, end, reliable, false, std::move(bytes));
            }
        }
    }
    return false;
}

// Skips the faults and lands on the next step. The sender's address may belong to no endpoint, but
// the receiver must be a valid index, because Land does not check it.
void MemoryNetwork::InjectDatagram(const NetAddress& from, size_t to, std::vector<uint8_t> bytes) {
    Flight flight;
    flight.kind = FlightKind::Datagram;
    flight.to = to;
    flight.from = from;
    flight.packet.data = std::move(bytes);
    impl_->Schedule(std::move(flight), 1);
}

void MemoryNetwork::Silence(size_t from, size_t to) {
    // One way only, and only for link packets: datagrams do not look at this table. A later Slow
    // for the same pair replaces it, so Slow with 0 lifts the silence.
    impl_->slowed[{from, to}] = UINT32_MAX;
}

void MemoryNetwork::Slow(size_t from, size_t to, uint32_t extraMs) {
    impl_->slowed[{from, to}] = extraMs;
}

size_t MemoryNetwork::AddStranger() {
    const size_t index = impl_->endpoints.size();
    impl_->endpoints.emplace_back();
    Endpoint& e = impl_->endpoints.back();
    e.address = NetAddress{(10u << 24) | static_cast<uint32_t>(index + 1), kPort};
    // Open without a transport's Open, so requests to it are accepted, though nothing ever answers
    // them.
    e.open = true;
    return index;
}

void MemoryNetwork::Connect(size_t from, size_t to) {
    // A passing transport is enough, since the link and its request are kept in the network.
    // Nothing happens if the endpoint is closed.
    MemoryTransport transport(*impl_, from);
    transport.Connect(impl_->endpoints.at(to).address);
}

void MemoryNetwork::OnStep(std::function<void(uint32_t now)> hook) {
    impl_->hook = std::move(hook);
}

uint32_t MemoryNetwork::LostCount() const {
    // Includes reliable packets that were only delayed by a resend, but not those swallowed by
    // Silence.
    return impl_->lost;
}

uint32_t MemoryNetwork::DuplicatedCount() const {
    return impl_->duplicated;
}

}  // namespace kov::platform
