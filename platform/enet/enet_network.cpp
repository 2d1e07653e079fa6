/*
 * Carries the session layer's traffic over one ENet UDP host: packets between linked peers go
 * through ENet itself, and loose session datagrams share its socket. Open binds the host and
 * registers it so the raw-datagram hook can find its transport; until then sending and connecting
 * fail. Service drives ENet, and both Take and the hook turn what arrives into events on one
 * queue, which Poll hands out in order. A link is a number kept both in the peer's data pointer
 * and in a map, and the two must change together. Shut says goodbye, then unregisters and destroys
 * the host.
 */
#include "platform/enet/enet_network.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "platform/net_transport.h"

namespace kov::platform {

namespace {

// enet_initialize runs once per process, on the first call; a failure is remembered too, so later
// calls answer false without trying again.
bool InitialiseEnet() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}

class EnetTransport;

// ENet's raw-datagram hook has no user pointer: hosts find their transport here.
struct InterceptRegistry {
    std::mutex mutex;
    std::map<ENetHost*, EnetTransport*> hosts;
};
// Allocated once and left alive, so a transport destroyed during static destruction can still lock
// the mutex and erase its host.
InterceptRegistry& Registry() {
    static InterceptRegistry* registry = new InterceptRegistry;
    return *registry;
}

// ENet wants the IP in network byte order but the port in host order, so just the IP is swapped,
// here and in FromEnet.
ENetAddress ToEnet(const NetAddress& address) {
    ENetAddress out;
    out.host = htonl(address.ip);
    out.port = address.port;
    return out;
}

NetAddress FromEnet(const ENetAddress& address) {
    return NetAddress{ntohl(address.host), address.port};
}

// Our session datagrams begin "KOV" and a letter; no ENet packet of ours can (its peer number would
// be far beyond the host's peers).
bool IsSessionDatagram(const uint8_t* data, size_t size) {
    return size >= 5 && data[0] == 'K' && data[1] == 'O' && data[2] == 'V' && (data[3] == 'Q' || data[3] == 'A');
}

class EnetTransport final : public NetTransport {
public:
    explicit EnetTransport(const EnetOptions& options) : options_(options), random_(std::random_device{}()) {}
    ~EnetTransport() override { Shut(); }

    bool Open() override {
        Shut();
        if (!InitialiseEnet()) return false;
        ENetAddress address;
        address.host = htonl(options_.bindIp);
        // Stops at the first port that binds. With base 28150 and count 16, i = 0 to 15 tries
        // ports 28150 to 28165, and i = 16 passes port 0.
        for (uint32_t i = 0; i <= options_.portCount && !host_; ++i) {
            // Past the range: any free port (reachable by address, not by broadcast).
            address.port = i < options_.portCount ? static_cast<uint16_t>(options_.basePort + i) : 0;
            host_ = enet_host_create(&address, 2 * kNetMaxPlayers, 1, 0, 0);
        }
        if (!host_) return false;
        host_->maximumPacketSize = kEnetMaxPacketSize;
        host_->maximumWaitingData = kEnetMaxWaitingData;
        host_->intercept = &EnetTransport::Intercept;
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_BROADCAST, 1);
        // Registered before the first service call, since the hook runs inside enet_host_service
        // and swallows session datagrams whose host it cannot find.
        std::lock_guard lock(Registry().mutex);
        Registry().hosts[host_] = this;
        return true;
    }

