// What the session layer needs of a network: datagrams for finding sessions, and links (connections
// between two peers) that carry reliable packets exactly once and in order, and unreliable ones that
// may be lost but never arrive twice or after a later one. ENet gives it over UDP; the headless
// network gives it in memory, under the faults a test asks for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net_address.h"

namespace kov::platform {

using LinkId = uint32_t;  // 0: none

enum class TransportEventType {
    Connected,     // a link opened (by us or by the other end)
    Disconnected,  // a link closed, timed out or never opened
    Packet,        // a packet on a link
    Datagram,      // a datagram from `from`
};

struct TransportEvent {
    TransportEventType type = TransportEventType::Packet;
    LinkId link = 0;
    NetAddress from;
    std::vector<uint8_t> data;
};

class NetTransport {
public:
    virtual ~NetTransport() = default;

    // Binds the local end; false when it cannot. Shut() closes every link at once.
    virtual bool Open() = 0;
    virtual void Shut() = 0;
    // The port peers use when an address names none; queries go to it (and the few after it).
    virtual uint16_t DefaultPort() const = 0;

    // broadcast: to every peer of the local network on the session ports, else to `to` alone.
    virtual bool SendDatagram(const NetAddress& to, bool broadcast, std::span<const uint8_t> data) = 0;

    virtual LinkId Connect(const NetAddress& to) = 0;
    // Closes after what was sent before; the other end sees Disconnected.
    virtual void Disconnect(LinkId link) = 0;
    virtual bool Send(LinkId link, bool reliable, std::span<const uint8_t> data) = 0;
    virtual NetAddress LinkAddress(LinkId link) const = 0;

    // The next event, without waiting.
    virtual bool Poll(TransportEvent& event) = 0;
    // Waits up to milliseconds for traffic.
    virtual void Wait(uint32_t milliseconds) = 0;

    virtual uint32_t Now() = 0;  // milliseconds
    virtual uint32_t Random() = 0;
};

}  // namespace kov::platform
