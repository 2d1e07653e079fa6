// An in-memory network of any number of peers in one process, on a clock of its own, with the faults a
// test asks for. Each peer is a full session layer (NetMesh) over a link model that keeps the promises
// ENet keeps: reliable packets arrive once and in order (a lost one arrives later, sent again),
// unreliable ones may be lost but never arrive twice or after a later one, and a reliable packet is
// never overtaken by an unreliable one sent after it. Between different links anything may overtake.
//
// Time moves only in Advance (or while a peer waits, in Join or FindSessions): due packets are
// delivered, then every peer handles what it got. Peer i is at 10.0.0.(i + 1).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net_mesh.h"

namespace kov::platform {

struct NetFaults {
    uint32_t lossPercent = 0;       // of datagrams and unreliable packets; reliable ones come resendMs later
    uint32_t duplicatePercent = 0;  // a second copy, delayed on its own
    uint32_t reorderPercent = 0;    // held back up to reorderDelayMs more, so later ones overtake
    uint32_t minDelayMs = 1;
    uint32_t maxDelayMs = 1;
    uint32_t reorderDelayMs = 20;
    uint32_t resendMs = 30;
    uint32_t linkTimeoutMs = 500;  // a peer that vanishes is noticed this long after
};

class MemoryNetwork {
public:
    static constexpr uint16_t kPort = 28150;

    explicit MemoryNetwork(uint32_t seed = 1, NetMeshLimits limits = {});
    ~MemoryNetwork();
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    // A new peer; it lives as long as the network.
    NetMesh& AddPeer();
    NetMesh& Peer(size_t index);
    size_t PeerCount() const;
    NetAddress PeerAddress(size_t index) const;

    void SetFaults(const NetFaults& faults);
    // Moves time on in steps of 1 ms.
    void Advance(uint32_t milliseconds);
    uint32_t Now() const;

    // The peer vanishes without a word (its process died); the others notice after the link timeout.
    void Crash(size_t index);
    // The link between two peers breaks; both notice after the link timeout.
    void CutLink(size_t a, size_t b);
    // Raw bytes on the link from one peer to another, as if its session layer had sent them.
    bool InjectPacket(size_t from, size_t to, bool reliable, std::vector<uint8_t> bytes);
    // A raw datagram to a peer, from any address.
    void InjectDatagram(const NetAddress& from, size_t to, std::vector<uint8_t> bytes);

    // A scripted hostile member: what peer `from` sends on its links to peer `to` is lost (the links
    // stay up), or comes extraMs late.
    void Silence(size_t from, size_t to);
    void Slow(size_t from, size_t to, uint32_t extraMs);
    // An endpoint without a session layer, at the next peer address; what it gets is thrown away. It
    // opens links with Connect, and sends on them with InjectPacket. Returns its index.
    size_t AddStranger();
    void Connect(size_t from, size_t to);
    // Called at the end of every millisecond; it may call peers, even ones that wait (a Join).
    void OnStep(std::function<void(uint32_t now)> hook);

    // Packets and datagrams the faults threw away, and duplicates made.
    uint32_t LostCount() const;
    uint32_t DuplicatedCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kov::platform
