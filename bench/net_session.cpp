// Round trip of a 256-byte message on loopback through the session layer, beside a bare ENet round
// trip in the same run. Each side is a thread of this process with its own ENet host and socket (a
// benchmark loop cannot span two processes): the echo thread sends back what it gets.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "platform/enet/enet_network.h"

namespace {

using namespace kov::platform;

// Kept in host byte order, so each use below passes it through htonl, because ENet wants the
// address in network order.
constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kMessageSize = 256;

// The host puts this id in its session description and the client searches for the same id. It
// only has to match on both sides.
const NetGuid kApp = [] {
    NetGuid guid;
    guid.bytes[0] = 0xBE;
    guid.bytes[15] = 0x7C;
    return guid;
}();

// Derives the port from the process id, so that two runs at once are unlikely to collide. The
// result lies in 30000 to 49999: process 1000 gives 53000 % 20000 = 13000, so port 43000.
uint16_t PortBase() {
    return static_cast<uint16_t>(30000 + (getpid() * 53) % 20000);
}

EnetOptions Options(uint16_t port) {
    return LoopbackEnetOptions(port, 4);
}

// The echo thread hosts a session and the benchmark thread joins it as the second player. Each
// iteration sends one guaranteed message and pumps until it comes back, so a single message is in
// flight at a time.
void BM_SessionRoundTrip(benchmark::State& state) {
    const uint16_t port = PortBase();
    std::atomic<bool> ready{false}, stop{false};
    std::thread echo([&] {
        std::unique_ptr<NetMesh> host = MakeEnetNetwork(Options(port));
        NetSessionDesc desc;
        desc.application = kApp;
        desc.maxPlayers = 2;
        NetPlayerId id = 0;
        if (host->Initialise("") != NetResult::Ok || host->Host(desc) != NetResult::Ok ||
            host->CreatePlayer("echo", id) != NetResult::Ok) {
            // Set on failure too, or the benchmark thread would spin on ready for good. The client
            // then finds no session and the benchmark is skipped.
            ready = true;
            return;
        }
        ready = true;
        std::vector<uint8_t> buffer(kNetMaxMessageSize);
        NetEvent event;
        while (!stop) {
            host->Pump(1);
            // Takes everything a pump has brought in before pumping again. Events other than
            // messages, such as a player joining, get no reply.
            while (host->Receive(event, buffer) == NetResult::Ok) {
                if (event.type == NetEventType::Message) {
                    host->Send(id, event.from, kNetSendGuaranteed, std::span<const uint8_t>(buffer.data(), event.size));
                }
            }
        }
        host->Close();
    });
    while (!ready) std::this_thread::yield();

    std::unique_ptr<NetMesh> client = MakeEnetNetwork(Options(port));
    std::vector<NetSessionDesc> found;
    NetPlayerId id = 0;
    bool joined = client->Initialise("127.0.0.1:" + std::to_string(port)) == NetResult::Ok;
    // The host may not answer the first search, so it is repeated up to 50 times and ends at the
    // first session found.
    for (int tries = 0; joined && found.empty() && tries < 50; ++tries) client->FindSessions(kApp, 50, found);
    joined = joined && !found.empty() && client->Join(found[0].instance, 3000) == NetResult::Ok &&
             client->CreatePlayer("bench", id) == NetResult::Ok;
    const NetPlayerId host = joined ? client->HostId() : 0;
    std::vector<uint8_t> message(kMessageSize, 0x5A), buffer(kNetMaxMessageSize);
    NetEvent event;
    // Once the error is set the timed loop below runs no iterations, so the zero host id of a
    // failed join is never sent to.
    if (!joined) state.SkipWithError("could not join the echo session");
    for (auto _ : state) {
        if (client->Send(id, host, kNetSendGuaranteed, message) != NetResult::Ok) {
            state.SkipWithError("send failed");
            break;
        }
        for (bool back = false; !back;) {
            client->Pump(1);
            while (!back && client->Receive(event, buffer) == NetResult::Ok) {
                // Other events may arrive in between; only a message of the full 256 bytes ends
                // the round trip.
                back = event.type == NetEventType::Message && event.size == kMessageSize;
            }
        }
    }
    // The echo thread uses port, ready and stop by reference, so it must be joined before this
    // function returns.
    stop = true;
    echo.join();
    client->Close();
}

// The same over ENet alone: one connection, reliable packets on one channel.
void BM_BareEnetRoundTrip(benchmark::State& state) {
    if (enet_initialize() != 0) {
        state.SkipWithError("enet_initialize failed");
        return;
    }
    // Ten above the session benchmark's port, so that the two never bind the same one within a
    // run.
    const uint16_t port = static_cast<uint16_t>(PortBase() + 10);
    std::atomic<bool> ready{false}, stop{false};
    std::thread echo([&] {
        ENetAddress address{htonl(kLoopback), port};
        ENetHost* host = enet_host_create(&address, 2, 1, 0, 0);
        // Set before the host is checked, so the benchmark thread goes on even when the host could
        // not be made; its connection attempt then fails.
        ready = true;
        if (!host) return;
        ENetEvent event;
        while (!stop) {
            // Waits at most 1 ms for an event, so stop is looked at again soon after traffic ends.
            while (enet_host_service(host, &event, 1) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    // The packet is created with its own copy of the data, so the received one can
                    // be destroyed below. The reply is handed to ENet by the send, while a
                    // received packet stays the receiver's to destroy.
                    ENetPacket* reply =
                        enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
                    enet_peer_send(event.peer, 0, reply);
                    enet_host_flush(host);
                    enet_packet_destroy(event.packet);
                }
            }
        }
        enet_host_destroy(host);
    });
    while (!ready) std::this_thread::yield();

