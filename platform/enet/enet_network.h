// The real network: the session layer over ENet (UDP). Only this folder includes ENet.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/net.h"
#include "platform/net_mesh.h"

namespace kov::platform {

struct EnetOptions {
    uint32_t bindIp = 0;                   // 0: every interface
    uint32_t broadcastIp = 0xFFFFFFFFu;    // where a query for sessions goes when no address is given
    uint16_t basePort = 28150;             // peers bind the first free port from here on
    uint16_t portCount = 16;               // and queries go to each of these ports
    uint32_t timeoutMs = 10000;            // a peer silent this long is dropped
};

std::unique_ptr<NetMesh> MakeEnetNetwork(const EnetOptions& options = {}, const NetMeshLimits& limits = {});

// A network that sends nothing beyond 127.0.0.1 (it binds it and broadcasts to it), on portCount ports
// from basePort: what tests and benchmarks use.
EnetOptions LoopbackEnetOptions(uint16_t basePort, uint16_t portCount);

// The largest packet ENet takes from a peer, and the most it keeps waiting for us per peer: what the
// game sends at most, so no peer can make another buffer without bound.
inline constexpr size_t kEnetMaxPacketSize = kNetMaxMessageSize + 64;
inline constexpr size_t kEnetMaxWaitingData = 64 * kEnetMaxPacketSize;

}  // namespace kov::platform