    void Shut() override {
        if (!host_) return;
        for (auto& [id, peer] : peers_) enet_peer_disconnect_later(peer, 0);
        // A moment for the goodbyes to leave, so the others need not wait for a timeout.
        const uint32_t start = Now();
        ENetEvent event;
        // The scan covers every peer slot of the host, so links already dropped by Disconnect get
        // their goodbye sent too. The unsigned difference stays right when Now wraps. Received
        // packets must be destroyed here, as nothing else will free them.
        while (AnyPeerConnected() && Now() - start < 250 && enet_host_service(host_, &event, 10) >= 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
        {
            // Unregister before destroying: the map is keyed by the host's address, which a later
            // host could be given again.
            std::lock_guard lock(Registry().mutex);
            Registry().hosts.erase(host_);
        }
        enet_host_destroy(host_);
        host_ = nullptr;
        peers_.clear();
        events_.clear();
    }

    uint16_t DefaultPort() const override { return options_.basePort; }

    bool SendDatagram(const NetAddress& to, bool broadcast, std::span<const uint8_t> data) override {
        if (!host_) return false;
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(data.data());
        buffer.dataLength = data.size();
        bool sent = false;
        if (broadcast) {
            for (uint32_t i = 0; i < options_.portCount; ++i) {
                const ENetAddress address = ToEnet(
                    NetAddress{options_.broadcastIp, static_cast<uint16_t>(options_.basePort + i)});
                // The send stands left of || so it runs for each port even after one success; the
                // result is true when at least one port took the datagram.
                sent = enet_socket_send(host_->socket, &address, &buffer, 1) >= 0 || sent;
            }
        } else {
            const ENetAddress address = ToEnet(to);
            sent = enet_socket_send(host_->socket, &address, &buffer, 1) >= 0;
        }
        return sent;
    }

    // The link is returned before the handshake is done; a Connected event follows when the other
    // side answers, or Disconnected when it does not.
    LinkId Connect(const NetAddress& to) override {
        if (!host_) return 0;
        const ENetAddress address = ToEnet(to);
        ENetPeer* peer = enet_host_connect(host_, &address, 1, 0);
        if (!peer) return 0;
        return Adopt(peer);
    }

    void Disconnect(LinkId link) override {
        auto it = peers_.find(link);
        if (it == peers_.end()) return;
        // With the pointer cleared, the disconnect event that ENet raises later reads as link 0,
        // which is not in the map, so Take reports nothing for a link the caller closed itself.
        it->second->data = nullptr;
        enet_peer_disconnect_later(it->second, 0);
        peers_.erase(it);
    }

    bool Send(LinkId link, bool reliable, std::span<const uint8_t> data) override {
        auto it = peers_.find(link);
        if (it == peers_.end()) return false;
        // The unreliable flag lets a packet above the MTU go as unreliable fragments; without it
        // ENet would send the fragments reliably.
        ENetPacket* packet = enet_packet_create(data.data(), data.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
        if (!packet) return false;
        if (enet_peer_send(it->second, 0, packet) < 0) {
            enet_packet_destroy(packet);
            return false;
        }
        enet_host_flush(host_);
        return true;
    }

    NetAddress LinkAddress(LinkId link) const override {
        auto it = peers_.find(link);
        return it == peers_.end() ? NetAddress{} : FromEnet(it->second->address);
    }

    bool Poll(TransportEvent& event) override {
        if (events_.empty() && host_) Service(0);
        if (events_.empty()) return false;
        event = std::move(events_.front());
        events_.pop_front();
        return true;
    }

    void Wait(uint32_t milliseconds) override {
        if (events_.empty() && host_) Service(milliseconds);
    }

    uint32_t Now() override {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    uint32_t Random() override { return static_cast<uint32_t>(random_()); }

private:
    LinkId Adopt(ENetPeer* peer) {
        const LinkId link = nextLink_++;
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(link));
        // 0 keeps ENet's default retry limit; the other two bound the silence. A timeoutMs of
        // 10000 gives a minimum of 5000 ms and a maximum of 10000 ms.
        enet_peer_timeout(peer, 0, options_.timeoutMs / 2, options_.timeoutMs);
        peers_[link] = peer;
        return link;
    }

    bool AnyPeerConnected() const {
        for (size_t i = 0; i < host_->peerCount; ++i) {
            if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
        }
        return false;
    }

    static LinkId LinkOf(const ENetPeer* peer) {
        return static_cast<LinkId>(reinterpret_cast<uintptr_t>(peer->data));
    }

    // One round of ENet's work; the events it gives (and the datagrams it hands the hook) queue here.
    void Service(uint32_t milliseconds) {
        ENetEvent event;
        int got = enet_host_service(host_, &event, milliseconds);
        while (got > 0) {
            Take(event);
            got = enet_host_check_events(host_, &event);
        }
    }

    void Take(const ENetEvent& event) {
        TransportEvent out;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                LinkId link = LinkOf(event.peer);
                // A peer without a link came in from outside and gets one now; our own outgoing
                // peers were given theirs in Connect.
                if (link == 0) {
                    link = Adopt(event.peer);
                } else if (!peers_.count(link)) {
                    return;
                }
                out.type = TransportEventType::Connected;
                out.link = link;
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const LinkId link = LinkOf(event.peer);
                // ENet reuses peer slots, so a stale number left here would make the next incoming
                // connection look like an old link.
                event.peer->data = nullptr;
                if (!peers_.erase(link)) return;
                out.type = TransportEventType::Disconnected;
                out.link = link;
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const LinkId link = LinkOf(event.peer);
                if (peers_.count(link)) {
                    out.type = TransportEventType::Packet;
                    out.link = link;
                    out.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                }
                enet_packet_destroy(event.packet);
                if (!out.link) return;
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                return;
        }
        events_.push_back(std::move(out));
    }

    static int Intercept(ENetHost* host, ENetEvent*) {
        // Returning 0 lets ENet parse the datagram as its own; 1 tells it the datagram has been
        // dealt with.
        if (!IsSessionDatagram(host->receivedData, host->receivedDataLength)) return 0;
        EnetTransport* transport = nullptr;
        {
            std::lock_guard lock(Registry().mutex);
            auto it = Registry().hosts.find(host);
            if (it != Registry().hosts.end()) transport = it->second;
        }
        if (transport) {
            TransportEvent event;
            event.type = TransportEventType::Datagram;
            event.from = FromEnet(host->receivedAddress);
            event.data.assign(host->receivedData, host->receivedData + host->receivedDataLength);
            transport->events_.push_back(std::move(event));
        }
        return 1;
    }

    EnetOptions options_;
    ENetHost* host_ = nullptr;
    std::map<LinkId, ENetPeer*> peers_;
    LinkId nextLink_ = 1;
    std::deque<TransportEvent> events_;
    std::mt19937 random_;
};

}  // namespace

EnetOptions LoopbackEnetOptions(uint16_t basePort, uint16_t portCount) {
    constexpr uint32_t kLoopback = 0x7F000001;
    EnetOptions options;
    options.bindIp = kLoopback;
    options.broadcastIp = kLoopback;
    options.basePort = basePort;
    options.portCount = portCount;
    return options;
}

std::unique_ptr<NetMesh> MakeEnetNetwork(const EnetOptions& options, const NetMeshLimits& limits) {
    return std::make_unique<NetMesh>(std::make_unique<EnetTransport>(options), limits);
}

}  // namespace kov::platform