    // Port 0 lets the system choose a free port for the client.
    ENetAddress any{htonl(kLoopback), 0};
    ENetHost* client = enet_host_create(&any, 1, 1, 0, 0);
    ENetAddress server{htonl(kLoopback), port};
    ENetPeer* peer = client ? enet_host_connect(client, &server, 1, 0) : nullptr;
    ENetEvent event;
    bool connected = false;
    // Up to 300 waits of 10 ms, so about 3 seconds before giving up.
    for (int i = 0; peer && !connected && i < 300; ++i) {
        connected = enet_host_service(client, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    }
    if (!connected) state.SkipWithError("could not connect");
    std::vector<uint8_t> message(kMessageSize, 0x5A);
    for (auto _ : state) {
        if (!connected) break;
        enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        // Sends the queued packet at once instead of leaving it for the next service call.
        enet_host_flush(client);
        for (bool back = false; !back;) {
            while (!back && enet_host_service(client, &event, 1) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                back = event.packet->dataLength == kMessageSize;
                enet_packet_destroy(event.packet);
            }
        }
    }
    // Each ENet host is used by one thread only: the echo thread destroys its own before the join
    // returns, and the client's goes after that.
    stop = true;
    echo.join();
    if (peer) enet_peer_reset(peer);
    if (client) enet_host_destroy(client);
}

// Real time, because much of a round trip is spent waiting on the socket and in the other thread,
// which this thread's CPU time would not show.
BENCHMARK(BM_SessionRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareEnetRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    kov::bench::TimeRecordingReporter reporter;
    if (!kov::bench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double ours = reporter.RealTime("BM_SessionRoundTrip");
    const double bare = reporter.RealTime("BM_BareEnetRoundTrip");
    // Printed only when both have a time, so a skipped or filtered-out benchmark gives no ratio.
    // 60 us against 50 us prints 1.200.
    if (ours > 0 && bare > 0) {
        std::printf("256-byte round trip, session layer / bare ENet (two threads, loopback): %.3f\n", ours / bare);
    }
    return 0;
}
